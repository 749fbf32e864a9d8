// SPDX-License-Identifier: MIT
#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

using namespace std::string_literals;

// Both a Text built from a std::string and one made by ToText stop at the first zero byte.
TEST(TextTest, EndsAtItsFirstZeroByte) {
  EXPECT_EQ(Text("ab\0cd"s).view(), "ab");
  // A zero at the very start leaves an empty Text.
  EXPECT_EQ(Text(std::string("\0x", 2)).length(), 0);
  EXPECT_EQ(Text("abc").length(), 3);
  EXPECT_EQ(ToText(ByteString("ab\0cd"s)), Text("ab"));
  EXPECT_EQ(ToText(ByteString()), Text());
}

// BytesOf gives exactly the text's bytes, so an empty Text gives no bytes.
TEST(TextTest, BytesOfTextHaveNoTerminatingZero) {
  EXPECT_EQ(BytesOf(Text("abc")).view(), "abc");
  EXPECT_TRUE(BytesOf(Text()).empty());
}

TEST(TextTest, EqualityIsByteForByteAndCaseSensitive) {
  EXPECT_EQ(Text("thunder://"), Text("thunder://"));
  EXPECT_NE(Text("Thunder://"), Text("thunder://"));
  EXPECT_NE(Text("a"), Text("a "));
}

// A captureless lambda converts to this function pointer, so each row can call a different part on
// kSample.
struct PartRow {
  const char* name;
  Text (*part)(const Text&);
  const char* expected;
};

// "\xD6\xD0" is one GBK character: the parts count bytes and may split it.
const Text kSample("ab\xD6\xD0" "cd");

// kSample holds 6 bytes. Mid counts from 1: Mid(t, 1, 2) is "ab", Mid(t, 6, 1) is "d", start 0 or
// below gives nothing, and Mid(t, 4, 100) runs from byte 4 to the end: D0 c d. Right(t, 3) takes
// that same D0 c d; counts past the length give the whole text, counts of 0 or below give none.
const PartRow kPartRows[] = {
    {"left 0", [](const Text& t) { return Left(t, 0); }, ""},
    {"left negative", [](const Text& t) { return Left(t, -3); }, ""},
    {"left 3 splits a character", [](const Text& t) { return Left(t, 3); }, "ab\xD6"},
    {"left past the end", [](const Text& t) { return Left(t, 99); }, "ab\xD6\xD0" "cd"},
    {"right 0", [](const Text& t) { return Right(t, 0); }, ""},
    {"right negative", [](const Text& t) { return Right(t, -1); }, ""},
    {"right 3", [](const Text& t) { return Right(t, 3); }, "\xD0" "cd"},
    {"right past the start", [](const Text& t) { return Right(t, 7); }, "ab\xD6\xD0" "cd"},
    {"mid from 1", [](const Text& t) { return Mid(t, 1, 2); }, "ab"},
    {"mid from 0", [](const Text& t) { return Mid(t, 0, 2); }, ""},
    {"mid from negative", [](const Text& t) { return Mid(t, -5, 10); }, ""},
    {"mid past the end", [](const Text& t) { return Mid(t, 7, 1); }, ""},
    {"mid at the last byte", [](const Text& t) { return Mid(t, 6, 1); }, "d"},
    {"mid count 0", [](const Text& t) { return Mid(t, 2, 0); }, ""},
    {"mid count negative", [](const Text& t) { return Mid(t, 2, -1); }, ""},
    {"mid ends early at the end", [](const Text& t) { return Mid(t, 4, 100); }, "\xD0" "cd"},
};

TEST(TextTest, PartsByByteCount) {
  for (const PartRow& row : kPartRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.part(kSample).view(), row.expected);
  }
  // An empty Text gives empty parts for any counts.
  EXPECT_EQ(Left(Text(), 3), Text());
  EXPECT_EQ(Right(Text(), 3), Text());
  EXPECT_EQ(Mid(Text(), 1, 1), Text());
}

