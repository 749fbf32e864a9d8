// SPDX-License-Identifier: MIT
#include "charset.h"

#include <gtest/gtest.h>

#include "../support/hex.h"
#include "../support/iconv_reference.h"

namespace korvel::charset {
namespace {

using testing::Hex;
using testing::ToHex;
#if KORVEL_HAVE_ICONV
using testing::GbkToUtf8Reference;
using testing::Utf8ToGbkReference;
#endif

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
    // GB18030's two-byte codes beyond GBK, its four-byte codes at the ends of
    // their ranges, and where its code order leaves that of Unicode.
    {"a character added to GB18030 after GBK", "\xE1\xB8\xBF", "A8 BC"},
    {"a character outside the BMP with a two-byte code", "\xF0\xA0\x82\x87", "FE 51"},
    {"a vertical form with a two-byte code", "\xEF\xB8\x90", "A6 D9"},
    {"the first private-use character, in a user-defined area", "\xEE\x80\x80", "AA A1"},
    {"the first four-byte code", "\xC2\x80", "81 30 81 30"},
    {"a four-byte code out of Unicode's order", "\xEE\x9F\x87", "81 35 F4 37"},
    {"the last character of the BMP", "\xEF\xBF\xBF", "84 31 A4 39"},
    {"the first character past the BMP", "\xF0\x90\x80\x80", "90 30 81 30"},
    {"the last character", "\xF4\x8F\xBF\xBF", "E3 32 9A 35"},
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

// The tables are the C library's converter's (GBK's read off it at build
// time, GB18030's kept in the tree); they must give what the converter gives,
// for every character and for every byte, byte pair and four-byte code read
// back, alone and between other characters.
#if KORVEL_HAVE_ICONV
TEST(CharsetTest, TablesEqualTheConverterForEveryCodePoint) {
  if (!testing::IconvHasGb18030()) {
    GTEST_SKIP() << "this C library cannot convert between UTF-8 and GBK or GB18030: nothing to compare with";
  }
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
  // Every four-byte code: first and third bytes 81 to FE, second and fourth
  // 30 to 39, alone and cut short at the end.
  std::string code(4, '\0');
  for (unsigned first = 0x81; first <= 0xFE; ++first) {
    for (unsigned second = 0x30; second <= 0x39; ++second) {
      for (unsigned third = 0x81; third <= 0xFE; ++third) {
        for (unsigned fourth = 0x30; fourth <= 0x39; ++fourth) {
          code = {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third), static_cast<char>(fourth)};
          const std::string_view text = fourth == 0x30 && third % 8 == 0 ? std::string_view(code).substr(0, 3) : code;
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
}

#else
TEST(CharsetTest, TablesEqualTheConverterForEveryCodePoint) {
  GTEST_SKIP() << "this system has no iconv to compare with; the Linux builds compare the same tables";
}
#endif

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
  const BadRow rows[] = {
      {"a lone lead byte at the end", "ab\xD6", 1},
      {"FF, in neither", "a\xFF", 1},
      {"a four-byte code in a range with no character", "\x82\x35\x90\x37", 2},
      {"a four-byte code past the BMP's, before U+10000's", "\x84\x31\xA5\x30", 2},
      {"a four-byte code past U+10FFFF's", "\xE3\x32\x9A\x36", 2},
      {"a four-byte code cut short", "\x81\x30\x81", 2},
  };
  for (const BadRow& row : rows) {
    SCOPED_TRACE(row.what);
    const Converted utf8 = GbkToUtf8(row.input);
    EXPECT_EQ(ToHex(utf8.bytes), ToHex(row.input));
    EXPECT_EQ(utf8.passed_through, row.passed_through);
  }
  EXPECT_EQ(ToHex(GbkToUtf8("\xFF\xD6\xD0").bytes), "FF E4 B8 AD");
}

TEST(CharsetTest, CharactersWithNoGb18030CodePassThroughWhole) {
  // U+E78D: a private-use character whose code went to a vertical form.
  const Converted gbk = Utf8ToGbk("a\xEE\x9E\x8D\xE4\xB8\xAD");
  EXPECT_EQ(ToHex(gbk.bytes), "61 EE 9E 8D D6 D0");
  EXPECT_EQ(gbk.passed_through, 3u);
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
