// SPDX-License-Identifier: MIT
// --tolerant, --json and --scan as a user runs them: a real process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/child_process.h"
#include "base64.h"

namespace korvel {
namespace {

using testing::ChildResult;
using testing::ReadAll;
using testing::ScratchFolder;
using namespace std::string_literals;

// Starts a new CLI process for each call, so no state carries from one row or test to the next.
// The input is written to the child's standard input, and the default empty input gives it nothing
// to read. The result carries the exit status and the whole of standard output and standard error.
ChildResult Cli(const std::vector<std::string>& arguments, const std::string& input = {}) {
  return testing::RunChildWithInput(KORVEL_CLI_PATH, arguments, input);
}

// Reads the named file under KORVEL_FIXTURES_DIR in full. The expected outputs of the page test
// are stored beside the page and read through this same path.
std::string Fixture(const std::string& name) { return ReadAll(std::string(KORVEL_FIXTURES_DIR) + "/" + name); }

// Shows the three forms of the address "abc", one per line, in the order flashget, qqdl, thunder.
// This is what the CLI prints for one address when no -t is given. The every-form row expects it
// twice: once for the repaired Thunder link and once for the plain line "abc", while the empty
// line in between prints nothing.
constexpr const char* kAbcAll = "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\nqqdl://YWJj\nthunder://QUFhYmNaWg==\n";

// Describes one run of the CLI. The test compares both streams whole, so a change in the wording,
// order or count of any warning breaks the row. Every row expects exit status 0, including the
// rows that warn.
struct Row {
  // Labels the row through SCOPED_TRACE, so a failure names the row it came from.
  const char* name;
  // Holds the arguments exactly as the child receives them, after the program path.
  std::vector<std::string> arguments;
  // Is fed to standard input. It may hold NUL bytes when it is built with the s suffix, as in the
  // binary-scan row.
  std::string input;
  // Holds all of standard output, with each address or link result ending in "\n".
  std::string out;
  std::string err;  // all of standard error
};

// What the warning for a line that is no valid UTF-8 names: the option
// that governs how it is read.
#if defined(_WIN32)
constexpr const char* kNotUtf8Hint = "--ansi reads lines in the console's code page";
#else
// Must match the CLI's own wording on this platform word for word, because the binary-input row
// builds its expected standard error from this text.
constexpr const char* kNotUtf8Hint = "-c says how they are shown";
#endif

const Row kRows[] = {
    // --tolerant: one warning per address naming its repairs.
    {"a FlashGet referrer tail", {"--tolerant", "-t", "plain", "flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd&abc123"},
     "", "http://a.b/c.zip\n", "korvel-cli: warning: argument 1: repaired: referrer-tail\n"},
    {"several repairs, one line", {"--tolerant", "-t", "plain", " <Thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D/> "}, "",
     "http://a.b/c.zip\n", "korvel-cli: warning: argument 1: repaired: trimmed, scheme-case, percent-encoding, trailing-slash\n"},
    {"lines of standard input, every form", {"--tolerant"}, "\xE2\x80\x9Cthunder://QUFhYmNaWg\xE2\x80\x9D\r\n\nabc\n", std::string(kAbcAll) + kAbcAll,
     "korvel-cli: warning: line 1: repaired: trimmed, missing-padding\n"},
    {"a byte-order mark before the first link", {"--tolerant", "-t", "plain"}, "\xEF\xBB\xBFqqdl://YWJj\n", "abc\n", ""},
    {"a canonical link needs no repair", {"--tolerant", "-t", "qqdl", "thunder://QUFhYmNaWg=="}, "", "qqdl://YWJj\n", ""},
    {"a Chinese plain address is written as GBK", {"--tolerant", "-t", "qqdl", "\xE4\xB8\xAD\xE6\x96\x87"}, "", "qqdl://1tDOxA==\n", ""},
    {"the exact reader stays the default", {"-t", "plain", "Thunder://QUFhYmNaWg=="}, "", "Thunder://QUFhYmNaWg==\n", ""},
    {"no padding and an added slash", {"--tolerant", "-t", "plain", "thunder://QUFhYmNaWg/", "qqdl://YWJjZA/",
                                       "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0/", "qqdl://YWI/"}, "",
     "abc\nabcd\nabc\nab?\n",
     "korvel-cli: warning: argument 1: repaired: trailing-slash, missing-padding\n"
     "korvel-cli: warning: argument 2: repaired: trailing-slash, missing-padding\n"
     "korvel-cli: warning: argument 3: repaired: trailing-slash, missing-padding\n"},
    {"a link in text as pasted from a post", {"--tolerant", "-t", "plain"},
     "(thunder://QUFhYmNaWg==)\n\uFF08thunder://QUFhYmNaWg==\uFF09\n\u3010qqdl://YWJj\u3011\n\u300Cqqdl://YWJj\u300D\n"
     "\u94FE\u63A5\uFF1Athunder://QUFhYmNaWg==\n\u4E0B\u8F7D\u5730\u5740: thunder://QUFhYmNaWg== \u63D0\u53D6\u7801 1234\n",
     "abc\nabc\nabc\nabc\nabc\nabc\n",
     "korvel-cli: warning: line 1: repaired: link-in-text\nkorvel-cli: warning: line 2: repaired: link-in-text\n"
     "korvel-cli: warning: line 3: repaired: link-in-text\nkorvel-cli: warning: line 4: repaired: trimmed\n"
     "korvel-cli: warning: line 5: repaired: link-in-text\n"
     "korvel-cli: warning: 1 more warning(s) of this kind (repaired) were not shown\n"},
    {"a text with several links: the first is read", {"--tolerant", "-t", "plain", "1: qqdl://YWJj 2: qqdl://ZGVm"}, "",
     "abc\n",
     "korvel-cli: warning: argument 1: repaired: link-in-text\n"
     "korvel-cli: warning: argument 1: holds 2 links; only the first was read (--scan reads every link)\n"},
    {"a Thunder link missing only its ZZ", {"--tolerant", "-t", "plain", "thunder://QUFodHRwOi8vYS5iL2Muemlw"}, "",
     "http://a.b/c.zip\n",
     "korvel-cli: warning: argument 1: repaired: end-marker-missing\n"
     "korvel-cli: warning: argument 1: looks cut: the link ends before its end marker\n"},
    {"links that read as no address", {"--tolerant", "-t", "plain", "thunder://", "qqdl://AAAA", "qqdl://Dw=="}, "",
     "\n\n\x0F\n",
     "korvel-cli: warning: argument 1: repaired: markers-missing\n"
     "korvel-cli: warning: argument 1: is no readable link: it decodes to nothing\n"
     "korvel-cli: warning: argument 2: repaired: zero-byte\n"
     "korvel-cli: warning: argument 2: is no readable link: it decodes to nothing\n"
     "korvel-cli: warning: argument 3: is no readable link: it decodes to control bytes\n"},
    // --json, one object per address.
    {"json of a repaired link", {"--tolerant", "--json", "qqdl://YWJj/"}, "",
     "{\"input\":\"qqdl://YWJj/\",\"address\":\"abc\",\"flashget\":\"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\","
     "\"qqdl\":\"qqdl://YWJj\",\"thunder\":\"thunder://QUFhYmNaWg==\",\"repairs\":[\"trailing-slash\"]}\n", ""},
    {"json with the exact reader", {"--json", "-t", "plain", "qqdl://YWJj/"}, "",
     "{\"input\":\"qqdl://YWJj/\",\"address\":\"abc\xEF\xBF\xBD\",\"address_base64\":\"YWJj/A==\","
     "\"flashget\":\"flashget://W0ZMQVNIR0VUXWFiY/xbRkxBU0hHRVRd\",\"qqdl\":\"qqdl://YWJj/A==\","
     "\"thunder\":\"thunder://QUFhYmP8Wlo=\",\"repairs\":[]}\n", ""},
    {"json of bytes that are neither UTF-8 nor GBK", {"--json", "--tolerant", "qqdl://YQr/YiI="}, "",
     "{\"input\":\"qqdl://YQr/YiI=\",\"address\":\"a\\n\xEF\xBF\xBD" "b\\\"\",\"address_base64\":\"YQr/YiI=\","
     "\"flashget\":\"flashget://W0ZMQVNIR0VUXWEK/2IiW0ZMQVNIR0VUXQ==\",\"qqdl\":\"qqdl://YQr/YiI=\","
     "\"thunder\":\"thunder://QUFhCv9iIlpa\",\"repairs\":[]}\n", ""},
    {"json of an input that is not UTF-8", {"--json", "--tolerant", "-c", "utf-8"}, "\"\xFF\"\n",
     "{\"input\":\"\\\"\xEF\xBF\xBD\\\"\",\"input_base64\":\"Iv8i\",\"address\":\"\xEF\xBF\xBD\",\"address_base64\":\"/w==\","
     "\"flashget\":\"flashget://W0ZMQVNIR0VUXf9bRkxBU0hHRVRd\",\"qqdl\":\"qqdl:///w==\",\"thunder\":\"thunder://QUH/Wlo=\","
     "\"repairs\":[\"trimmed\"]}\n", ""},
    {"json shows the input and a plain address as typed", {"--json", "-c", "gbk", "\u4E2D\u6587"}, "",
     "{\"input\":\"\u4E2D\u6587\",\"address\":\"\u4E2D\u6587\",\"flashget\":\"flashget://W0ZMQVNIR0VUXdbQzsRbRkxBU0hHRVRd\","
     "\"qqdl\":\"qqdl://1tDOxA==\",\"thunder\":\"thunder://QUHW0M7EWlo=\",\"repairs\":[]}\n", ""},
    {"json reads a short GBK name as GBK", {"--json", "--tolerant", "qqdl://1qc="}, "",
     "{\"input\":\"qqdl://1qc=\",\"address\":\"\u652F\",\"flashget\":\"flashget://W0ZMQVNIR0VUXdanW0ZMQVNIR0VUXQ==\","
     "\"qqdl\":\"qqdl://1qc=\",\"thunder\":\"thunder://QUHWp1pa\",\"repairs\":[]}\n", ""},
    // --scan: links in any text, in order, plain by default.
    {"scan of standard input", {"--scan"}, "a <b>QQDL://YWJj</b>\nthunder://QUFhYmNaWg==/\n", "abc\nabc\n", ""},
    {"scan in a chosen form", {"--scan", "-t", "thunder"}, "x=\"qqdl://YWJj\"", "thunder://QUFhYmNaWg==\n", ""},
    {"scan of binary bytes and NUL bytes", {"--scan"}, "\0\xFF\xFE qqdl://YWJj\0\x80thunder://QUFhYmNaWg==\xFF"s,
     "abc\nabc\n", ""},
    {"scan of invalid UTF-8 around a link", {"--scan"}, "\xC3(qqdl://YWJj\xE2\x82", "abc\n", ""},
    {"a link cut off at the end of the input", {"--scan"}, "see qqdl://YWJjZ", "abc\n", ""},
    {"a scan that finds nothing", {"--scan"}, "thunderbird://x thunder:/x xthunder://QUFh thunder://", "",
     "korvel-cli: no link found\n"},
    {"a scan of nothing", {"--scan"}, "", "", "korvel-cli: no link found\n"},
    {"a GBK page: 下載 before a link", {"--scan"}, "<p>\xCF\xC2\xDD\x64thunder://QUFhYmNaWg==</p>", "abc\n", ""},
    {"a Big5 page: 迅雷 before a link", {"--scan"}, "\xA8\xB3\xB9pqqdl://YWJj", "abc\n", ""},
    {"JSON with escaped slashes", {"--scan", "--json"}, "{\"u\":\"thunder:\\/\\/QUFhYmNaWg==\"}",
     "{\"file\":\"-\",\"line\":1,\"offset\":6,\"input\":\"thunder:\\\\/\\\\/QUFhYmNaWg==\",\"address\":\"abc\","
     "\"flashget\":\"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\",\"qqdl\":\"qqdl://YWJj\",\"thunder\":\"thunder://QUFhYmNaWg==\","
     "\"repairs\":[\"json-escapes\"]}\n", ""},
    {"a link percent-encoded in a query", {"--scan"}, "<a href=\"/go?u=thunder%3A%2F%2FQUFhYmNaWg%3D%3D&amp;r=1\">",
     "abc\n", ""},
    {"a byte-order mark before a scanned link", {"--scan", "--json", "-t", "qqdl"}, "\xEF\xBB\xBFqqdl://YWJj",
     "{\"file\":\"-\",\"line\":1,\"offset\":3,\"input\":\"qqdl://YWJj\",\"address\":\"abc\",\"flashget\":\"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\","
     "\"qqdl\":\"qqdl://YWJj\",\"thunder\":\"thunder://QUFhYmNaWg==\",\"repairs\":[]}\n", ""},
    {"a link split over two lines is read as far as it goes, and said to look cut", {"--scan"},
     "see thunder://QUFodHRwOi8vYS5iL2Mu\nemlwWlo= there", "http://a.b/c.\n",
     "korvel-cli: warning: standard input:1: looks cut: the link ends before its end marker\n"},
    // The exact reader says when its result is no readable address, and
    // whether the tolerant one may do better.
    {"exact: an escaped '=' leaves the markers astray", {"-t", "plain", "thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D"}, "",
     "http://a.b/c.zipZZ%\n",
     "korvel-cli: warning: argument 1: is no readable link as it stands: the form's markers are not at the ends of "
     "what it decodes to; --tolerant may read it\n"},
    {"exact: an added slash leaves the markers astray", {"-t", "plain", "thunder://QUFodHRwOi8vYS5iL2MuemlwWlo=/"}, "",
     "http://a.b/c.zipZZ\n",
     "korvel-cli: warning: argument 1: is no readable link as it stands: the form's markers are not at the ends of "
     "what it decodes to; --tolerant may read it\n"},
    {"exact: a payload of no Base64", {"-t", "plain", "thunder://!!!!"}, "", "\n",
     "korvel-cli: warning: argument 1: is no readable link: it decodes to nothing\n"},
    {"exact: a link cut short", {"-t", "plain", "thunder://QUFodHRwOi8vYS5iL2Mu"}, "", "http://a.b/\n",
     "korvel-cli: warning: argument 1: looks cut: the link ends before its end marker; --tolerant may read it\n"},
    {"exact: control bytes", {"-t", "qqdl", "qqdl://AQI="}, "", "qqdl://AQI=\n",
     "korvel-cli: warning: argument 1: is no readable link: it decodes to control bytes; --tolerant may read it\n"},
    {"exact, JSON: the JSON says what it holds, and no more is said", {"--json", "thunder://!!!!"}, "",
     "{\"input\":\"thunder://!!!!\",\"address\":\"\",\"flashget\":\"flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=\","
     "\"qqdl\":\"qqdl://\",\"thunder\":\"thunder://QUFaWg==\",\"repairs\":[]}\n", ""},
    // Binary input warns a few times, then counts.
    {"a line of binary bytes after another", {"-t", "qqdl"}, [] {
       // Builds nine input lines, each of them the single byte 0xFF, which is no valid UTF-8.
       std::string lines;
       // Needs more than five lines so that the limit on warnings of one kind is reached and the
       // count line appears.
       for (int i = 0; i < 9; ++i) lines += "\xFF\n";
       return lines;
     }(),
     [] {
       // Converts each line unchanged, as the address's one byte, so all nine lines give the same
       // qqdl link.
       std::string out;
       // Repeats the same link nine times, once per input line, with nothing skipped.
       for (int i = 0; i < 9; ++i) out += "qqdl:///w==\n";
       return out;
     }(),
     [] {
       std::string err;
       // Counts lines from 1, as the CLI does in its line warnings.
       for (int line = 1; line <= 5; ++line) {
         err += "korvel-cli: warning: line " + std::to_string(line) +
                ": is not valid UTF-8: read whole as an address's bytes, which its links carry unchanged (" +
                kNotUtf8Hint + ")\n";
       }
       // Accounts for the remaining 9 - 5 = 4 lines in a single closing line that names the kind
       // (not-utf-8).
       return err + "korvel-cli: warning: 4 more warning(s) of this kind (not-utf-8) were not shown\n";
     }()},
    {"json of a scan", {"--scan", "--json"}, "\n x qqdl://YWJj&amp;",
     "{\"file\":\"-\",\"line\":2,\"offset\":4,\"input\":\"qqdl://YWJj\",\"address\":\"abc\",\"flashget\":\"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\","
     "\"qqdl\":\"qqdl://YWJj\",\"thunder\":\"thunder://QUFhYmNaWg==\",\"repairs\":[]}\n", ""},
};

// Runs every row even after one fails, since EXPECT is used and not ASSERT.
TEST(TolerantAndScanTest, Rows) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const ChildResult result = Cli(row.arguments, row.input);
    // Appends How() to a failure message, describing how the child ended, for example on a crash.
    EXPECT_EQ(result.status, 0) << result.How();
    // Compares standard output as exact bytes, so a missing or extra newline is a failure.
    EXPECT_EQ(result.out, row.out);
    // Compares standard error as exact bytes as well, which fixes the order of warnings and their
    // text.
    EXPECT_EQ(result.err, row.err);
  }
}

