// SPDX-License-Identifier: MIT
// Writing bytes in tests: Hex("61 62 63") is "abc".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korvel::testing {

// Reads hex digits two at a time, skipping spaces, and pushes each finished pair as one byte. `c |
// 0x20` lower-cases a letter, so "4A" and "4a" both give 4 * 16 + 10 = 74, the byte 'J'. A last
// lone digit never completes a pair and is dropped.
inline std::string Hex(std::string_view spaced_hex) {
  std::string bytes;
  unsigned value = 0;
  int digits = 0;
  for (const char c : spaced_hex) {
    if (c == ' ') continue;
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    if (++digits == 2) {
      bytes.push_back(static_cast<char>(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

// Writes each byte as two upper-case hex digits, with a space before every byte but the first. The
// buffer of 4 holds a space, two digits and the terminator. Casting to unsigned char makes byte
// 0xFF print as "FF".
inline std::string ToHex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  for (const char c : bytes) {
    std::snprintf(buffer, sizeof buffer, out.empty() ? "%02X" : " %02X", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

}  // namespace korvel::testing
