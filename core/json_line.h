// SPDX-License-Identifier: MIT
// Writing JSON Lines: one object per line, its strings escaped as JSON
// needs.  Strings go in as valid UTF-8 (ShowableText in address_text.h makes
// any bytes so), so that every line is valid JSON and valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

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

}  // namespace korvel
