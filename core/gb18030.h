// SPDX-License-Identifier: MIT
// GB18030 where it goes beyond GBK: the characters that GBK has no code for,
// and the codes that GBK does not read.
//
// GB18030 keeps every GBK code and adds two-byte codes (the user-defined
// areas, characters added since) and four-byte codes for the rest of Unicode:
// those of the Basic Multilingual Plane through a table of ranges, those past
// it one after another from 90 30 81 30 on.  The tables are glibc's converter,
// kept in the tree (gb18030_tables.h), so that every build writes and reads
// the same bytes, whatever its C library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvel::charset::detail {

// The longest GB18030 code.
inline constexpr std::size_t kLongestGb18030Code = 4;

// Writes the GB18030 code of `c`, a character that GBK has no code for, to
// `out` (room for kLongestGb18030Code bytes) and returns its length, 2 or 4;
// 0 when GB18030 has no code for it either (a few private-use characters).
[[nodiscard]] std::size_t WriteGb18030(char32_t c, char* out);

// Reads the GB18030 code at `s` (`left` bytes there, at least 1) that GBK does
// not read: sets `c` and returns its length, 2 or 4; 0 when `s` starts with no
// such code.
[[nodiscard]] std::size_t ReadGb18030(const std::uint8_t* s, std::size_t left, char32_t& c);

}  // namespace korvel::charset::detail
