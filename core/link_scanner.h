// SPDX-License-Identifier: MIT
// Finding links in text or HTML: every "thunder://", "flashget://" and
// "qqdl://" link, wherever it stands (in attributes, text, scripts, JSON).
//
// A link starts at a scheme name in any case followed by "://", where the
// character before the name is no ASCII letter or digit (so "xthunder://"
// and "Thunderbird://" hold no link, and neither does "thunder:/x").  The
// "://" may be written escaped: as JSON writes it (":\/\/", ":\u002F\u002F")
// or percent-encoded in another URL's query ("%3A%2F%2F", any case).
//
// Pages in GBK or Big5 put Chinese characters right before links, and the
// second byte of such a character may be an ASCII letter (GBK "載" is DD 64,
// "d").  So a letter counts as the second byte of a double-byte character,
// not as a letter, when the bytes 81-FE right before it are odd in number
// (they pair up from the start of their run, and the last is a first byte)
// and do not end in a UTF-8 character: "載thunder://" in GBK and "雷thunder://"
// in Big5 hold links, "xthunder://" after Chinese text in UTF-8 or in GBK
// holds none.  (In Latin-1 text, one accented letter right before a letter
// before the scheme reads the same way: "éxthunder://" holds a link.)
// GB18030's four-byte characters end in a digit (81-FE, 30-39, 81-FE,
// 30-39): such a digit, after an odd run of bytes 81-FE as above, is part
// of the character ("94 39 FC 36" before "thunder://" holds a link), while
// a digit otherwise glued to a scheme name holds none ("1thunder://").  A
// letter or digit that is part of a "%XX" escape counts as the character
// that the escape stands for.
//
// A link runs over the characters that a link can hold and ends at anything
// else:
//  - the Base64 alphabet, '=', '-' and '_';
//  - "%XX", HTML character references ("&#61;", "&amp;" …) and the JSON
//    escapes "\/" and "\u00XX" that stand for one of those characters;
//  - in a FlashGet link, a referrer tail: '&' (or "&amp;", "%26") followed by
//    letters and digits, up to the first other character.
// A link with nothing after its "://" is no link.  Where a link's run ends
// with a scheme name that the next "://" follows, the name starts the next
// link.  A link cut off by the end of the input ends there.
//
// A link longer than kLongestLink bytes is reported as too long, by its
// offset, without its text; the scan goes on after it.
//
// The input arrives in chunks of any size, and a link may straddle them.
// The scanner holds a fixed buffer plus room for the longest link it has met
// (the buffer grows by doubling, so at most twice that, and never past
// kLongestLink and a chunk), never the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace korvel {

class LinkScanner {
public:
  struct Link {
    std::string_view text;  // as found, scheme first; valid during the call only
    std::uint64_t offset;   // of its first byte, counted from 0 in the input
    std::uint64_t line;     // of its first byte, counted from 1 (LF ends a line)
    bool too_long = false;  // longer than the longest link: `text` is only its scheme
  };
  using Found = std::function<void(const Link&)>;

  static constexpr std::size_t kDefaultChunkSize = std::size_t{256} << 10;
  // The window takes addresses of 50 MiB; a link of those is about 67 MiB.
  static constexpr std::size_t kLongestLink = std::size_t{64} << 20;

  explicit LinkScanner(std::size_t chunk_size = kDefaultChunkSize, std::size_t longest_link = kLongestLink);
  LinkScanner(const LinkScanner&) = delete;
  LinkScanner& operator=(const LinkScanner&) = delete;

  // Room for the next bytes of input, at least the chunk size: write into it
  // and call Scanned with the count.  Reading straight into it saves a copy.
  [[nodiscard]] std::span<char> Space();
  // `size` bytes were written at the start of Space(): calls `found` for
  // every link that ends within what has arrived so far.
  void Scanned(std::size_t size, const Found& found);
  // The same for bytes held elsewhere.
  void Scan(std::string_view chunk, const Found& found);
  // The input has ended: reports the links still open.
  void Finish(const Found& found);
  // Starts a new input, with offsets and lines from the start again; the
  // buffer is kept, so that an archive's many small records cost no
  // allocation each.
  void Restart();

  // Bytes of memory the buffer holds now.
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  // The input offset of the link in hand, or of where the search goes on.
  [[nodiscard]] std::uint64_t position() const { return base_ + (in_link_ ? link_start_ : scan_); }

private:
  enum class Run { kEnded, kNeedMore };

  void Process(bool final, const Found& found);
  Run RunLink(bool final);
  // Starts a link when one begins at the separator of `separator` bytes at
  // `at`; false when none does.
  bool StartLink(std::size_t at, std::size_t separator);
  // Whether a scheme name may start at `start`: no ASCII letter or digit
  // stands right before it (an escape counting as what it stands for), or
  // that letter ends a double-byte character.
  [[nodiscard]] bool NameMayStartAt(std::size_t start) const;
  // Whether the ASCII letter at `at` is the second byte of a GBK or Big5
  // character (see above).
  [[nodiscard]] bool EndsDoubleByteCharacter(std::size_t at) const;
  // Whether the digit at `at` is the last byte of a GB18030 four-byte
  // character (see above).
  [[nodiscard]] bool EndsFourByteCharacter(std::size_t at) const;
  void Report(std::size_t start, std::size_t end, const Found& found);
  void CountLinesTo(std::size_t position);
  void Compact();

  std::size_t chunk_size_;
  std::size_t longest_link_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t end_ = 0;    // bytes of input in the buffer
  std::size_t scan_ = 0;   // where the search for the next ':' goes on
  std::uint64_t base_ = 0; // the input offset of buffer_[0]
  std::uint64_t lines_ = 0;    // LFs before `counted_`
  std::size_t counted_ = 0;
  bool odd_run_before_ = false;  // odd bytes 81-FE end right before buffer_[0]

  // The link being run over, when in_link_.
  bool in_link_ = false;
  bool flashget_ = false;
  bool in_tail_ = false;
  bool skipping_ = false;  // the link was too long: its bytes are not kept
  std::size_t link_start_ = 0;
  std::size_t payload_start_ = 0;
  std::size_t run_at_ = 0;
};

}  // namespace korvel
