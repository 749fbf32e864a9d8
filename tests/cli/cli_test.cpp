// SPDX-License-Identifier: MIT
// The converter as a user runs it: a real process with arguments and input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/child_process.h"

namespace korvel {
namespace {

using ProcessResult = testing::ChildResult;

ProcessResult Cli(const std::vector<std::string>& arguments, const std::string& input = {}) {
  return testing::RunChildWithInput(KORVEL_CLI_PATH, arguments, input);
}

struct Row {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
};

const Row kRows[] = {
    // Each form, from a plain address and from links.
    {"all forms", {"abc"}, "",
     "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\nqqdl://YWJj\nthunder://QUFhYmNaWg==\n"},
    {"flashget", {"-t", "flashget", "abc"}, "", "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\n"},
    {"qqdl from thunder", {"--to", "qqdl", "thunder://QUFhYmNaWg=="}, "", "qqdl://YWJj\n"},
    {"thunder from flashget", {"--to=thunder", "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0="}, "",
     "thunder://QUFhYmNaWg==\n"},
    {"plain", {"-tplain", "qqdl://YWJj", "thunder://QUFhYmNaWg==", "abc"}, "", "abc\nabc\nabc\n"},
    {"names in capitals", {"-t", "QQDL", "-c", "GBK", "\xE4\xB8\xAD\xE6\x96\x87"}, "", "qqdl://1tDOxA==\n"},
    // A Chinese address in each charset.
    {"gbk writes GBK", {"-t", "qqdl", "-c", "gbk", "中文"}, "", "qqdl://1tDOxA==\n"},
    {"auto writes GBK", {"-t", "qqdl", "中文"}, "", "qqdl://1tDOxA==\n"},
    {"utf-8 writes the bytes as they are", {"-t", "qqdl", "-c", "utf-8", "中文"}, "", "qqdl://5Lit5paH\n"},
    {"gbk reads GBK back", {"-t", "plain", "-c", "gbk", "qqdl://1tDOxA=="}, "", "中文\n"},
    {"auto reads GBK back", {"-t", "plain", "qqdl://1tDOxA=="}, "", "中文\n"},
    {"auto shows UTF-8 as it is", {"-t", "plain", "qqdl://5Lit5paH"}, "", "中文\n"},
    {"utf-8 prints the bytes as they are", {"-t", "plain", "-c", "utf-8", "qqdl://1tDOxA=="}, "",
     "\xD6\xD0\xCE\xC4\n"},
    {"a character GBK lacks goes through GB18030", {"-t", "plain", "-c", "gbk", "thunder://QUGBOeI3Wlo="}, "",
     "\xE3\x8D\xBB\n"},
    // A plain address is shown as typed, whatever the charset.
    {"auto shows a plain address as typed", {"-t", "plain", "\u652F", "\u5C0F\u8BF4.txt"}, "", "\u652F\n\u5C0F\u8BF4.txt\n"},
    {"gbk shows a plain address as typed", {"-t", "plain", "-c", "gbk", "\u4E2D\u6587"}, "", "\u4E2D\u6587\n"},
    {"plain addresses on standard input as typed", {"-t", "plain"}, "\u652F\n\u5C0F\u8BF4.txt\n", "\u652F\n\u5C0F\u8BF4.txt\n"},
    // auto: bytes that read as both UTF-8 and GBK read as a person would.
    {"auto reads a short GBK name as GBK", {"-t", "plain", "qqdl://1qc=", "qqdl://0KHLtS50eHQ=", "qqdl://0afPsDIuemlw"}, "",
     "\u652F\n\u5C0F\u8BF4.txt\n\u5B66\u4E602.zip\n"},
    {"auto keeps UTF-8 that is valid GBK too", {"-t", "plain", "qqdl://Y2Fmw6k=", "qqdl://R3LDtsOfZS5wZGY=", "qqdl://0LrQuNC90L4ubXA0"},
     "", "caf\u00E9\nGr\u00F6\u00DFe.pdf\n\u043A\u0438\u043D\u043E.mp4\n"},
    // Standard input: one address per line, CR LF or LF, empty lines skipped.
    {"a batch on standard input", {"-t", "qqdl"}, "abc\r\n\r\nthunder://QUFhYmNaWg==\n\nflashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=",
     "qqdl://YWJj\nqqdl://YWJj\nqqdl://YWJj\n"},
    {"no input, no output", {"-t", "qqdl"}, "", ""},
    {"a byte-order mark is no part of the first address", {"-t", "plain"},
     "\xEF\xBB\xBFthunder://QUFhYmNaWg==\n\xEF\xBB\xBF" "abc\n", "abc\n\xEF\xBB\xBF" "abc\n"},
    // "--" lets an address start with "-".
    {"an address after --", {"-t", "qqdl", "--", "-t"}, "", "qqdl://LXQ=\n"},
    {"an empty argument is an address", {"-t", "thunder", ""}, "", "thunder://QUFaWg==\n"},
};

TEST(CliTest, Conversions) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ProcessResult result = Cli(row.arguments, row.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
  }
}

struct UsageRow {
  std::vector<std::string> arguments;
  const char* message;
};

const UsageRow kUsageErrors[] = {
    {{"-x"}, "invalid option -- 'x'"},
    {{"--tolerance"}, "unrecognized option '--tolerance'"},
    {{"--to", "magnet", "abc"}, "unknown form 'magnet'"},
    {{"-c", "latin1", "abc"}, "unknown charset 'latin1'"},
    {{"abc", "-t"}, "option requires an argument -- 't'"},
    {{"--charset"}, "option '--charset' requires an argument"},
};

TEST(CliTest, UsageErrorsNameTheFault) {
  for (const UsageRow& row : kUsageErrors) {
    SCOPED_TRACE(row.message);
    const ProcessResult result = Cli(row.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  }
}

TEST(CliTest, HelpAndVersion) {
  const ProcessResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: korvel-cli"), std::string::npos);
  const ProcessResult version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("korvel-cli ", 0), 0u);
}

// The warning for an address that is no valid UTF-8 names the option that
// governs how such a line is read.
#if defined(_WIN32)
#define KORVEL_NOT_UTF8_HINT "--ansi reads lines in the console's code page"
#else
#define KORVEL_NOT_UTF8_HINT "-c says how they are shown"
#endif
#define KORVEL_NOT_UTF8(where)                                                                                \
  "korvel-cli: warning: " where ": is not valid UTF-8: read whole as an address's bytes, which its links " \
  "carry unchanged (" KORVEL_NOT_UTF8_HINT ")\n"

// GBK names, as a file saved as ANSI on a Chinese Windows holds them, whose
// bytes are partly valid UTF-8 (文件 is CE C4 BC FE, and C4 BC reads as
// U+013C): each such line is the address's bytes as a whole, not text to
// convert piece by piece.  Lines of valid UTF-8 beside them are text as
// before.  Expected links come from Python's base64 and gbk codecs.
const char kGbkFile[] =
    "http://\xC0\xFD\xD7\xD3.cn/\xCF\xC2\xD4\xD8/\xCE\xC4\xBC\xFE.zip\r\n"  // http://例子.cn/下载/文件.zip
    "http://a.b/\u4E2D\u6587.zip\r\n"                                           // UTF-8
    "ftp://a.b/\xD1\xB8\xC0\xD7 \xCF\xC2\xD4\xD8.rar\r\n"                       // ftp://a.b/迅雷 下载.rar
    "\xB5\xE7\xD3\xB0.mkv\r\n";                                                  // 电影.mkv
constexpr const char* kGbkWarnings = KORVEL_NOT_UTF8("line 1") KORVEL_NOT_UTF8("line 3") KORVEL_NOT_UTF8("line 4");

const Row kGbkRows[] = {
    {"thunder links carry the GBK bytes", {"-t", "thunder"}, kGbkFile,
     "thunder://QUFodHRwOi8vwP3X0y5jbi/PwtTYL87EvP4uemlwWlo=\n"
     "thunder://QUFodHRwOi8vYS5iL9bQzsQuemlwWlo=\n"
     "thunder://QUFmdHA6Ly9hLmIv0bjA1yDPwtTYLnJhclpa\n"
     "thunder://QUG159OwLm1rdlpa\n"},
    {"qqdl links with -c gbk", {"-t", "qqdl", "-c", "gbk"}, kGbkFile,
     "qqdl://aHR0cDovL8D919MuY24vz8LU2C/OxLz+LnppcA==\n"
     "qqdl://aHR0cDovL2EuYi/W0M7ELnppcA==\n"
     "qqdl://ZnRwOi8vYS5iL9G4wNcgz8LU2C5yYXI=\n"
     "qqdl://tefTsC5ta3Y=\n"},
    {"the plain form shows the bytes as GBK", {"-t", "plain"}, kGbkFile,
     "http://\u4F8B\u5B50.cn/\u4E0B\u8F7D/\u6587\u4EF6.zip\n"
     "http://a.b/\u4E2D\u6587.zip\n"
     "ftp://a.b/\u8FC5\u96F7 \u4E0B\u8F7D.rar\n"
     "\u7535\u5F71.mkv\n"},
    {"JSON: the address as GBK reads, the input's bytes in Base64", {"--json"},
     "http://\xC0\xFD\xD7\xD3.cn/\xCF\xC2\xD4\xD8/\xCE\xC4\xBC\xFE.zip\n",
     "{\"input\":\"http://\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.cn/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/"
     "\xEF\xBF\xBD\xC4\xBC\xEF\xBF\xBD.zip\",\"input_base64\":\"aHR0cDovL8D919MuY24vz8LU2C/OxLz+LnppcA==\","
     "\"address\":\"http://\u4F8B\u5B50.cn/\u4E0B\u8F7D/\u6587\u4EF6.zip\","
     "\"flashget\":\"flashget://W0ZMQVNIR0VUXWh0dHA6Ly/A/dfTLmNuL8/C1NgvzsS8/i56aXBbRkxBU0hHRVRd\","
     "\"qqdl\":\"qqdl://aHR0cDovL8D919MuY24vz8LU2C/OxLz+LnppcA==\","
     "\"thunder\":\"thunder://QUFodHRwOi8vwP3X0y5jbi/PwtTYL87EvP4uemlwWlo=\",\"repairs\":[]}\n"},
};

TEST(CliTest, AnsiFileLinesThatAreNoUtf8AreReadWholeAsBytes) {
  for (const Row& row : kGbkRows) {
    SCOPED_TRACE(row.name);
    const ProcessResult result = Cli(row.arguments, row.input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.input == kGbkFile ? kGbkWarnings : KORVEL_NOT_UTF8("line 1"));
  }
  // The links read back to the names.
  const ProcessResult links = Cli({"-t", "thunder"}, kGbkFile);
  EXPECT_EQ(Cli({"-t", "plain"}, links.out).out, Cli({"-t", "plain"}, kGbkFile).out);
  // -c utf-8 takes every address's bytes as they are, as before: no warning.
  const ProcessResult utf8 = Cli({"-t", "plain", "-c", "utf-8"}, kGbkFile);
  EXPECT_EQ(utf8.out, "http://\xC0\xFD\xD7\xD3.cn/\xCF\xC2\xD4\xD8/\xCE\xC4\xBC\xFE.zip\nhttp://a.b/\u4E2D\u6587.zip\n"
                      "ftp://a.b/\xD1\xB8\xC0\xD7 \xCF\xC2\xD4\xD8.rar\n\xB5\xE7\xD3\xB0.mkv\n");
  EXPECT_EQ(utf8.err, "");
}

TEST(CliTest, BytesThatDoNotConvertPassThroughWithAWarning) {
  const ProcessResult invalid_utf8 = Cli({"-t", "qqdl"}, "\xFF" "ab\nabc\n");
  EXPECT_EQ(invalid_utf8.status, 0);
  EXPECT_EQ(invalid_utf8.out, "qqdl:///2Fi\nqqdl://YWJj\n");  // FF 61 62, and the rest of the batch
  EXPECT_EQ(invalid_utf8.err, KORVEL_NOT_UTF8("line 1"));

  const ProcessResult not_gbk = Cli({"-t", "plain", "-c", "gbk", "qqdl://YWL/"});  // 61 62 FF
  EXPECT_EQ(not_gbk.out, "ab\xFF\n");
  EXPECT_NE(not_gbk.err.find("argument 1: decodes to 1 byte(s) that GBK cannot write"), std::string::npos)
      << not_gbk.err;
}

TEST(CliTest, ZeroByteInALineIsReported) {
  const ProcessResult result = Cli({"-t", "qqdl"}, std::string("ab\0cd\n", 6));
  EXPECT_EQ(result.out, "qqdl://YWI=\n");
  EXPECT_NE(result.err.find("line 1: holds a zero byte"), std::string::npos) << result.err;
}

TEST(CliTest, WriteErrorExitsWithOne) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full; tests/windows writes into a pipe that its reader has closed";
#endif
  testing::ChildLimits to_a_full_disk;
  to_a_full_disk.out_path = "/dev/full";
  const ProcessResult result = testing::RunChildWithInput(KORVEL_CLI_PATH, {"abc"}, "", to_a_full_disk);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot write the output"), std::string::npos) << result.err;
}

