// SPDX-License-Identifier: MIT
#include "json_line.h"

namespace korvel {

void AppendJsonString(std::string_view utf8, std::string& out) {
  out.push_back('"');
  AppendJsonEscaped(utf8, out);
  out.push_back('"');
}

void AppendJsonEscaped(std::string_view utf8, std::string& out) {
  // Each byte is escaped on its own, so pieces split anywhere come out the same as one String
  // call.
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out.append("\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
}

// The brace opens at construction and End closes it. Fields go in between, each written whole or
// as OpenString, pieces and CloseString.
JsonLine::JsonLine(std::string& out) : out_(out) { out_.push_back('{'); }

void JsonLine::Name(std::string_view name) {
  // Every field but the first is preceded by a comma.
  if (!first_) out_.push_back(',');
  first_ = false;
  AppendJsonString(name, out_);
  out_.push_back(':');
}

void JsonLine::String(std::string_view name, std::string_view utf8) {
  Name(name);
  AppendJsonString(utf8, out_);
}

void JsonLine::OpenString(std::string_view name) {
  Name(name);
  out_.push_back('"');
}

void JsonLine::StringPiece(std::string_view utf8) { AppendJsonEscaped(utf8, out_); }

void JsonLine::Number(std::string_view name, std::uint64_t value) {
  Name(name);
  // Written as a plain decimal with no quotes.
  out_.append(std::to_string(value));
}

void JsonLine::Strings(std::string_view name, const std::vector<std::string_view>& utf8) {
  Name(name);
  out_.push_back('[');
  // An empty list is written as [].
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i > 0) out_.push_back(',');
    AppendJsonString(utf8[i], out_);
  }
  out_.push_back(']');
}

void JsonLine::End() { out_.append("}\n"); }

}  // namespace korvel
