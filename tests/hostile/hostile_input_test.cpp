// SPDX-License-Identifier: MIT
// The converter against hostile input, as a real process.  Every bad line is
// followed by a good one: the bad line gets the result that the conversion
// defines (or a warning that names it), and the good line after it still
// comes out, with exit status 0.  A crash, a hang past the deadline or a lost
// line fails the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/hex.h"
#include "../support/child_process.h"

namespace korvel {
namespace {

using testing::ChildResult;
using testing::Hex;
using testing::ScratchFolder;

ChildResult Cli(const std::vector<std::string>& arguments, const std::string& input) {
  ScratchFolder scratch;
  return testing::RunChild(KORVEL_CLI_PATH, arguments, scratch.Write("in", input));
}

std::string Bytes(int first, int last) {
  std::string bytes;
  for (int byte = first; byte <= last; ++byte) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The good line after every bad one, and what it gives in each form.
const std::string kGood = "abc\n";
constexpr const char* kGoodQqdl = "qqdl://YWJj\n";
constexpr const char* kGoodAll = "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\nqqdl://YWJj\nthunder://QUFhYmNaWg==\n";

struct Row {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
  std::string warning;  // a part of standard error; empty: nothing may be written there
};

// "qqdl://YWJj" and the bytes 80 to FF decode to "abc", then one group per
// four high bytes that ends at its first byte: that byte's raw code in slot 1
// beside the values 22, 9 and 35 left by "YWJj", so 4k+1 (mod 256), 62, 63;
// the last group, ended at its first character, takes four bytes off.
const std::string kHighBytesDecoded = Hex(
    "61 62 63 01 62 63 11 62 63 21 62 63 31 62 63 41 62 63 51 62 63 61 62 63 71 62 63 81 62 63 91 62 63"
    " A1 62 63 B1 62 63 C1 62 63 D1 62 63 E1 62 63 F1 62 63 01 62 63 11 62 63 21 62 63 31 62 63 41 62 63"
    " 51 62 63 61 62 63 71 62 63 81 62 63 91 62 63 A1 62 63 B1 62 63 C1 62 63 D1 62 63 E1 62");
constexpr const char* kHighBytesQqdl =
    "qqdl://YWJjAWJjEWJjIWJjMWJjQWJjUWJjYWJjcWJjgWJjkWJjoWJjsWJjwWJj0WJj4WJj8WJjAWJjEWJjIWJjMWJjQWJjUWJjYWJj"
    "cWJjgWJjkWJjoWJjsWJjwWJj0WJj4WI=\n";

// Expected links come from Python's base64 and gb18030 codecs.
const Row kRows[] = {
    // Zero bytes: a line ends its address at one; a decoded address too.
    {"an address holding a zero byte", {"-t", "qqdl"}, std::string("ab\0cd\n", 6) + kGood,
     "qqdl://YWI=\n" + std::string(kGoodQqdl), "line 1: holds a zero byte; the address ends there"},
    {"a link whose address holds a zero byte", {"-t", "plain"}, "qqdl://YQBi\n" + kGood, "a\nabc\n", ""},
    {"a line of only a zero byte", {"-t", "qqdl"}, std::string("\0\n", 2) + kGood, "qqdl://\n" + std::string(kGoodQqdl),
     "line 1: holds a zero byte"},
    // Characters GBK lacks travel as GB18030, and come back.
    {"characters outside GBK", {"-t", "qqdl", "-c", "gbk"}, "\U0001F600\u337B\n" + kGood,
     "qqdl://lDn8NoE54jc=\n" + std::string(kGoodQqdl), ""},
    {"characters outside GBK read back", {"-t", "plain", "-c", "gbk"}, "qqdl://lDn8NoE54jc=\n" + kGood,
     "\U0001F600\u337B\nabc\n", ""},
    {"a language tag character", {"-t", "qqdl", "-c", "gbk"}, "a\U000E0001b\n" + kGood,
     "qqdl://YdM2lTli\n" + std::string(kGoodQqdl), ""},
    {"a language tag character read back", {"-t", "plain", "-c", "gbk"}, "qqdl://YdM2lTli\n" + kGood,
     "a\U000E0001b\nabc\n", ""},
    // An address that is no valid UTF-8 is an address's bytes: they go into
    // its links as they are, with a warning.
    {"a lone UTF-16 surrogate written as UTF-8", {"-t", "qqdl"}, "a\xED\xA0\x80" "b\n" + kGood,
     "qqdl://Ye2ggGI=\n" + std::string(kGoodQqdl), "line 1: is not valid UTF-8: read whole as an address's bytes"},
    {"invalid UTF-8", {"-t", "qqdl"}, "\xFF\xFE\xC0\x80" "ab\n" + kGood, "qqdl:////7AgGFi\n" + std::string(kGoodQqdl),
     "line 1: is not valid UTF-8: read whole as an address's bytes"},
    {"UTF-8 cut off at the end of a line", {"-t", "qqdl"}, "ab\xE4\xB8\n" + kGood,
     "qqdl://YWLkuA==\n" + std::string(kGoodQqdl), "line 1: is not valid UTF-8: read whole as an address's bytes"},
    {"invalid UTF-8 in an argument", {"-t", "qqdl", "\xFF", "abc"}, "", "qqdl:///w==\n" + std::string(kGoodQqdl),
     "argument 1: is not valid UTF-8: read whole as an address's bytes"},
    {"a decoded address that is no GBK", {"-t", "plain", "-c", "gbk"}, "qqdl:///w==\n" + kGood, "\xFF\nabc\n",
     "line 1: decodes to 1 byte(s) that GBK cannot write"},
    // Blanks and line breaks.
    {"a line of only blanks is an address", {"-t", "qqdl"}, "   \n" + kGood, "qqdl://ICAg\n" + std::string(kGoodQqdl), ""},
    {"a payload of only blanks decodes to nothing", {"-t", "plain"}, "qqdl://   \n" + kGood, "\nabc\n",
     "line 1: is no readable link: it decodes to nothing\n"},
    {"only CR LF", {"-t", "qqdl"}, "\r\n\r\n\r\n" + kGood, kGoodQqdl, ""},
    {"only CR LF and nothing after", {"-t", "qqdl"}, "\r\n\r\n", "", ""},
    {"a lone CR is an address", {"-t", "qqdl"}, "\r\r\n" + kGood, "qqdl://DQ==\n" + std::string(kGoodQqdl), ""},
    {"a last line without LF keeps its CR", {"-t", "qqdl"}, kGood + "def\r", std::string(kGoodQqdl) + "qqdl://ZGVmDQ==\n",
     ""},
    {"a decoded address holding a line break", {"-t", "plain"}, "qqdl://YQpi\n" + kGood, "a\nb\nabc\n",
     "line 1: decodes to an address with a line break in it"},
    // Links of only their prefix hold the empty address, and say so.
    {"a link of only its prefix, in every form", {}, "thunder://\n" + kGood,
     "flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=\nqqdl://\nthunder://QUFaWg==\n" + std::string(kGoodAll),
     "line 1: is no readable link: it decodes to nothing\n"},
    {"links of only their prefix, plain", {"-t", "plain"}, "flashget://\nqqdl://\nthunder://\n" + kGood, "\n\n\nabc\n",
     "line 3: is no readable link: it decodes to nothing\n"},
    // High bytes after a prefix.
    {"every byte 80 to FF after a prefix", {"-t", "plain", "-c", "utf-8"}, "qqdl://YWJj" + Bytes(0x80, 0xFF) + "\n" + kGood,
     kHighBytesDecoded + "\nabc\n", "line 1: is no readable link: it decodes to control bytes; --tolerant may read it"},
    {"every byte 80 to FF after a prefix, as a link", {"-t", "qqdl"}, "qqdl://YWJj" + Bytes(0x80, 0xFF) + "\n" + kGood,
     kHighBytesQqdl + std::string(kGoodQqdl), "line 1: is not valid UTF-8: read whole as an address's bytes"},
    // A lead byte with nothing after it is dropped: each line is empty.
    {"each byte 80 to FF alone after a prefix", {"-t", "plain", "-c", "utf-8"}, [] {
       std::string lines;
       for (int byte = 0x80; byte <= 0xFF; ++byte) lines += "thunder://" + Bytes(byte, byte) + "\n";
       return lines + kGood;
     }(),
     Repeat("\n", 128) + "abc\n",
     "korvel-cli: warning: 123 more warning(s) of this kind (decodes-to-nothing) were not shown\n"},
};

TEST(HostileInputTest, EachBadLineGetsItsResultAndTheBatchGoesOn) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Windows' arguments are UTF-16: bytes that are no UTF-8 cannot be one
    // (tests/windows gives a lone surrogate instead).
    if (!std::all_of(row.arguments.begin(), row.arguments.end(), testing::CanBeAnArgument)) continue;
    const ChildResult result = Cli(row.arguments, row.input);
    ASSERT_TRUE(result.exited && result.status == 0) << result.How() << "\n" << result.err;
    EXPECT_EQ(testing::ToHex(result.out), testing::ToHex(row.out));
    if (row.warning.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(row.warning), std::string::npos) << result.err;
    }
  }
}

