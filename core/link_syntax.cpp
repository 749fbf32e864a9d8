// SPDX-License-Identifier: MIT
#include "link_syntax.h"

namespace korvel::syntax {
namespace {

// Only `text` is folded to lower case, so `lower` must already be all lower case; texts of
// different length never match.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

// One entry of the table below: a reference's name as written between '&' and ';', and the
// character it stands for.
struct NamedReference {
  std::string_view name;
  char32_t code_point;
};
// HTML's names for the characters of a link, and for the blanks, line
// breaks and quotes that turn up around one.
constexpr NamedReference kNamedReferences[] = {
    {"amp", U'&'},    {"AMP", U'&'},      {"lt", U'<'},      {"LT", U'<'},        {"gt", U'>'},
    {"GT", U'>'},     {"quot", U'"'},     {"QUOT", U'"'},    {"apos", U'\''},     {"nbsp", U'\u00A0'},
    {"equals", U'='}, {"plus", U'+'},     {"sol", U'/'},     {"percnt", U'%'},    {"lowbar", U'_'},
    {"colon", U':'},  {"Tab", U'\t'},     {"NewLine", U'\n'}, {"ldquo", U'\u201C'}, {"rdquo", U'\u201D'},
};

// Reads the part of a numeric reference after "&#": a leading 'x' or 'X' selects hex, so "x3D" and
// "61" both give '='. HexValue also serves decimal digits, whose values it gives the same. The
// value is checked against 0x10FFFF after every digit, so it never grows past what a char32_t
// holds. Zero and surrogates (D800 to DFFF) are no scalar value and give nullopt.
std::optional<char32_t> NumericReference(std::string_view digits) {
  unsigned base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  char32_t value = 0;
  for (const char c : digits) {
    const bool digit = base == 16 ? IsHexDigit(c) : (c >= '0' && c <= '9');
    if (!digit) return std::nullopt;
    value = value * base + HexValue(c);
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

}  // namespace

// Returns the first scheme in kSchemes whose name ends `text`. No name of the three is the end of
// another, so at most one can match.
const Scheme* SchemeNameEndingAt(std::string_view text) {
  for (const Scheme& scheme : kSchemes) {
    if (text.size() >= scheme.name.size() &&
        EqualsIgnoringCase(text.substr(text.size() - scheme.name.size()), scheme.name)) {
      return &scheme;
    }
  }
  return nullptr;
}

const Scheme* SchemeAtStart(std::string_view text, bool* exact_case) {
  for (const Scheme& scheme : kSchemes) {
    const std::size_t size = scheme.name.size();
    if (text.size() < size + 3 || text.substr(size, 3) != "://") continue;
    if (!EqualsIgnoringCase(text.substr(0, size), scheme.name)) continue;
    if (exact_case != nullptr) *exact_case = text.substr(0, size) == scheme.name;
    return &scheme;
  }
  return nullptr;
}

// The ';' is sought only within the first kLongestHtmlReference bytes, which still holds
// "&#x10FFFF;" (';' at index 9). A ';' at index 1 would leave an empty body and is refused. Names
// are compared with their case, so "&Amp;" gives nullopt. `length` counts '&' through ';': "&amp;"
// gives 5.
std::optional<HtmlReference> ReadHtmlReference(std::string_view text) {
  if (text.empty() || text[0] != '&') return std::nullopt;
  const std::size_t semicolon = text.substr(0, kLongestHtmlReference).find(';');
  if (semicolon == std::string_view::npos || semicolon < 2) return std::nullopt;
  const std::string_view body = text.substr(1, semicolon - 1);
  if (body[0] == '#') {
    const auto value = NumericReference(body.substr(1));
    if (!value) return std::nullopt;
    return HtmlReference{*value, semicolon + 1};
  }
  for (const NamedReference& named : kNamedReferences) {
    if (named.name == body) return HtmlReference{named.code_point, semicolon + 1};
  }
  return std::nullopt;
}

// Either case of hex digit is taken, so "%3a" and "%3A" both give ':'; the byte may be any of 0 to
// 255, zero included.
std::optional<char> ReadPercentEscape(std::string_view text) {
  if (text.size() < 3 || text[0] != '%' || !IsHexDigit(text[1]) || !IsHexDigit(text[2])) return std::nullopt;
  return static_cast<char>(HexValue(text[1]) * 16 + HexValue(text[2]));
}

}  // namespace korvel::syntax
