// SPDX-License-Identifier: MIT
// How links look where people find them: the pieces of syntax that the
// tolerant reader (tolerant_link.h) and the scanner (link_scanner.h) share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "link.h"

namespace korvel::syntax {

// The schemes, without their "://", in the order the exact reader tests them.
struct Scheme {
  std::string_view name;  // lower case: "thunder", "flashget", "qqdl"
  LinkScheme scheme;
};
inline constexpr std::array<Scheme, 3> kSchemes{{
    {"thunder", kThunder},
    {"flashget", kFlashGet},
    {"qqdl", kQqWhirlwind},
}};
inline constexpr std::size_t kLongestSchemeName = 8;  // "flashget"

[[nodiscard]] constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
[[nodiscard]] constexpr bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
[[nodiscard]] constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
[[nodiscard]] constexpr unsigned HexValue(char c) {
  return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(LowerAscii(c) - 'a' + 10);
}

// The scheme whose name `text` ends with (in any case), or nullptr.  Used to
// look behind a ':' for the name before it.
[[nodiscard]] const Scheme* SchemeNameEndingAt(std::string_view text);

// The form whose prefix ("thunder://" …, in any case) `text` starts with, or
// nullptr.  `exact_case` tells whether the prefix was written in lower case.
[[nodiscard]] const Scheme* SchemeAtStart(std::string_view text, bool* exact_case = nullptr);

// A character that Base64 text in a link may hold as it is: the alphabet,
// "=", and the URL-safe "-" and "_".
[[nodiscard]] constexpr bool IsPayloadCharacter(char c) {
  return IsAsciiLetterOrDigit(c) || c == '+' || c == '/' || c == '=' || c == '-' || c == '_';
}
// The same as a table, for loops over many bytes.
inline constexpr std::array<bool, 256> kIsPayloadCharacter = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = IsPayloadCharacter(static_cast<char>(c));
  return table;
}();
// The Base64 alphabet with the URL-safe '-' and '_': IsPayloadCharacter but '='.
inline constexpr std::array<bool, 256> kIsBase64Character = [] {
  std::array<bool, 256> table = kIsPayloadCharacter;
  table['='] = false;
  return table;
}();

// One HTML character reference at the start of `text` ("&amp;", "&#61;",
// "&#x3D;" …), with its terminating ';'.  Numeric references give any
// Unicode scalar value; names are the few that can stand for a character
// of a link or for the blanks and quotes around one.
struct HtmlReference {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes of `text` that it takes, '&' to ';'
};
inline constexpr std::size_t kLongestHtmlReference = 10;  // "&#x10FFFF;", "&percnt;"
[[nodiscard]] std::optional<HtmlReference> ReadHtmlReference(std::string_view text);

// "%XX" at the start of `text`: the byte it stands for.
[[nodiscard]] std::optional<char> ReadPercentEscape(std::string_view text);

// Appends the UTF-8 bytes of `code_point` (a Unicode scalar value).
template <typename Out>
void AppendUtf8(char32_t code_point, Out& out) {
  const auto byte = [](unsigned value) { return static_cast<char>(value); };
  if (code_point < 0x80) {
    out.push_back(byte(code_point));
  } else if (code_point < 0x800) {
    out.push_back(byte(0xC0 | (code_point >> 6)));
    out.push_back(byte(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(byte(0xE0 | (code_point >> 12)));
    out.push_back(byte(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(byte(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(byte(0xF0 | (code_point >> 18)));
    out.push_back(byte(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(byte(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(byte(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace korvel::syntax
