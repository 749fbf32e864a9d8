// SPDX-License-Identifier: MIT
// Where a block of UTF-8 may be cut without cutting a character: text that
// is converted a block at a time (to UTF-16 for a Windows console) keeps a
// character cut at a block's end for the next block.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvel::cli {

// The length of `bytes` without a UTF-8 character cut off at its end: a
// lead byte followed by fewer continuation bytes than it announces.  Bytes
// that are no UTF-8 at all are no cut character and stay.
[[nodiscard]] constexpr std::size_t WholeCharactersLength(std::string_view bytes) {
  // A cut character is at most three bytes: a lead byte and up to two
  // continuation bytes.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t announced = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 && byte < 0xF0 ? 3
                                  : byte >= 0xC2 && byte < 0xE0 ? 2 : 1;
    return announced > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace korvel::cli
