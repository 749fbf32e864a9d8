// SPDX-License-Identifier: MIT
// Which reading of a decoded address a person would pick, where its bytes
// read as UTF-8 and as GBK both.
//
// Every GBK character whose first byte is C2-DF and whose second is 80-BF
// is also a valid two-byte UTF-8 sequence, so short Chinese names in GBK
// often read as UTF-8 too: GBK "支" (D6 A7) is U+05A7, a Hebrew accent.  And
// UTF-8 text such as "café" or "中文" is often valid GBK.  A person picks
// the reading that looks like writing:
//  - Bytes that are not valid UTF-8 are GBK; valid UTF-8 that is no valid
//    GBK is UTF-8.
//  - A UTF-8 reading with a character from U+0800 up (CJK, for one) is
//    UTF-8: GBK text seldom forms those sequences.
//  - A UTF-8 reading with a C1 control (U+0080-U+009F) is GBK: no address
//    holds one.
//  - So is one with a combining mark (U+0300-U+036F) that stands on no
//    letter (at the start, after a blank, a digit, a sign or another mark)
//    or next to a character of Armenian, Hebrew, Arabic, Syriac, Thaana or
//    N'Ko, which those marks never go with: GBK "虦驻" (CC 9C D7 A4) is no
//    U+031C U+05E4.
//  - Otherwise the GBK reading wins when it is ASCII and common Chinese
//    characters (GB2312) alone and the UTF-8 reading holds a character that
//    no one would write there: anything but a Latin-1 sign (U+00A0-U+00BF)
//    or a letter in a word.  A Latin letter (U+00C0-U+024F) is in a word
//    when its run of letters holds an ASCII letter (café, Größe, niño); a
//    basic Greek (U+0386-U+03CE) or Cyrillic (U+0400-U+045F) letter when
//    its run holds two or more letters, all of its own script.  Combining
//    marks, IPA and modifier letters, Armenian, Hebrew, Arabic, Syriac,
//    Thaana and N'Ko are never in a word here.
//  - Else the UTF-8 reading stays.
#pragma once

#include <string_view>

namespace korvel::charset {

// True when the decoded address `bytes` reads as GBK by the rules above,
// false when it reads as UTF-8 (ASCII included).
[[nodiscard]] bool AutoReadsAsGbk(std::string_view bytes);

}  // namespace korvel::charset
