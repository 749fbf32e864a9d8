// SPDX-License-Identifier: MIT
#include "tolerant_link.h"

#include <array>

#include "base64.h"
#include "charset.h"
#include "link.h"
#include "link_syntax.h"

namespace korvel::tolerant {
namespace {

constexpr std::array<std::string_view, kRepairCount> kNames = {
    "trimmed",          "scheme-case",     "html-references",   "percent-encoding",
    "referrer-tail",    "blanks-inside",   "trailing-slash",    "url-safe-alphabet",
    "junk-after-base64", "stray-character", "missing-padding",   "extra-padding",
    "markers-missing",  "zero-byte",       "nested-link",       "nesting-too-deep",
    "json-escapes",
};

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The full-width space and the full-width quotes, in each encoding.
constexpr std::string_view kUtf8Wide[] = {"\xE3\x80\x80", "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE3\x80\x8C",
                                          "\xE3\x80\x8D"};
constexpr std::string_view kGbkWide[] = {"\xA1\xA1", "\xA1\xB0", "\xA1\xB1", "\xA1\xB8", "\xA1\xB9"};

// Whether the input is UTF-8 (else GBK), worked out when first asked: most
// links have no full-width character near their ends.
class InputEncoding {
public:
  explicit InputEncoding(std::string_view input) : input_(input) {}
  bool utf8() {
    if (utf8_ < 0) utf8_ = charset::IsValidUtf8(input_) ? 1 : 0;
    return utf8_ == 1;
  }

private:
  std::string_view input_;
  int utf8_ = -1;
};

bool IsHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Step 1's blanks and quotes, repeatedly from both ends.
std::string_view TrimBlanksAndQuotes(std::string_view text, InputEncoding& encoding) {
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    const auto narrow = [](char c) { return IsAsciiBlank(c) || c == '"' || c == '\''; };
    if (narrow(text.front())) {
      text.remove_prefix(1);
      trimmed = true;
    }
    if (!text.empty() && narrow(text.back())) {
      text.remove_suffix(1);
      trimmed = true;
    }
    if (text.empty() || (!IsHighByte(text.front()) && !IsHighByte(text.back()))) continue;
    for (const std::string_view character : encoding.utf8() ? kUtf8Wide : kGbkWide) {
      if (text.starts_with(character)) {
        text.remove_prefix(character.size());
        trimmed = true;
      }
      if (text.ends_with(character)) {
        text.remove_suffix(character.size());
        trimmed = true;
      }
    }
  }
  return text;
}

std::string_view Trim(std::string_view found) {
  InputEncoding encoding(found);
  std::string_view text = TrimBlanksAndQuotes(found, encoding);
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
    text = TrimBlanksAndQuotes(text.substr(1, text.size() - 2), encoding);
  }
  return text;
}

// Step 3: `payload` with its HTML character references decoded, into `out`.
// False when it holds none.
bool DecodeHtmlReferences(std::string_view payload, std::string& out) {
  std::size_t amp = payload.find('&');
  bool any = false;
  out.clear();
  while (amp != std::string_view::npos) {
    const auto reference = syntax::ReadHtmlReference(payload.substr(amp));
    if (reference) {
      out.append(payload.substr(0, amp));
      syntax::AppendUtf8(reference->code_point, out);
      payload.remove_prefix(amp + reference->length);
      any = true;
      amp = payload.find('&');
    } else {
      amp = payload.find('&', amp + 1);
    }
  }
  out.append(payload);
  return any;
}

// Step 4: `payload` with its percent escapes decoded, into `out`.
bool DecodePercentEscapes(std::string_view payload, std::string& out) {
  bool any = false;
  out.clear();
  for (std::size_t at = 0; at < payload.size();) {
    if (const auto byte = syntax::ReadPercentEscape(payload.substr(at))) {
      out.push_back(*byte);
      at += 3;
      any = true;
    } else {
      out.push_back(payload[at++]);
    }
  }
  return any;
}

// The length of a blank at the start of `text` (step 6): an ASCII blank, the
// full-width space in UTF-8 or GBK, or a no-break space from "&nbsp;".
std::size_t BlankAt(std::string_view text) {
  if (IsAsciiBlank(text[0])) return 1;
  if (text.starts_with("\xE3\x80\x80")) return 3;
  if (text.starts_with("\xA1\xA1") || text.starts_with("\xC2\xA0")) return 2;
  return 0;
}

// Where the first blank in `text` starts, or its size.
std::size_t FindBlank(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (syntax::kIsPayloadCharacter[static_cast<unsigned char>(c)]) continue;  // the common case, first
    if (BlankAt(text.substr(at)) > 0) return at;
  }
  return text.size();
}

}  // namespace

std::string_view NameOf(Repair repair) { return kNames[static_cast<std::size_t>(repair)]; }

std::vector<Repair> Repairs::List() const {
  std::vector<Repair> list;
  for (int i = 0; i < kRepairCount; ++i) {
    if (Has(static_cast<Repair>(i))) list.push_back(static_cast<Repair>(i));
  }
  return list;
}

std::string Repairs::Names() const {
  std::string names;
  for (const Repair repair : List()) {
    if (!names.empty()) names += ", ";
    names += NameOf(repair);
  }
  return names;
}

bool StartsLikeALink(std::string_view bytes) { return syntax::SchemeAtStart(bytes) != nullptr; }

