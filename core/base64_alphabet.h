// SPDX-License-Identifier: MIT
// The Base64 alphabet and the lookup tables built from it, shared by the
// encoder, the decoders and their vector kernels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel::base64::detail {

inline constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kPad = '=';

// For every byte: its value in the alphabet, or kNotInAlphabet.  The zero
// byte counts as found with value 0, because the decoder reads positions past
// the end of its text as zero bytes and lets them decode as 'A' would.
inline constexpr std::uint8_t kNotInAlphabet = 0xFF;

inline constexpr std::array<std::uint8_t, 256> kDecodeTable = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  table[0] = 0;
  return table;
}();

}  // namespace korvel::base64::detail