TEST(HostileInputTest, StandardInputThatCannotBeReadEndsWithAMessage) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows opens a folder only for its backup programs: no program gets one as its standard input";
#endif
  const ChildResult result = testing::RunChild(KORVEL_CLI_PATH, {"-t", "qqdl"}, "/");  // a folder
  ASSERT_TRUE(result.exited) << result.How();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "korvel-cli: cannot read the standard input: Is a directory\n");
}

// 50 MB of Chinese text in one line, through GBK into a Thunder link and back.
TEST(HostileInputTest, FiftyMegabytesInOneLine) {
  const std::string unit = "http://例子.中国/下载?文件=";  // 35 bytes of UTF-8, 27 of GBK
  std::string line;
  line.reserve(50'000'040);
  while (line.size() < 50'000'000) line += unit;
  ScratchFolder scratch;

  const ChildResult links =
      testing::RunChild(KORVEL_CLI_PATH, {"-t", "thunder"}, scratch.Write("line", line + "\n" + kGood));
  ASSERT_TRUE(links.exited && links.status == 0) << links.How() << "\n" << links.err;
  EXPECT_EQ(links.err, "");
  const std::size_t gbk_size = line.size() / unit.size() * 27;
  const std::size_t link_size = 10 + (gbk_size + 4 + 2) / 3 * 4;
  ASSERT_EQ(links.out.size(), link_size + 1 + 23);
  EXPECT_EQ(links.out.substr(link_size), "\nthunder://QUFhYmNaWg==\n");

  const ChildResult plain = testing::RunChild(KORVEL_CLI_PATH, {"-t", "plain", "-c", "gbk"},
                                              scratch.Write("links", links.out));
  ASSERT_TRUE(plain.exited && plain.status == 0) << plain.How() << "\n" << plain.err;
  EXPECT_TRUE(plain.out == line + "\n" + kGood);  // not EXPECT_EQ: a failure would print 100 MB
}

}  // namespace
}  // namespace korvel
