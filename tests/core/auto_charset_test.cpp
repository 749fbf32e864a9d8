// SPDX-License-Identifier: MIT
#include "auto_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "charset.h"

namespace korvel::charset {
namespace {

struct Row {
  const char* what;
  std::string bytes;  // a decoded address
  bool gbk;           // whether auto reads it as GBK
  bool both = true;   // whether it is valid UTF-8 and valid GBK both
};

const Row kRows[] = {
    {"ASCII", "http://a.b/c.zip", false},
    {"GBK that is no valid UTF-8", "\xD6\xD0\xCE\xC4.txt", true, false},  // 中文.txt
    {"UTF-8 that is no valid GBK", "\xF0\x9F\x98\x80.png", false, false},
    {"neither", "a\xFF", true, false},
    // Short GBK names, one and two characters, with digits and an extension.
    {"GBK 支: a Hebrew accent in UTF-8", "\xD6\xA7", true},
    {"GBK 支.txt", "\xD6\xA7.txt", true},
    {"GBK 水.mp3: a modifier letter", "\xCB\xAE.mp3", true},
    {"GBK 猫.jpg: a lone Latin letter", "\xC3\xA8.jpg", true},
    {"GBK 母: a lone Latin letter of Extended-A", "\xC4\xB8", true},
    {"GBK 毛毛: Latin letters with no ASCII letter", "\xC3\xAB\xC3\xAB", true},
    {"GBK 小说.txt: Cyrillic and a modifier", "\xD0\xA1\xCB\xB5.txt", true},
    {"GBK 学习: rare Cyrillic and Greek", "\xD1\xA7\xCF\xB0", true},
    {"GBK 学习2.zip", "\xD1\xA7\xCF\xB0" "2.zip", true},
    {"GBK 一页.pdf in an address", "http://a.b/\xD2\xBB\xD2\xB3.pdf", true},
    {"GBK 图片1.png: Greek and Latin in one word", "\xCD\xBC\xC6\xAC" "1.png", true},
    {"GBK 十一", "\xCA\xAE\xD2\xBB", true},
    {"GBK 为什么", "\xCE\xAA\xCA\xB2\xC3\xB4", true},
    {"GBK 同学2.zip: a combining mark", "\xCD\xAC\xD1\xA7" "2.zip", true},
    {"a C1 control in UTF-8", "a\xC2\x85" "b", true},
    // A combining mark on no letter, or beside another script: GBK, even
    // outside GB2312.
    {"GBK 虦驻: a mark to start, then a Hebrew letter", "\xCC\x9C\xD7\xA4", true},
    {"GBK 驻虦: a Hebrew letter, then a mark", "\xD7\xA4\xCC\x9C", true},
    {"GBK 虦.txt in an address: a mark after a slash", "http://a.b/\xCC\x9C.txt", true},
    {"UTF-8 café with a combining accent", "cafe\xCC\x81.txt", false},
    {"UTF-8 Ελληνικά with a combining accent", "\xCE\xB5\xCC\x81\xCE\xBB\xCE\xBB", false},
    // UTF-8 addresses that must stay UTF-8, though valid GBK too.
    {"café", "caf\xC3\xA9", false},
    {"Größe.pdf", "Gr\xC3\xB6\xC3\x9F" "e.pdf", false},
    {"niño.mp3", "ni\xC3\xB1o.mp3", false},
    {"São Paulo.pdf", "S\xC3\xA3o Paulo.pdf", false},
    {"Beijīng", "Beij\xC4\xABng", false},
    {"中文", "\xE4\xB8\xAD\xE6\x96\x87", false},
    {"a Chinese address", "http://\xE4\xBE\x8B\xE5\xAD\x90.\xE4\xB8\xAD\xE5\x9B\xBD/\xE4\xB8\xAD\xE6\x96\x87.txt", false},
    {"кино.mp4", "\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE.mp4", false},
    {"αβγ.txt", "\xCE\xB1\xCE\xB2\xCE\xB3.txt", false},
    {"x².png: a Latin-1 sign", "x\xC2\xB2.png", false},
    {"© 2024.pdf", "\xC2\xA9 2024.pdf", false},
    {"שלום: Hebrew whose GBK reading is no common Chinese", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false},
    // The limit of the rule: two basic Cyrillic capitals make a word.
    {"GBK 小孝 spells СТ in UTF-8", "\xD0\xA1\xD0\xA2", false},
};

TEST(AutoCharsetTest, PicksTheReadingAPersonWould) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(AutoReadsAsGbk(row.bytes), row.gbk);
  }
}

// AutoReadsAsGbk relies on it: what UTF-8 reads as a character below U+0800
// is a GBK character too.
TEST(AutoCharsetTest, EveryTwoByteUtf8SequenceIsAGbkCharacter) {
  for (int lead = 0xC2; lead <= 0xDF; ++lead) {
    for (int trail = 0x80; trail <= 0xBF; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      EXPECT_EQ(GbkToUtf8(bytes).passed_through, 0u) << lead << " " << trail;
    }
  }
}

// The rows that the rule is for read both ways.
TEST(AutoCharsetTest, TheRowsReadBothWays) {
  for (const Row& row : kRows) {
    if (!row.both) continue;
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(IsValidUtf8(row.bytes));
    EXPECT_EQ(GbkToUtf8(row.bytes).passed_through, 0u);
  }
}

}  // namespace
}  // namespace korvel::charset