// A reader that goes away ends korvel-cli as it ends other filters: by
// SIGPIPE, which a shell reports as status 141, like cat's beside it.
TEST(CliTest, AReaderThatGoesAwayEndsItLikeOtherFilters) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no SIGPIPE (nor bash, yes and head); tests/windows checks what happens there";
#endif
  for (const std::string mode : {"-t all", "--json", "--tolerant", "--scan"}) {
    SCOPED_TRACE(mode);
    const std::string command =
        "yes 'x qqdl://YWJj' | head -n 2000000 | " KORVEL_CLI_PATH " " + mode +
        " | head -n 1 > /dev/null; ours=${PIPESTATUS[2]}; "
        "yes 'x qqdl://YWJj' | head -n 2000000 | cat | head -n 1 > /dev/null; echo \"$ours ${PIPESTATUS[2]}\"";
    const ProcessResult result = testing::RunChildWithInput("/bin/bash", {"-c", command}, "");
    EXPECT_EQ(result.out, "141 141\n") << result.err;
  }
}

TEST(CliTest, LongLineRoundTrips) {
  std::string address = "http://example.org/";
  address.append(8 << 20, 'x');
  const ProcessResult link = Cli({"-t", "thunder"}, address + "\n");
  ASSERT_EQ(link.status, 0);
  ASSERT_EQ(link.out.size(), 10 + (address.size() + 4 + 2) / 3 * 4 + 1);
  const ProcessResult plain = Cli({"-t", "plain"}, link.out);
  EXPECT_EQ(plain.status, 0);
  EXPECT_TRUE(plain.out == address + "\n");  // not EXPECT_EQ: a failure would print 8 MB
}

}  // namespace
}  // namespace korvel
