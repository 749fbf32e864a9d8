// SPDX-License-Identifier: MIT
// A block of UTF-8 is cut before a character that it holds only the start
// of, and nowhere else (the Windows console is written a block at a time).
#include "utf8_boundary.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::cli {
namespace {

TEST(Utf8BoundaryTest, CutCharactersWaitForTheNextBlock) {
  const struct {
    const char* what;
    std::string block;
    std::size_t whole;
  } kRows[] = {
      {"nothing", "", 0},
      {"ASCII", "abc\n", 4},
      {"a whole two-byte character", "caf\xC3\xA9", 5},
      {"a whole three-byte character", "\xE4\xB8\xAD", 3},
      {"a whole four-byte character", "a\xF0\x9F\x98\x80", 5},
      {"a two-byte character's lead alone", "caf\xC3", 3},
      {"a three-byte character's first byte", "ab\xE4", 2},
      {"a three-byte character's first two bytes", "ab\xE4\xB8", 2},
      {"a four-byte character's first three bytes", "a\xF0\x9F\x98", 1},
      // Bytes that are no UTF-8 are no cut character: they go out (as U+FFFD).
      {"a lone continuation byte", "ab\x80", 3},
      {"four continuation bytes", "a\x80\x80\x80\x80", 5},
      {"a byte that starts nothing", "ab\xFF", 3},
      {"an overlong lead", "ab\xC0", 3},
      {"a lead past U+10FFFF", "ab\xF5\x80", 4},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(WholeCharactersLength(row.block), row.whole);
  }
}

// A text cut anywhere: the block keeps exactly the characters that it
// holds whole, so the cut falls between two characters, never in one.
TEST(Utf8BoundaryTest, EveryCutOfATextFallsBetweenCharacters) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";
  const std::size_t starts[] = {0, 1, 3, 6, 10, 11};  // where each character starts
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::size_t expected = 0;
    for (const std::size_t start : starts) {
      if (start <= cut) expected = start;
    }
    EXPECT_EQ(WholeCharactersLength(text.substr(0, cut)), cut == text.size() ? cut : expected) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace korvel::cli
