// SPDX-License-Identifier: MIT
// The decoder exactly as its rules read (base64.h), one step after the other.
// It is slow on purpose: the tests and fuzz targets hold the codec's fast
// decoder equal to it.  A zero byte inside the text reads as the alphabet's
// value 0, as a position past the end does.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base64_alphabet.h"

namespace korvel::base64 {
namespace reference {

inline bool StartsTwoByteCharacter(char byte) { return static_cast<std::uint8_t>(byte) >= 0x80; }

// Step 1: drop ASCII spaces and GBK full-width spaces (A1 A1), stepping over
// two-byte characters as wholes; a lead byte with nothing after it is dropped.
inline std::string RemoveBlanks(std::string_view text) {
  std::string kept;
  std::size_t i = 0;
  while (i < text.size()) {
    if (StartsTwoByteCharacter(text[i])) {
      if (i + 1 == text.size()) break;
      const std::string_view character = text.substr(i, 2);
      if (character != "\xA1\xA1") kept.append(character);
      i += 2;
    } else {
      if (text[i] != ' ') kept.push_back(text[i]);
      i += 1;
    }
  }
  return kept;
}

// Step 2: delete CR LF pairs in one left-to-right pass at character boundaries.
inline std::string RemoveLineBreaks(std::string_view text) {
  std::string kept;
  std::size_t i = 0;
  while (i < text.size()) {
    if (StartsTwoByteCharacter(text[i])) {
      kept.append(text.substr(i, 2));
      i += 2;
    } else if (text.substr(i, 2) == "\r\n") {
      i += 2;
    } else {
      kept.push_back(text[i]);
      i += 1;
    }
  }
  return kept;
}

}  // namespace reference

inline std::string DecodeReference(std::string_view text) {
  using namespace reference;
  const std::string cleaned = RemoveLineBreaks(RemoveBlanks(text));
  const std::size_t length = cleaned.size();
  const std::size_t groups = length / 4 + (length % 4 != 0 ? 1 : 0);

  std::array<unsigned, 4> slot{0, 0, 0, 0};
  std::string result;
  unsigned c = 0;  // where the latest group stopped, 1 to 5

  for (std::size_t group = 0; group < groups; ++group) {
    for (c = 1; c <= 4; ++c) {
      const std::size_t position = group * 4 + (c - 1);
      const unsigned code = position < length ? static_cast<std::uint8_t>(cleaned[position]) : 0;
      slot[c - 1] = code;
      const std::uint8_t value = detail::kDecodeTable[code];
      if (value == detail::kNotInAlphabet) break;  // the raw code stays in the slot
      slot[c - 1] = value;
    }
    result.push_back(static_cast<char>(((slot[0] * 4) | (slot[1] / 16)) & 0xFF));
    result.push_back(static_cast<char>(((slot[1] * 16) | (slot[2] / 4)) & 0xFF));
    result.push_back(static_cast<char>(((slot[2] * 64) | slot[3]) & 0xFF));
  }

  if (c < 5) result.resize(result.size() - std::min<std::size_t>(5 - c, result.size()));
  return result;
}

}  // namespace korvel::base64