void TolerantReader::Unwrap(int scheme, std::string_view payload, std::string& out, Repairs& repairs) {
  if (payload.find('&') != std::string_view::npos && DecodeHtmlReferences(payload, decoded_refs_)) {
    repairs.Add(Repair::kHtmlReferences);
    payload = decoded_refs_;
  }
  if (payload.find('%') != std::string_view::npos && DecodePercentEscapes(payload, decoded_percent_)) {
    repairs.Add(Repair::kPercentEncoding);
    payload = decoded_percent_;
  }
  if (scheme == kFlashGet) {
    if (const std::size_t amp = payload.find('&'); amp != std::string_view::npos) {
      payload = payload.substr(0, amp);
      repairs.Add(Repair::kReferrerTail);
    }
  }

  // Steps 6 to 8 leave the candidate Base64 text in base64_.
  std::string& text = base64_;
  text.clear();
  text.reserve(payload.size() + base64::kInPlaceRoom);
  while (!payload.empty()) {  // runs without blanks are copied whole
    const std::size_t blank = FindBlank(payload);
    text.append(payload.substr(0, blank));
    if (blank == payload.size()) break;
    repairs.Add(Repair::kBlanksInside);
    payload.remove_prefix(blank + BlankAt(payload.substr(blank)));
  }
  std::size_t run = 0;  // leading characters of the alphabet, URL-safe ones included
  while (run < text.size() && syntax::kIsBase64Character[static_cast<unsigned char>(text[run])]) ++run;
  if (!text.empty() && text.back() == '/') {
    const bool after_padding = text.size() >= 2 && text[text.size() - 2] == '=';
    const bool one_over_whole_groups = run == text.size() && text.size() % 4 == 1;
    if (after_padding || one_over_whole_groups) {
      text.pop_back();
      run = std::min(run, text.size());
      repairs.Add(Repair::kTrailingSlash);
    }
  }
  for (std::size_t i = 0; i < run; ++i) {
    if (text[i] != '-' && text[i] != '_') continue;
    text[i] = text[i] == '-' ? '+' : '/';
    repairs.Add(Repair::kUrlSafeAlphabet);
  }

  // Step 9: the run, its padding, and what follows.
  std::size_t padding = 0;
  while (run + padding < text.size() && text[run + padding] == '=') ++padding;
  if (run + padding < text.size()) repairs.Add(Repair::kJunkAfterBase64);
  std::size_t characters = run;
  if (characters % 4 == 1) {
    --characters;
    repairs.Add(Repair::kStrayCharacter);
  }
  const std::size_t needed = (4 - characters % 4) % 4;
  if (padding < needed) repairs.Add(Repair::kMissingPadding);
  if (padding > needed) repairs.Add(Repair::kExtraPadding);
  text.resize(characters);
  text.append(needed, '=');
  const std::size_t size = text.size();
  text.resize(size + base64::kInPlaceRoom);
  std::string_view decoded(text.data(), base64::DecodeInPlace(text.data(), 0, size, 0));

  // Step 10: the markers.
  const LinkForm& form = *FormOf(static_cast<LinkScheme>(scheme));
  if (!form.head.empty()) {
    if (decoded.size() >= form.head.size() + form.tail.size() && decoded.starts_with(form.head) &&
        decoded.ends_with(form.tail)) {
      decoded = decoded.substr(form.head.size(), decoded.size() - form.head.size() - form.tail.size());
    } else {
      repairs.Add(Repair::kMarkersMissing);
    }
  }
  // Step 11.
  if (const std::size_t zero = decoded.find('\0'); zero != std::string_view::npos) {
    decoded = decoded.substr(0, zero);
    repairs.Add(Repair::kZeroByte);
  }
  // The address takes over the buffer it was decoded in rather than being
  // copied out of it: a long link costs one decoded copy less.
  const auto from = static_cast<std::size_t>(decoded.data() - text.data());
  const std::size_t length = decoded.size();
  out.swap(text);
  out.resize(from + length);
  out.erase(0, from);
}

void TolerantReader::Read(std::string_view found, Reading& reading) {
  reading.repairs = {};
  reading.links = 0;
  const std::string_view text = Trim(found);
  if (text.size() != found.size()) reading.repairs.Add(Repair::kTrimmed);

  bool lower_case = true;
  const syntax::Scheme* scheme = syntax::SchemeAtStart(text, &lower_case);
  if (scheme == nullptr) {
    const std::string_view address = text.substr(0, text.find('\0'));
    if (address.size() != text.size()) reading.repairs.Add(Repair::kZeroByte);
    reading.address.assign(address);
    return;
  }
  std::string_view payload = text.substr(scheme->name.size() + 3);
  while (true) {
    if (!lower_case) reading.repairs.Add(Repair::kSchemeCase);
    Unwrap(scheme->scheme, payload, reading.address, reading.repairs);
    ++reading.links;
    scheme = syntax::SchemeAtStart(reading.address, &lower_case);
    if (scheme == nullptr) return;
    if (reading.links == kMostNestedLinks) {
      reading.repairs.Add(Repair::kNestingTooDeep);
      return;
    }
    reading.repairs.Add(Repair::kNestedLink);
    inner_.swap(reading.address);  // the payload must not lie where the result goes
    payload = std::string_view(inner_).substr(scheme->name.size() + 3);
  }
}

Reading ReadTolerantly(std::string_view found) {
  TolerantReader reader;
  Reading reading;
  reader.Read(found, reading);
  return reading;
}

}  // namespace korvel::tolerant
