// SPDX-License-Identifier: MIT
// Writing JSON Lines whose every line is valid JSON and valid UTF-8, whatever
// bytes an address or an input holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace korvel::cli {

// `bytes` as valid UTF-8 for showing: as they are when they are valid UTF-8
// (and the charset is utf-8, or auto picks the UTF-8 reading:
// auto_charset.h), else read as GBK (GB18030 included; the utf-8 charset
// skips this), and what is still no character shows as U+FFFD, one per byte.
// `exact` tells whether the text gives the bytes back (no U+FFFD was needed).  The text lies in `bytes` or in `scratch`.
[[nodiscard]] std::string_view ShowableText(std::string_view bytes, Charset charset, std::string& scratch,
                                            bool& exact);

// One JSON object on one line, appended to `out` field by field.
class JsonLine {
public:
  explicit JsonLine(std::string& out);
  // A string field; `utf8` must be valid UTF-8 (it is escaped as JSON needs).
  void String(std::string_view name, std::string_view utf8);
  void Number(std::string_view name, std::uint64_t value);
  void Strings(std::string_view name, const std::vector<std::string_view>& utf8);
  // Closes the object and the line.
  void End();

  // A string field written a piece at a time, so that a long value need not
  // be held whole: OpenString, the pieces (escaped as String escapes them),
  // CloseString.
  void OpenString(std::string_view name);
  void StringPiece(std::string_view utf8);
  void CloseString() { out_.push_back('"'); }

private:
  void Name(std::string_view name);

  std::string& out_;
  bool first_ = true;
};

// Appends `utf8` as a JSON string, quotes included.
void AppendJsonString(std::string_view utf8, std::string& out);
// The same without the quotes.
void AppendJsonEscaped(std::string_view utf8, std::string& out);

}  // namespace korvel::cli
