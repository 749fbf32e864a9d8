// SPDX-License-Identifier: MIT
// Reading a link as people find it: copied from a web page, a forum post or
// a chat, with what those do to it.  The exact reader (NormaliseLink in
// link.h) stays as the link forms define it; this one repairs what it can
// and says what it repaired.
//
// ReadTolerantly takes one link as found and applies, in this order:
//  1. Blanks (ASCII blanks and the full-width space U+3000) and quotes
//     (" ' “ ” 「 」) around the input are trimmed, then one pair of < >, then
//     blanks and quotes again.  The full-width characters are recognised in
//     UTF-8 when the input is valid UTF-8, else in GBK.
//  2. The scheme ("thunder://", "flashget://", "qqdl://") in any case.  A
//     text that starts with none but holds links, as the scanner finds them
//     (link_scanner.h) in a line pasted from a post ("链接：thunder://…",
//     "(thunder://…)", "【thunder://…】"), is read as its first link, with
//     the count of the links it held; the text around the link goes.
//     Anything else is a plain address and comes back as step 1 left it.
//  3. HTML character references in the payload are decoded (&amp; &#61;
//     &#x3D; &quot; …), one pass.
//  4. Percent escapes (%XX, any byte) in the payload are decoded, one pass.
//  5. FlashGet: from the first '&' on, the payload is a referrer tail and is
//     dropped.
//  6. Blanks and line breaks inside the payload are dropped.
//  7. A trailing '/' is dropped when it follows '=' padding, or when it ends
//     a short last group of the Base64 text (the bits it leaves over are not
//     zero, as an encoder writes them; alone in its group it holds no byte),
//     or when it ends a whole group and the text without it reads with both
//     of the form's markers (Thunder, FlashGet: a link whose padding was
//     left off).  Otherwise it is Base64: "qqdl://YWI/" is the link of "ab?".
//  8. The URL-safe "-" and "_" are read as "+" and "/".
//  9. The Base64 text is its run of alphabet characters with the '=' after
//     it; what follows (other than step 5's tail) is dropped.  Missing
//     padding is supplied, extra padding dropped, and a last lone character
//     (which holds no whole byte) dropped, so that the project's codec
//     decodes canonical Base64: 4n+2 and 4n+3 characters give exactly 3n+1
//     and 3n+2 bytes, never trailing zero bytes.
// 10. The markers are checked, not cut blindly: "AA" … "ZZ" (Thunder) and
//     "[FLASHGET]" … "[FLASHGET]" (FlashGet) come off when both are there;
//     the head marker alone comes off when it is there without the tail
//     (a link cut short, or made without it); otherwise the whole decoded
//     text is the address.
// 11. The address ends at its first zero byte, as every address does.
// 12. While the address is itself a link (its first bytes are a scheme, in
//     any case) it is read again from step 2, up to 8 links deep in all.
//
// On every canonical link (a lower-case prefix and exactly the Base64 that
// Encode writes) whose address is no link and holds no zero byte, the result
// is the exact reader's, byte for byte, with no repair.  The two differ on
// purpose where the address holds a zero byte: both end it there, but the
// exact reader then cuts its markers by count from what is left, while this
// one has taken the markers off first.  Wherever the result differs from the
// exact reader's, at least one repair is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tolerant {

// What the reader had to repair.  Each has a short name for messages and
// JSON (NameOf).
enum class Repair : std::uint8_t {
  kTrimmed,          // "trimmed": blanks, quotes or < > around the link
  kLinkInText,       // "link-in-text": the link was read out of the text around it
  kSchemeCase,       // "scheme-case": the scheme was not in lower case
  kHtmlReferences,   // "html-references"
  kPercentEncoding,  // "percent-encoding"
  kReferrerTail,     // "referrer-tail": a FlashGet '&' tail
  kBlanksInside,     // "blanks-inside": blanks or line breaks in the payload
  kTrailingSlash,    // "trailing-slash"
  kUrlSafeAlphabet,  // "url-safe-alphabet": '-' and '_' for '+' and '/'
  kJunkAfterBase64,  // "junk-after-base64": characters after the Base64 text
  kStrayCharacter,   // "stray-character": a last lone Base64 character
  kMissingPadding,   // "missing-padding"
  kExtraPadding,     // "extra-padding"
  kMarkersMissing,   // "markers-missing": the whole decoded text was kept
  kEndMarkerMissing, // "end-marker-missing": only the head marker was there; it came off
  kZeroByte,         // "zero-byte": the address ended at a zero byte
  kNestedLink,       // "nested-link": the address was itself a link
  kNestingTooDeep,   // "nesting-too-deep": still a link after 8 levels
  kJsonEscapes,      // "json-escapes": "\/" or "\u00XX" in a link found in JSON
};
inline constexpr int kRepairCount = 19;

[[nodiscard]] std::string_view NameOf(Repair repair);
// What the repair did, in Chinese, for people.
[[nodiscard]] std::string_view ChineseLabelOf(Repair repair);

// A set of repairs.
class Repairs {
public:
  void Add(Repair repair) { bits_ |= Bit(repair); }
  void Add(const Repairs& other) { bits_ |= other.bits_; }
  [[nodiscard]] bool Has(Repair repair) const { return (bits_ & Bit(repair)) != 0; }
  [[nodiscard]] bool empty() const { return bits_ == 0; }
  // The repairs made, in the order of the enumeration.
  [[nodiscard]] std::vector<Repair> List() const;
  // Their names joined by ", ".
  [[nodiscard]] std::string Names() const;
  // One bit per repair, by its place in the enumeration.
  [[nodiscard]] std::uint32_t bits() const { return bits_; }
  friend bool operator==(const Repairs&, const Repairs&) = default;

private:
  static constexpr std::uint32_t Bit(Repair repair) { return std::uint32_t{1} << static_cast<unsigned>(repair); }
  std::uint32_t bits_ = 0;
};

// At most this many links, one inside another, are unwrapped.
inline constexpr int kMostNestedLinks = 8;

struct Reading {
  std::string address;  // the plain address: no zero byte in it
  Repairs repairs;
  int links = 0;  // how many links were unwrapped: 0 for a plain address
  int form = 0;   // the LinkScheme of the first (outermost) link, 0 for a plain address
  std::size_t links_in_text = 0;  // with link-in-text: the links the text held (the first was read)
};

// Reads links one after another, keeping its working buffers between calls.
class TolerantReader {
public:
  // Reads `found` into `reading`, replacing what it held.
  void Read(std::string_view found, Reading& reading);

private:
  // Decodes the payload of one link of `scheme` (a LinkScheme) into `out`.
  void Unwrap(int scheme, std::string_view payload, std::string& out, Repairs& repairs);
  // Step 2: how many links the scanner finds in `text`; the first goes into
  // link_in_text_.
  std::size_t FindLinksInText(std::string_view text);

  std::string link_in_text_;
  std::string unescaped_;
  Repairs in_text_repairs_;
  std::string decoded_refs_;
  std::string decoded_percent_;
  std::string base64_;
  std::string inner_;
};

// The same for one link.
[[nodiscard]] Reading ReadTolerantly(std::string_view found);

// True when `bytes` starts with a scheme in any case: what the tolerant
// reader takes for a link.
[[nodiscard]] bool StartsLikeALink(std::string_view bytes);

}  // namespace korvel::tolerant
