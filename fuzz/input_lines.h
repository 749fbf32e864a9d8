// SPDX-License-Identifier: MIT
// The lines of a fuzz input as korvel-cli reads standard input, for targets
// that check its output line by line.
#pragma once

#include <string_view>
#include <vector>

namespace korvel::fuzz {

// LF ends a line, one CR before it goes too, and a last line without LF
// counts.
inline std::vector<std::string_view> InputLines(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace korvel::fuzz