// The forms that reuse a given-up Text's storage must cut the same bytes.
TEST(TextTest, GivenUpTextsGiveTheSameParts) {
  // start and n run from -1 to 7, one past each end of the 6 bytes; Text(kSample) is a temporary,
  // so the reusing forms are compared with the const ones for every pair.
  for (Count start = -1; start <= kSample.length() + 1; ++start) {
    for (Count n = -1; n <= kSample.length() + 1; ++n) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", n " << n);
      EXPECT_EQ(Mid(Text(kSample), start, n), Mid(kSample, start, n));
    }
    EXPECT_EQ(Right(Text(kSample), start), Right(kSample, start));
  }
  // Joins mixing temporaries and a named Text give the same bytes either way.
  EXPECT_EQ((Text("ab") + Text("cd")).view(), "abcd");
  EXPECT_EQ((Text("abc") + Text("d")).view(), "abcd");
  const Text ab("ab");
  EXPECT_EQ((ab + Text("cd")).view(), "abcd");
  EXPECT_EQ((Text("ab") + ab).view(), "abab");
  EXPECT_EQ(BytesOf(Text("ab")).view(), "ab");
}

// Parts cut from the front keep their text's storage, with room before them;
// a text put before a longer one takes that room, moves it up, or moves both
// into a new block.  Each way gives the same bytes, and so does giving up
// the result's storage.
TEST(TextTest, JoinsAfterCutsGiveTheirBytes) {
  // Forty distinct bytes, so any misplaced cut shows in the result.
  const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const struct {
    const char* name;
    Text joined;
    std::string expected;
  } kRows[] = {
      {"into the room a cut left", Text("x") + Mid(Text(forty), 3, 30), "x" + forty.substr(2, 30)},
      {"into the room of a Right", Text("xy") + Right(Text(forty), 30), "xy" + forty.substr(10)},
      {"more than the room: moved up", Text("xyz") + Mid(Text(forty), 2, 30), "xyz" + forty.substr(1, 30)},
      {"more than the storage: a new block", Text("0123456789") + Right(Text(forty), 39), "0123456789" + forty.substr(1)},
      {"a short part is copied out", Text("x") + Mid(Text(forty), 3, 3), "xcde"},
      {"the longer first: appended", Text("xyz") + Mid(Text("abcdef"), 2, 2), "xyzbc"},
      {"markers around a cut", Text("AA") + Mid(Text(forty), 3, 30) + Text("ZZ"), "AA" + forty.substr(2, 30) + "ZZ"},
      {"the empty text before", Text() + Right(Text(forty), 25), forty.substr(15)},
  };
  // Each join is checked on a copy of the const row: by view, by length, by release, and through
  // BytesOf and back to Text.
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.joined.view(), row.expected);
    EXPECT_EQ(row.joined.length(), static_cast<Count>(row.expected.size()));
    EXPECT_EQ(Text(row.joined).release(), row.expected);
    EXPECT_EQ(ToText(BytesOf(Text(row.joined))), row.joined);
  }
  // Releasing a cut gives only its bytes, not the room in front of them.
  EXPECT_EQ(Mid(Text(forty), 2, 30).release(), forty.substr(1, 30));
  // A cut text that is moved from is left empty, its room in front too.
  Text cut = Right(Text(forty), 30);
  const Text moved = std::move(cut);
  EXPECT_EQ(moved.view(), forty.substr(10));
  EXPECT_EQ(cut.length(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(cut.view(), "");   // NOLINT(bugprone-use-after-move)
  // Right(.., 3) of 4 bytes takes b D6 D0, which come back unchanged through BytesOf and ToText.
  EXPECT_EQ(ToText(BytesOf(Right(Text("ab\xD6\xD0"), 3))).view(), "b\xD6\xD0");
}

// Left and Mid read a const Text and change nothing in it.
TEST(TextTest, PartsLeaveTheirArgumentAlone) {
  const Text original = kSample;
  (void)Left(original, 2);
  (void)Mid(original, 2, 2);
  EXPECT_EQ(original, kSample);
}

}  // namespace
}  // namespace korvel