// The page in tests/fixtures holds links in attributes, text, a script
// string and a JSON blob, GBK and UTF-8 addresses, nested links, links
// JSON-escaped and percent-encoded in a query, links right after GBK and
// Big5 characters, and distractors; its expected results lie beside it.
TEST(TolerantAndScanTest, WebPageFixture) {
  // Reads the page once and feeds the same bytes to both the plain run and the JSON run.
  const std::string page = Fixture("links_page.html");
  // Ends the test here if the page read is empty, rather than comparing a scan of nothing against
  // the stored results.
  ASSERT_FALSE(page.empty());
  // Scans the page with plain output by default.
  const ChildResult text = Cli({"--scan"}, page);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, Fixture("links_page.scan.txt"));
  EXPECT_EQ(text.err,
            "korvel-cli: warning: standard input:20: decodes to 2 byte(s) that GBK cannot write; they are printed "
            "unchanged\n");
  // Scans the same page as JSON lines. Each object carries its own file, line and offset.
  const ChildResult json = Cli({"--scan", "--json"}, page);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, Fixture("links_page.scan.jsonl"));
  // Expects the JSON run to print no warning at all, including the GBK one that the plain run
  // gives.
  EXPECT_EQ(json.err, "");
}

// Scans two readable files, a missing path and the folder itself, given in that order.
TEST(TolerantAndScanTest, FilesInOrderAndAnUnreadableOneNamed) {
  ScratchFolder folder;
  const std::string first = folder.Write("first.html", "<a href='qqdl://YWJj'>");
  const std::string second = folder.Write("second.txt", "thunder://QUFkZWZaWg==");
  const std::string missing = folder.File("missing.html");
  // folder.File("") names the scratch folder itself, which the CLI cannot read as a file.
  const ChildResult result = Cli({"--scan", first, missing, folder.File(""), second});
  // Returns 1 because one argument could not be read, even though links were still found in the
  // others.
  EXPECT_EQ(result.status, 1);
  // Shows that the two readable files are still scanned, in argument order: first.html gives
  // "abc", second.txt gives "def".
  EXPECT_EQ(result.out, "abc\ndef\n");
  // Checks only for this text inside standard error, because the stream also holds the folder's
  // message.
  EXPECT_NE(result.err.find("cannot read '" + missing + "': No such file or directory"), std::string::npos)
      << result.err;
  // Checks only for the system's text for the folder's failure; the rest of that line is not
  // compared.
  EXPECT_NE(result.err.find("Is a directory"), std::string::npos) << result.err;

  // A file that could not be read was not scanned: no "no link found" after it.
  const ChildResult unread = Cli({"--scan", missing});
  // Exits with 1 when the only file given cannot be read.
  EXPECT_EQ(unread.status, 1);
  // Compares the whole of standard error here, which shows that this line is the only one printed.
  EXPECT_EQ(unread.err, "korvel-cli: cannot read '" + missing + "': No such file or directory\n");

  // Scans a named file as JSON, so "file" holds its path and not "-".
  const ChildResult json = Cli({"--scan", "--json", second});
  EXPECT_EQ(json.out.rfind("{\"file\":\"" + second + "\",\"line\":1,\"offset\":0,", 0), 0u) << json.out;
}

