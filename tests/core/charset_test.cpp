// SPDX-License-Identifier: MIT
#include "charset.h"

#include <gtest/gtest.h>

#include "../support/hex.h"

namespace korvel::charset {
namespace {

using testing::Hex;
using testing::ToHex;

struct Row {
  const char* what;
  std::string utf8;
  const char* gbk_hex;
};

// Expected bytes checked against the C library's iconv command.
const Row kRows[] = {
    {"ASCII is the same in both", "http://a.b/c?d=1", "68 74 74 70 3A 2F 2F 61 2E 62 2F 63 3F 64 3D 31"},
    {"a Chinese character", "\xE4\xB8\xAD", "D6 D0"},
    {"a full-width space", "\xE3\x80\x80", "A1 A1"},
    {"the euro sign is in GBK at 80", "\xE2\x82\xAC", "80"},
    {"a character GBK lacks goes to GB18030", "\xE3\x8D\xBB", "81 39 E2 37"},
    {"so does one outside the BMP", "\xF0\x9F\x98\x80", "94 39 FC 36"},
    {"mixed", "a\xE4\xB8\xAD\xF0\x9F\x98\x80z", "61 D6 D0 94 39 FC 36 7A"},
    // The C library's GBK converter skips language tags (U+E0000 to U+E007F)
    // without a word; they must reach GB18030 like any character GBK lacks.
    {"a language tag", "\xF3\xA0\x80\x81", "D3 36 95 39"},
    {"a language tag after ASCII", "F)\xF3\xA0\x80\x80", "46 29 D3 36 95 38"},
    {"the last language tag between Chinese", "\xE4\xB8\xAD\xF3\xA0\x81\xBF\xE4\xB8\xAD", "D6 D0 D3 36 A2 35 D6 D0"},
    {"empty", "", ""},
};

TEST(CharsetTest, Utf8ToGbkAndBack) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const Converted gbk = Utf8ToGbk(row.utf8);
    EXPECT_EQ(ToHex(gbk.bytes), ToHex(Hex(row.gbk_hex)));
    EXPECT_EQ(gbk.passed_through, 0u);
    const Converted back = GbkToUtf8(gbk.bytes);
    EXPECT_EQ(back.bytes, row.utf8);
    EXPECT_EQ(back.passed_through, 0u);
  }
}

std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 63))};
  } else if (c < 0x10000) {
    s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 63)), static_cast<char>(0x80 | (c & 63))};
  } else {
    s += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 63)),
          static_cast<char>(0x80 | (c >> 6 & 63)), static_cast<char>(0x80 | (c & 63))};
  }
  return s;
}

// Every character comes back from its link bytes, or, where the C library
// has no GB18030 code for it (a few private-use characters), passes through
// unchanged and is counted: none is lost without a word.
TEST(CharsetTest, EveryCharacterComesBackOrIsCounted) {
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
    const std::string text = "a" + Utf8Of(c) + "b";
    const Converted gbk = Utf8ToGbk(text);
    const Converted back = GbkToUtf8(gbk.bytes);
    const bool came_back = gbk.passed_through == 0 && back.passed_through == 0 && back.bytes == text;
    const bool counted = gbk.passed_through == text.size() - 2 && gbk.bytes == text;
    if (!came_back && !counted) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": " << ToHex(gbk.bytes) << " back "
                    << ToHex(back.bytes);
      return;
    }
  }
}

// The GBK tables are read off the C library's converter at build time; they
// must give what the converter gives, for every character and for every
// byte and byte pair read back, alone and between other characters.
TEST(CharsetTest, TablesEqualTheConverterForEveryCodePoint) {
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = Utf8Of(c) + "a" + Utf8Of(c);
    const Converted table = Utf8ToGbk(text);
    const Converted converter = Utf8ToGbkReference(text);
    if (table.bytes != converter.bytes || table.passed_through != converter.passed_through) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": " << ToHex(table.bytes) << " but the converter gives "
                    << ToHex(converter.bytes);
      return;
    }
  }
  for (unsigned first = 0x80; first <= 0xFF; ++first) {
    for (unsigned second = 0; second <= 0x100; ++second) {  // 0x100: the byte alone
      std::string gbk(1, static_cast<char>(first));
      if (second <= 0xFF) gbk.push_back(static_cast<char>(second));
      for (const std::string& text : {gbk, gbk + "\xD6\xD0", "a" + gbk + gbk}) {
        const Converted table = GbkToUtf8(text);
        const Converted converter = GbkToUtf8Reference(text);
        if (table.bytes != converter.bytes || table.passed_through != converter.passed_through) {
          ADD_FAILURE() << ToHex(text) << ": " << ToHex(table.bytes) << " but the converter gives " << ToHex(converter.bytes);
          return;
        }
      }
    }
  }
}

struct BadRow {
  const char* what;
  std::string input;
  std::size_t passed_through;
};

const BadRow kInvalidUtf8[] = {
    {"a lone continuation byte", "a\x80" "b", 1},
    {"a truncated sequence at the end", "ab\xE4\xB8", 2},
    {"an encoded surrogate", "\xED\xA0\x80", 3},
    {"an overlong slash", "\xC0\xAF", 2},
    {"bytes of Latin-1 between Chinese", "\xE4\xB8\xAD\xE9t\xE4\xB8\xAD", 1},
};

TEST(CharsetTest, InvalidUtf8PassesThroughAndIsCounted) {
  for (const BadRow& row : kInvalidUtf8) {
    SCOPED_TRACE(row.what);
    const Converted gbk = Utf8ToGbk(row.input);
    EXPECT_EQ(gbk.passed_through, row.passed_through);
    EXPECT_FALSE(IsValidUtf8(row.input));
  }
  EXPECT_EQ(ToHex(Utf8ToGbk("\xE4\xB8\xAD\xE9t").bytes), "D6 D0 E9 74");
}

TEST(CharsetTest, BytesThatAreNoGbkCharacterPassThrough) {
  const Converted lone_lead = GbkToUtf8("ab\xD6");
  EXPECT_EQ(lone_lead.bytes, "ab\xD6");
  EXPECT_EQ(lone_lead.passed_through, 1u);
  const Converted ff = GbkToUtf8("\xFF\xD6\xD0");
  EXPECT_EQ(ff.bytes, "\xFF\xE4\xB8\xAD");
  EXPECT_EQ(ff.passed_through, 1u);
}

TEST(CharsetTest, Classification) {
  EXPECT_TRUE(IsAscii(""));
  EXPECT_TRUE(IsAscii("0123456789abcdefghij"));
  EXPECT_FALSE(IsAscii("0123456789abcdefghi\x80"));
  EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xD6\xD0"));          // GBK, not UTF-8
}

}  // namespace
}  // namespace korvel::charset
