// SPDX-License-Identifier: MIT
// The C library's GBK converter as tables, made at build time by
// gen_gbk_tables.py, so that converting never calls the converter (a build
// may have none).  Anything the tables do not hold (characters GBK lacks,
// byte sequences that are no GBK character) goes to GB18030 (gb18030.h).
#pragma once

#include <cstdint>

namespace korvel::charset::detail {

inline constexpr unsigned kGbkFirstLead = 0x81;
inline constexpr unsigned kGbkLeads = 0xFE - 0x81 + 1;
inline constexpr unsigned kGbkFirstTrail = 0x40;
inline constexpr unsigned kGbkTrails = 0xFE - 0x40 + 1;

// For each character U+0000 to U+FFFF: its GBK code, 0 when GBK has none;
// below 0x100 a single byte, else lead byte * 256 + trail byte.  (ASCII is
// not in the table: it is the same in both.)
extern const std::uint16_t kGbkOfCharacter[0x10000];
// For each byte 0x80 + i read alone: its character, or 0.
extern const std::uint16_t kCharacterOfGbkByte[0x80];
// For each pair of lead byte 0x81 + i and trail byte 0x40 + j, at
// i * kGbkTrails + j: its character, or 0.
extern const std::uint16_t kCharacterOfGbkPair[kGbkLeads * kGbkTrails];

}  // namespace korvel::charset::detail