// An address that names a file is converted as it is (it may be an
// address), with a hint at how a file's addresses are read.
TEST(TolerantAndScanTest, AnArgumentThatNamesAFileGetsAHint) {
  // Creates a scratch folder that holds the file written below.
  ScratchFolder folder;
  // Writes a real file so that the argument below names something that exists.
  const std::string file = folder.Write("addresses.txt", "abc\n");
  // Passes the file's path first and a plain address second, both converted to the qqdl form.
  const ChildResult result = Cli({"-t", "qqdl", file, "abc"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "qqdl://" + base64::Encode(file) + "\nqqdl://YWJj\n");
  // Warns only for argument 1; the plain "abc" gets no hint.
  EXPECT_EQ(result.err, "korvel-cli: warning: argument 1: names a file; its name was converted as an address (the "
                        "addresses in a file are read with 'korvel-cli < FILE', the links in a page with --scan)\n");
  // Prints no hint for a path that names a folder.
  EXPECT_EQ(Cli({"-t", "qqdl", folder.File("")}).err, "") << "a folder is no file of addresses";
}

// A million Base64 characters after a scheme make one link, read like any
// other: "YWJj" repeated, without markers, gives "abc" repeated.
TEST(TolerantAndScanTest, MillionCharacterLink) {
  std::string input = "<p>thunder://";
  for (int i = 0; i < 250000; ++i) input += "YWJj";
  // "</p>" ends the long link. A second, short link follows it to show that scanning continues
  // afterwards.
  input += "</p>qqdl://YWJj";
  // Scans the whole input, long link and short link, in one run.
  const ChildResult result = Cli({"--scan"}, input);
  // Expects exit status 0 for the long input.
  EXPECT_EQ(result.status, 0);
  // Expects the size to work out as follows: each group of four characters decodes to the three
  // bytes "abc", so 250000 × 3 = 750000 bytes. Then come the newline after that link and "abc\n"
  // from the second link, for 750000 + 1 + 4 bytes.
  ASSERT_EQ(result.out.size(), 750000u + 1 + 4);
  // Checks that the start decodes group by group as "abc" repeated.
  EXPECT_EQ(result.out.substr(0, 6), "abcabc");
  // Checks that the first link ends exactly at byte 750000, followed by the second link's line.
  EXPECT_EQ(result.out.substr(750000), "\nabc\n");
}

}  // namespace
}  // namespace korvel
