// SPDX-License-Identifier: MIT
#include "tolerant_link.h"

#include <algorithm>
#include <array>

#include "base64.h"
#include "charset.h"
#include "escaped_link.h"
#include "link.h"
#include "link_scanner.h"
#include "link_syntax.h"

namespace korvel::tolerant {
namespace {

struct RepairText {
  std::string_view name;
  std::string_view chinese;
};

constexpr std::array<RepairText, kRepairCount> kRepairTexts{{
    {"trimmed", "去掉链接两边的空白、引号或尖括号"},
    {"link-in-text", "从周围的文字中取出链接"},
    {"scheme-case", "协议名改为小写"},
    {"html-references", "还原 HTML 字符引用"},
    {"percent-encoding", "还原百分号编码"},
    {"referrer-tail", "去掉 & 及其后的来源尾巴"},
    {"blanks-inside", "去掉链接中的空白和换行"},
    {"trailing-slash", "去掉末尾多余的 /"},
    {"url-safe-alphabet", "把 - 和 _ 读作 + 和 /"},
    {"junk-after-base64", "去掉 Base64 之后的多余字符"},
    {"stray-character", "去掉末尾落单的字符"},
    {"missing-padding", "补上缺少的 = 填充"},
    {"extra-padding", "去掉多余的 = 填充"},
    {"markers-missing", "缺少标记，保留全部解码内容"},
    {"end-marker-missing", "只有开头标记，没有结尾标记，去掉了开头标记"},
    {"zero-byte", "地址在零字节处截止"},
    {"nested-link", "地址本身是链接，已继续解开"},
    {"nesting-too-deep", "嵌套超过 8 层，停止解开"},
    {"json-escapes", "还原 JSON 转义（\\/ 和 \\u00XX）"},
}};

// The scanner's chunk when it looks for a link in a line of text: most such
// lines are short.
constexpr std::size_t kTextChunk = 4096;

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

// Base64 characters (URL-safe ones included, no padding) decoded as step 9
// decodes them: a last lone character dropped, the padding supplied.
std::string DecodeRun(std::string_view run) {
  std::string text(run.substr(0, run.size() - (run.size() % 4 == 1 ? 1 : 0)));
  for (char& c : text) {
    if (c == '-' || c == '_') c = c == '-' ? '+' : '/';
  }
  text.append((4 - text.size() % 4) % 4, '=');
  const std::size_t size = text.size();
  text.resize(size + base64::kInPlaceRoom);
  text.resize(base64::DecodeInPlace(text.data(), 0, size, 0));
  return text;
}

// Whether the Base64 characters `run`, decoded as step 9 decodes them, start
// with the form's head marker and end with its tail marker.  Only the groups
// at either end are decoded: a prefix of the run decodes to a prefix of the
// bytes, and a suffix that starts at a whole group to a suffix.
bool ReadsWithMarkers(std::string_view run, const LinkForm& form) {
  constexpr std::size_t kEnds = 16;  // characters: 12 bytes, more than a marker
  const std::size_t whole = run.size() / 4 * 4;
  const std::size_t rest = run.size() - whole;
  const std::size_t bytes = whole / 4 * 3 + (rest > 1 ? rest - 1 : 0);
  if (bytes < form.head.size() + form.tail.size()) return false;
  const std::size_t tail_from = whole > kEnds ? whole - kEnds : 0;
  return DecodeRun(run.substr(0, kEnds)).starts_with(form.head) &&
         DecodeRun(run.substr(tail_from)).ends_with(form.tail);
}

// Step 7: whether the '/' that ends `text`, whose first `run` characters are
// Base64 ones, was added after the link.
bool IsAddedSlash(std::string_view text, std::size_t run, const LinkForm& form) {
  if (text.size() >= 2 && text[text.size() - 2] == '=') return true;  // after the padding
  if (run != text.size()) return false;  // the slash is no part of the Base64 run
  // Ending a short last group, a '/' leaves bits over that are not zero,
  // where an encoder writes zeros; alone in its group it holds no byte.
  if (run % 4 != 0) return true;
  // Ending a whole group it is Base64, unless the markers show that the link
  // reads whole without it (a link whose padding was left off).
  return !form.head.empty() && ReadsWithMarkers(text.substr(0, run - 1), form);
}

// Whether some "://" in `text`, in any of its ways (escaped_link.h), has a
// scheme name before it: most plain addresses ("http://…") have none, and
// need no scanner.
bool MayHoldALink(std::string_view text) {
  for (std::size_t at = text.find_first_of(":%"); at != std::string_view::npos; at = text.find_first_of(":%", at + 1)) {
    const std::size_t separator = escaped::SeparatorAt(text.substr(at));
    if (separator == 0 || separator == escaped::kTooShort) continue;
    const std::size_t from = at - std::min(at, syntax::kLongestSchemeName);
    if (syntax::SchemeNameEndingAt(text.substr(from, at - from)) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::string_view NameOf(Repair repair) { return kRepairTexts[static_cast<std::size_t>(repair)].name; }

std::string_view ChineseLabelOf(Repair repair) { return kRepairTexts[static_cast<std::size_t>(repair)].chinese; }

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
  const LinkForm& form = *FormOf(static_cast<LinkScheme>(scheme));
  if (!text.empty() && text.back() == '/' && IsAddedSlash(text, run, form)) {
    text.pop_back();
    run = std::min(run, text.size());
    repairs.Add(Repair::kTrailingSlash);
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
  if (!form.head.empty()) {
    const bool head = decoded.starts_with(form.head);
    if (head && decoded.size() >= form.head.size() + form.tail.size() && decoded.ends_with(form.tail)) {
      decoded = decoded.substr(form.head.size(), decoded.size() - form.head.size() - form.tail.size());
    } else if (head) {
      decoded.remove_prefix(form.head.size());
      repairs.Add(Repair::kEndMarkerMissing);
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

std::size_t TolerantReader::FindLinksInText(std::string_view text) {
  if (!MayHoldALink(text)) return 0;
  LinkScanner scanner(kTextChunk);
  std::size_t links = 0;
  const LinkScanner::Found found = [&](const LinkScanner::Link& link) {
    if (link.too_long || links++ > 0) return;
    in_text_repairs_ = {};
    link_in_text_.assign(escaped::Unescaped(link.text, unescaped_, in_text_repairs_));
  };
  scanner.Scan(text, found);
  scanner.Finish(found);
  return links;
}

void TolerantReader::Read(std::string_view found, Reading& reading) {
  reading.repairs = {};
  reading.links = 0;
  reading.form = 0;
  reading.links_in_text = 0;
  std::string_view text = Trim(found);
  if (text.size() != found.size()) reading.repairs.Add(Repair::kTrimmed);

  bool lower_case = true;
  const syntax::Scheme* scheme = syntax::SchemeAtStart(text, &lower_case);
  if (scheme == nullptr) {
    reading.links_in_text = FindLinksInText(text);
    if (reading.links_in_text > 0) {
      reading.repairs = in_text_repairs_;  // the text around the link goes, trimmed or not
      reading.repairs.Add(Repair::kLinkInText);
      text = link_in_text_;
      scheme = syntax::SchemeAtStart(text, &lower_case);
    }
  }
  if (scheme == nullptr) {
    const std::string_view address = text.substr(0, text.find('\0'));
    if (address.size() != text.size()) reading.repairs.Add(Repair::kZeroByte);
    reading.address.assign(address);
    return;
  }
  std::string_view payload = text.substr(scheme->name.size() + 3);
  reading.form = scheme->scheme;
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
