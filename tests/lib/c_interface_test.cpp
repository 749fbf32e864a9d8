// SPDX-License-Identifier: MIT
// libkorvel's C interface (korvel.h): what it gives equals what korvel-cli
// prints for the same input, byte for byte; its buffers, statuses and
// objects behave as the header says, whatever the caller passes.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../support/child_process.h"
#include "../support/sanitizers.h"
#include "korvel.h"

namespace korvel {
namespace {

using namespace std::string_literals;

// Reads a korvel_result's bytes through the two-call buffer protocol.
template <class Get>
std::string Bytes(Get get) {
  // The first call, with no buffer, asks for the size. KORVEL_OK there means there is nothing to
  // give, and the empty string is returned. Otherwise the status is KORVEL_BUFFER_TOO_SMALL with
  // the size needed, and a second call into a string of exactly that size must fill it wholly.
  std::size_t size = 0;
  const korvel_status first = get(nullptr, 0, &size);
  if (first == KORVEL_OK) return {};
  EXPECT_EQ(first, KORVEL_BUFFER_TOO_SMALL);
  std::string bytes(size, '\0');
  EXPECT_EQ(get(bytes.data(), bytes.size(), &size), KORVEL_OK);
  EXPECT_EQ(size, bytes.size());
  return bytes;
}

// A form's text, got through Bytes.
std::string Text(const korvel_result* result, korvel_form form) {
  return Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_text(result, form, b, c, s); });
}
// The result's JSON line, got through Bytes. It is compared as it stands with korvel-cli's output,
// so it carries its own line end; the scans below count links by newlines.
std::string Json(const korvel_result* result) {
  return Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_json(result, b, c, s); });
}

// Runs korvel-cli with `input` on its standard input and collects what it writes and how it ends.
testing::ChildResult Cli(const std::vector<std::string>& arguments, const std::string& input = {}) {
  return testing::RunChildWithInput(KORVEL_CLI_PATH, arguments, input);
}

// Owns one korvel_reader for a test and frees it when it leaves scope.
class Reader {
public:
  Reader(korvel_charset charset, unsigned flags) { EXPECT_EQ(korvel_reader_new(charset, flags, &reader_), KORVEL_OK); }
  ~Reader() { korvel_reader_free(reader_); }
  // The result refers to its input: the input is kept until the next read.
  const korvel_result* Read(std::string input) {
    // The input is moved into the member before the read, so the bytes the result refers to
    // outlive this call.
    input_ = std::move(input);
    const korvel_result* result = nullptr;
    EXPECT_EQ(korvel_reader_read(reader_, input_.data(), input_.size(), &result), KORVEL_OK);
    return result;
  }

private:
  korvel_reader* reader_ = nullptr;
  std::string input_;
};

// One input, read both ways: `options` are korvel-cli's flags for the same charset and flags the
// library gets.
struct Row {
  const char* name;
  std::string input;
  std::vector<std::string> options;  // korvel-cli's: charset and tolerance
  korvel_charset charset;
  unsigned flags;
};

// The "s" suffix on "ab\0cd" keeps the zero byte, so the library gets all five bytes. korvel-cli,
// whose argument can hold no zero byte, gets only "ab".
const Row kRows[] = {
    {"a plain address", "abc", {}, KORVEL_CHARSET_AUTO, 0},
    {"a Thunder link", "thunder://QUFhYmNaWg==", {}, KORVEL_CHARSET_AUTO, 0},
    {"a FlashGet link read exactly", "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=", {}, KORVEL_CHARSET_AUTO, 0},
    {"a Chinese address, GBK in links", "http://a.b/\xE4\xB8\xAD\xE6\x96\x87.zip", {}, KORVEL_CHARSET_AUTO, 0},
    {"a Chinese address, UTF-8 in links", "http://a.b/\xE4\xB8\xAD.zip", {"-c", "utf-8"}, KORVEL_CHARSET_UTF8, 0},
    {"a character GBK lacks: GB18030", "\xE2\x82\xAC\xF0\x9F\x98\x80", {"-c", "gbk"}, KORVEL_CHARSET_GBK, 0},
    {"a GBK link read back by auto", "qqdl://1tDOxA==", {}, KORVEL_CHARSET_AUTO, 0},
    // korvel-cli reads an address that is no UTF-8 whole, as its bytes.
    {"bytes that are no UTF-8", "a\xFF" "b", {}, KORVEL_CHARSET_AUTO, KORVEL_BYTES},
    {"a zero byte ends the address", "ab\0cd"s, {}, KORVEL_CHARSET_AUTO, 0},
    {"an exact link whose markers are astray", "thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D", {}, KORVEL_CHARSET_AUTO, 0},
    {"a damaged link read tolerantly", " <Thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D/> ", {"--tolerant"},
     KORVEL_CHARSET_AUTO, KORVEL_TOLERANT},
    {"a link in text read tolerantly", "\xE9\x93\xBE\xE6\x8E\xA5: qqdl://YWJj", {"--tolerant"}, KORVEL_CHARSET_AUTO,
     KORVEL_TOLERANT},
    {"a decoded line break", "qqdl://YQpi", {}, KORVEL_CHARSET_AUTO, 0},
    {"nothing", "", {}, KORVEL_CHARSET_AUTO, 0},
};

// Every form, the plain address and the JSON line are korvel-cli's own; so
// are the warnings, notice by notice.
TEST(CInterfaceTest, ReadsAsKorvelCliDoes) {
  // For each row, the library's result is compared with korvel-cli's output: the three link forms,
  // the plain address, the JSON line and the warnings.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Reader reader(row.charset, row.flags);
    const korvel_result* result = reader.Read(row.input);
    ASSERT_NE(result, nullptr);
    // Windows' arguments are UTF-16: bytes that are no UTF-8 cannot be one.
    if (!testing::CanBeAnArgument(row.input.substr(0, row.input.find('\0')))) continue;
    // Puts the row's options before the call's own, then "--" so an input that starts with "-" is
    // not taken as an option. Last comes the input, cut at its first zero byte.
    const auto cli = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), row.options.begin(), row.options.end());
      arguments.push_back("--");
      arguments.push_back(row.input.substr(0, row.input.find('\0')));
      return Cli(arguments);
    };
    // With -t all, korvel-cli prints the FlashGet, QQDL and Thunder links, one line each, in that
    // order.
    const testing::ChildResult all = cli({"-t", "all"});
    EXPECT_EQ(Text(result, KORVEL_FLASHGET) + "\n" + Text(result, KORVEL_QQDL) + "\n" + Text(result, KORVEL_THUNDER) + "\n",
              all.out);
    EXPECT_EQ(Text(result, KORVEL_PLAIN) + "\n", cli({"-t", "plain"}).out);
    EXPECT_EQ(Json(result), cli({"--json"}).out);
    // Which korvel-cli says in a warning of its own, first.
    std::string warnings = (row.flags & KORVEL_BYTES) == 0 ? "" :
        "korvel-cli: warning: argument 1: is not valid UTF-8: read whole as an address's bytes, which its links carry "
        "unchanged (-c says how they are shown)\n";
    // Each notice of the result, in order, becomes one warning line carrying korvel-cli's prefix
    // for argument 1.
    for (std::size_t i = 0; i < korvel_result_notice_count(result); ++i) {
      const int notice = korvel_result_notice(result, i);
      if (std::string(korvel_notice_name(notice)) == "not-gbk" || std::string(korvel_notice_name(notice)) == "line-break") {
        continue;  // korvel-cli says these only where it shows the plain address
      }
      warnings += "korvel-cli: warning: argument 1: " +
                  Bytes([&](char* b, std::size_t c, std::size_t* s) {
                    return korvel_result_notice_message(result, i, b, c, s);
                  }) + "\n";
    }
    // With a zero byte, korvel-cli read a shorter input than the library did, so its warnings are
    // not compared.
    if (row.input.find('\0') == std::string::npos) {
      EXPECT_EQ(warnings, all.err);
    }
  }
}

// Covers the form and check of a result, the repairs of a tolerant read, and the bytes of a read
// in bytes mode.
TEST(CInterfaceTest, FormsRepairsAndChecks) {
  Reader exact(KORVEL_CHARSET_AUTO, 0);
  const korvel_result* plain = exact.Read("abc");
  EXPECT_EQ(korvel_result_form(plain), KORVEL_PLAIN);
  EXPECT_EQ(korvel_result_check(plain), KORVEL_NOT_A_LINK);
  const korvel_result* link = exact.Read("flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=");
  EXPECT_EQ(korvel_result_form(link), KORVEL_FLASHGET);
  EXPECT_EQ(korvel_result_check(link), KORVEL_OK);
  EXPECT_EQ(korvel_result_repairs(link), 0u);
  // Each of these starts like a link but cannot be read: an empty payload, characters outside
  // Base64, a short payload, and a cut-short copy of a link from kRows. The check gives
  // KORVEL_UNREADABLE for each, not an error status.
  for (const char* unreadable : {"thunder://", "thunder://!!!!", "qqdl://AQI=", "thunder://QUFodHRwOi8vYS5iL2Mu"}) {
    SCOPED_TRACE(unreadable);
    EXPECT_EQ(korvel_result_check(exact.Read(unreadable)), KORVEL_UNREADABLE);
  }

  Reader tolerant(KORVEL_CHARSET_AUTO, KORVEL_TOLERANT);
  // An upper-case scheme and a trailing slash are each repaired, and both repairs are set in the
  // result's bit mask.
  const korvel_result* repaired = tolerant.Read("QQDL://YWJj/");
  EXPECT_EQ(Text(repaired, KORVEL_PLAIN), "abc");
  std::vector<std::string> names;
  // Bit i of the mask stands for repair i. Names come out in bit order, so the expected list is in
  // that order too.
  for (int i = 0; i < KORVEL_REPAIR_COUNT; ++i) {
    if ((korvel_result_repairs(repaired) >> i) & 1u) names.emplace_back(korvel_repair_name(i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"scheme-case", "trailing-slash"}));
  // Repair 2 also has a Chinese label, which is checked byte for byte.
  EXPECT_EQ(std::string(korvel_repair_label_zh(2)), "协议名改为小写");

  // Bytes given as bytes go into links unchanged, and read back by the charset.
  Reader bytes(KORVEL_CHARSET_AUTO, KORVEL_BYTES);
  // Two bytes given as bytes: the QQDL link carries them unchanged, the plain text is those bytes
  // read by the auto charset, and address_bytes gives them back as given.
  const korvel_result* gbk = bytes.Read("\xD6\xD0");
  EXPECT_EQ(Text(gbk, KORVEL_QQDL), "qqdl://1tA=");
  EXPECT_EQ(Text(gbk, KORVEL_PLAIN), "\xE4\xB8\xAD");  // 中
  EXPECT_EQ(Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_address_bytes(gbk, b, c, s); }),
            "\xD6\xD0");
}

// All or nothing: a buffer one byte short gets nothing and the size needed.
TEST(CInterfaceTest, BuffersAreAllOrNothing) {
  // The '#' fill shows any byte written. A buffer one short of the Thunder link gets nothing and
  // learns the full size. A buffer of exactly that size is enough, so the text needs no room for a
  // terminating zero.
  Reader reader(KORVEL_CHARSET_AUTO, 0);
  const korvel_result* result = reader.Read("abc");
  const std::string thunder = "thunder://QUFhYmNaWg==";
  std::string buffer(thunder.size() - 1, '#');
  std::size_t size = 0;
  EXPECT_EQ(korvel_result_text(result, KORVEL_THUNDER, buffer.data(), buffer.size(), &size), KORVEL_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, thunder.size());
  EXPECT_EQ(buffer, std::string(thunder.size() - 1, '#'));
  buffer.assign(thunder.size(), '#');
  EXPECT_EQ(korvel_result_text(result, KORVEL_THUNDER, buffer.data(), buffer.size(), &size), KORVEL_OK);
  EXPECT_EQ(buffer, thunder);
  // The JSON line follows the same rule: 10 bytes get nothing, and the size reported is the whole
  // line's.
  std::string json(10, '#');
  EXPECT_EQ(korvel_result_json(result, json.data(), json.size(), &size), KORVEL_BUFFER_TOO_SMALL);
  EXPECT_EQ(json, std::string(10, '#'));
  EXPECT_EQ(size, Json(result).size());
}

// Calls with enumeration values that name no member, made in C
// (enum_values.c): C++ can hold no such value.
extern "C" {
// Each takes a plain int where the header has an enumeration, so a value that names no member can
// reach the library.
korvel_status korvel_test_reader_with_charset(int charset, korvel_reader** reader);
korvel_status korvel_test_text_in_form(const korvel_result* result, int form, size_t* size);
const char* korvel_test_status_message(int status);
int korvel_test_status_is_error(int status);
}

// Refused arguments give KORVEL_INVALID_ARGUMENT, null or -1, never a crash. The first checks
// cover an unknown charset, an unknown flag bit, no place for the reader, no data with a length,
// and no reader.
TEST(CInterfaceTest, BadArgumentsAreStatusesNotCrashes) {
  korvel_reader* reader = nullptr;
  EXPECT_EQ(korvel_test_reader_with_charset(9, &reader), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_reader_new(KORVEL_CHARSET_AUTO, 8, &reader), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_reader_new(KORVEL_CHARSET_AUTO, 0, nullptr), KORVEL_INVALID_ARGUMENT);
  ASSERT_EQ(korvel_reader_new(KORVEL_CHARSET_AUTO, 0, &reader), KORVEL_OK);
  const korvel_result* result = nullptr;
  EXPECT_EQ(korvel_reader_read(reader, nullptr, 3, &result), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_reader_read(nullptr, "abc", 3, &result), KORVEL_INVALID_ARGUMENT);
  ASSERT_EQ(korvel_reader_read(reader, nullptr, 0, &result), KORVEL_OK);  // nothing, read as nothing
  std::size_t size = 1;
  // 9 names no form.
  EXPECT_EQ(korvel_test_text_in_form(result, 9, &size), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_result_text(result, KORVEL_PLAIN, nullptr, 0, nullptr), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_result_text(nullptr, KORVEL_PLAIN, nullptr, 0, &size), KORVEL_INVALID_ARGUMENT);
  // The empty result has no notice 5: its message is refused and its notice number is -1.
  EXPECT_EQ(korvel_result_notice_message(result, 5, nullptr, 0, &size), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_result_notice(result, 5), -1);
  EXPECT_EQ(korvel_repair_name(-1), nullptr);
  // KORVEL_NOTICE_COUNT is one past the last notice, so it has no name.
  EXPECT_EQ(korvel_notice_name(KORVEL_NOTICE_COUNT), nullptr);
  EXPECT_STREQ(korvel_test_status_message(99), "unknown status");
  korvel_form form;
  // Form names match in any case. "all" is korvel-cli's word for every form at once, not the name
  // of one form.
  EXPECT_EQ(korvel_form_named("Thunder", 7, &form), KORVEL_OK);
  EXPECT_EQ(form, KORVEL_THUNDER);
  EXPECT_EQ(korvel_form_named("all", 3, &form), KORVEL_INVALID_ARGUMENT);
  korvel_charset charset;
  // "GB18030" names the GBK charset.
  EXPECT_EQ(korvel_charset_named("GB18030", 7, &charset), KORVEL_OK);
  EXPECT_EQ(charset, KORVEL_CHARSET_GBK);
  korvel_reader_free(reader);
  korvel_reader_free(nullptr);
  korvel_scanner_free(nullptr);
}

class Scanner {
public:
  // Owns one scanner with the auto charset. The default name "-" is what its JSON lines give as
  // the file.
  explicit Scanner(unsigned flags, const std::string& name = "-") {
    EXPECT_EQ(korvel_scanner_new(KORVEL_CHARSET_AUTO, flags, name.data(), name.size(), &scanner_), KORVEL_OK);
  }
  ~Scanner() { korvel_scanner_free(scanner_); }
  korvel_scanner* get() { return scanner_; }

  // The JSON lines of the links ready, and the statuses met.
  std::string Take(std::vector<korvel_status>* statuses = nullptr) {
    std::string lines;
    const korvel_result* found = nullptr;
    for (korvel_status status; (status = korvel_scanner_next(scanner_, &found)) != KORVEL_END;) {
      if (statuses != nullptr) statuses->push_back(status);
      if (status == KORVEL_OK) lines += Json(found);
      if (status != KORVEL_OK && status != KORVEL_TOO_LONG) break;
    }
    return lines;
  }

  // Feeds `input` in pieces of `piece` bytes, taking links as they come.
  std::string Scan(const std::string& input, std::size_t piece) {
    std::string lines;
    for (std::size_t at = 0; at < input.size();) {
      std::size_t taken = 0;
      EXPECT_EQ(korvel_scanner_feed(scanner_, input.data() + at, std::min(piece, input.size() - at), &taken), KORVEL_OK);
      at += taken;
      lines += Take();
    }
    EXPECT_EQ(korvel_scanner_finish(scanner_), KORVEL_OK);
    return lines + Take();
  }

private:
  korvel_scanner* scanner_ = nullptr;
};

// The project's page, fed in pieces of any size or written into the
// scanner's own room, gives korvel-cli --scan --json's lines.
TEST(CInterfaceTest, ScansAsKorvelCliDoes) {
  // korvel-cli --scan --json's output for the fixture page is the measure. It must not be empty,
  // or the comparisons below would prove nothing.
  const std::string page = testing::ReadAll(std::string(KORVEL_FIXTURES_DIR) + "/links_page.html");
  const std::string expected = Cli({"--scan", "--json"}, page).out;
  ASSERT_FALSE(expected.empty());
  // Pieces of 1 and 7 bytes cut links apart; 4096 bytes and the whole page feed larger spans.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, page.size()}) {
    SCOPED_TRACE(piece);
    Scanner scanner(KORVEL_TOLERANT);
    EXPECT_EQ(scanner.Scan(page, piece), expected);
  }
  Scanner scanner(KORVEL_TOLERANT);
  std::size_t room = 0;
  // The scanner's own room: bytes written into it and then counted with korvel_scanner_scanned are
  // scanned as if they had been fed.
  char* space = korvel_scanner_space(scanner.get(), &room);
  ASSERT_GE(room, std::size_t{64} << 10);
  // The copy is bounded by the room before the check below, so a page larger than the room is
  // never written past it.
  std::copy(page.begin(), page.begin() + std::min(room, page.size()), space);
  ASSERT_LE(page.size(), room);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), page.size()), KORVEL_OK);
  EXPECT_EQ(korvel_scanner_finish(scanner.get()), KORVEL_OK);
  EXPECT_EQ(scanner.Take(), expected);
  // A second input after the end starts from offset 0 again.
  EXPECT_EQ(scanner.Scan("x qqdl://YWJj", 100).substr(0, 34), R"({"file":"-","line":1,"offset":2,"i)");
}

// The header's version is the library's, in both spellings.
TEST(CInterfaceTest, TheHeaderAndTheLibraryAgreeOnTheVersion) {
  // The library's number and string must equal the header's macros, and the string must be the
  // three version parts joined by dots.
  EXPECT_EQ(korvel_version_number(), KORVEL_VERSION_NUMBER);
  EXPECT_STREQ(korvel_version(), KORVEL_VERSION_STRING);
  EXPECT_EQ(std::to_string(KORVEL_VERSION_MAJOR) + "." + std::to_string(KORVEL_VERSION_MINOR) + "." +
                std::to_string(KORVEL_VERSION_PATCH),
            KORVEL_VERSION_STRING);
}

// Failures are told from outcomes, whatever the status; each has its words.
TEST(CInterfaceTest, StatusesAreErrorsOrOutcomes) {
  // 1 marks a status that is an error, and 0 one that is an outcome. KORVEL_TOO_LONG and
  // KORVEL_END are outcomes even though they give no link.
  const std::pair<korvel_status, int> table[] = {
      {KORVEL_OK, 0}, {KORVEL_NOT_A_LINK, 0}, {KORVEL_UNREADABLE, 0}, {KORVEL_TOO_LONG, 0}, {KORVEL_END, 0},
      {KORVEL_BUFFER_TOO_SMALL, 1}, {KORVEL_OUT_OF_MEMORY, 1}, {KORVEL_INVALID_ARGUMENT, 1}, {KORVEL_INTERNAL, 1},
  };
  for (const auto& [status, is_error] : table) {
    EXPECT_EQ(korvel_status_is_error(status), is_error) << status;
    // Each known status has words of its own, not the fallback used for unknown values.
    EXPECT_STRNE(korvel_status_message(status), "unknown status") << status;
  }
  // Values that name no status count as errors.
  EXPECT_EQ(korvel_test_status_is_error(99), 1);
  EXPECT_EQ(korvel_test_status_is_error(-1), 1);
}

// A count past the room offered is refused (it would read past the room),
// and so is a count with no room asked for; the room offered stays usable.
TEST(CInterfaceTest, ScannedCountsPastTheRoomAreRefused) {
  // Before any room is asked for, a count is refused. A count past the room is refused too,
  // whether by 1 byte or by 100 MiB. A count within the room is taken once.
  Scanner scanner(KORVEL_TOLERANT);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), 1), KORVEL_INVALID_ARGUMENT);
  std::size_t room = 0;
  char* space = korvel_scanner_space(scanner.get(), &room);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), room + (std::size_t{100} << 20)), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), room + 1), KORVEL_INVALID_ARGUMENT);
  const std::string text = "qqdl://YWJj ";
  std::copy(text.begin(), text.end(), space);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), text.size()), KORVEL_OK);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), 1), KORVEL_INVALID_ARGUMENT);  // that room is used
  // Room offered, then a copy fed or the input finished: the room is gone with it.
  ASSERT_NE(korvel_scanner_space(scanner.get(), &room), nullptr);
  std::size_t taken = 0;
  // A copy fed after the room was offered takes that room away.
  EXPECT_EQ(korvel_scanner_feed(scanner.get(), " ", 1, &taken), KORVEL_OK);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), 1), KORVEL_INVALID_ARGUMENT);
  EXPECT_EQ(korvel_scanner_finish(scanner.get()), KORVEL_OK);
  // The bytes written into the room, and the space fed after them, give the QQDL link, ended by
  // that space.
  const std::string found = scanner.Take();
  EXPECT_NE(found.find(R"("input":"qqdl://YWJj")"), std::string::npos) << found;
  // Room offered and then the input finished: the room is gone as well.
  ASSERT_NE(korvel_scanner_space(scanner.get(), &room), nullptr);
  EXPECT_EQ(korvel_scanner_finish(scanner.get()), KORVEL_OK);
  EXPECT_EQ(korvel_scanner_scanned(scanner.get(), 1), KORVEL_INVALID_ARGUMENT);
}

// Taking many links at once gives what taking them one by one gives.
TEST(CInterfaceTest, TakingManyAtOnceGivesWhatNextGives) {
  // The fixture page, then a Thunder link one byte over 64 MiB, which is reported as too long,
  // then one more link after it.
  const std::string page = testing::ReadAll(std::string(KORVEL_FIXTURES_DIR) + "/links_page.html") +
                           "thunder://" + std::string((std::size_t{64} << 20) + 1, 'A') + " qqdl://YWJj";
  // Feeds the whole page, as much as each feed takes, and runs `take` after every feed and after
  // finish.
  const auto feed_all = [&](korvel_scanner* scanner, auto take) {
    for (std::size_t at = 0; at < page.size();) {
      std::size_t taken = 0;
      EXPECT_EQ(korvel_scanner_feed(scanner, page.data() + at, page.size() - at, &taken), KORVEL_OK);
      at += taken;
      take();
    }
    EXPECT_EQ(korvel_scanner_finish(scanner), KORVEL_OK);
    take();
  };
  // One by one: offset, line, repairs, the texts, too long or not.
  std::vector<std::string> one_by_one;
  Scanner first(KORVEL_TOLERANT);
  feed_all(first.get(), [&] {
    const korvel_result* found = nullptr;
    for (korvel_status status; (status = korvel_scanner_next(first.get(), &found)) != KORVEL_END;) {
      const bool too_long = status == KORVEL_TOO_LONG;
      const std::string second = too_long ? Bytes([&](char* b, std::size_t c, std::size_t* z) {
        return korvel_result_notice_message(found, 0, b, c, z);
      }) : Text(found, KORVEL_PLAIN);
      // One line per result: offset, line, repairs, whether too long, the input, then the plain
      // text or, for a too-long link, its notice message.
      one_by_one.push_back(std::to_string(korvel_result_offset(found)) + " " + std::to_string(korvel_result_line(found)) +
                           " " + std::to_string(korvel_result_repairs(found)) + " " + std::to_string(too_long) + " " +
                           Bytes([&](char* b, std::size_t c, std::size_t* z) { return korvel_result_input(found, b, c, z); }) +
                           " " + second);
    }
  });
  // Many at once, into room for three records and 64 bytes of text at a time.
  std::vector<std::string> at_once;
  Scanner second(KORVEL_TOLERANT);
  // Room for three records of KORVEL_RECORD_WORDS words each, and text room that starts at 64
  // bytes and grows when a take says it is too small.
  uint32_t records[3 * KORVEL_RECORD_WORDS];
  std::string texts(64, '\0');
  bool too_small_seen = false;
  feed_all(second.get(), [&] {
    for (;;) {
      std::size_t count = 0;
      std::size_t size = 0;
      // Fills up to three records and their texts: count says how many records were written, and
      // size how many text bytes.
      korvel_status status = korvel_scanner_take(second.get(), records, KORVEL_RECORD_WORDS, 3, texts.data(), texts.size(), &count, &size);
      if (status == KORVEL_BUFFER_TOO_SMALL) {  // a text longer than the room: more room, and again
        too_small_seen = true;
        texts.resize(size);
        status = korvel_scanner_take(second.get(), records, KORVEL_RECORD_WORDS, 3, texts.data(), texts.size(), &count, &size);
      }
      // Nothing is left to take until the next feed.
      if (status == KORVEL_END) return;
      ASSERT_EQ(status, KORVEL_OK);
      ASSERT_GT(count, 0u);
      std::size_t text = 0;
      // Each record's texts follow one another, each ending in a zero byte: the input, then the
      // plain text or the message. Words 0 and 1 are the offset's low and high halves, word 5 the
      // line, word 2 the repairs and word 4 whether the link was too long, in the order the
      // one-by-one line uses.
      for (std::size_t i = 0; i < count; ++i) {
        const uint32_t* record = records + i * KORVEL_RECORD_WORDS;
        const std::string link(texts.data() + text);
        text += link.size() + 1;
        const std::string address(texts.data() + text);
        text += address.size() + 1;
        at_once.push_back(std::to_string((std::uint64_t{record[1]} << 32) | record[0]) + " " +
                          std::to_string(record[5]) + " " + std::to_string(record[2]) + " " + std::to_string(record[4]) +
                          " " + link + " " + address);
      }
      // The texts of the records taken fill exactly the size reported.
      EXPECT_EQ(text, size);
    }
  });
  EXPECT_GT(one_by_one.size(), 10u);
  EXPECT_EQ(at_once, one_by_one);
  // Some texts need more than 64 bytes, so the retry path must have run.
  EXPECT_TRUE(too_small_seen) << "the longer links need more than 64 bytes of text";
}

// Records as wide as the caller says: a narrower caller gets the words it
// knows, a wider one zeros past them, and no record overlaps the next.
TEST(CInterfaceTest, TakenRecordsAreAsWideAsTheCallerSays) {
  const std::string text = "a\nqqdl://YWJj thunder://QUFhYmNaWg==";
  // Takes both links into records `words` wide, with one sentinel word past them that must stay
  // untouched.
  const auto take = [&](std::size_t words) {
    Scanner scanner(KORVEL_TOLERANT);
    std::size_t taken = 0;
    EXPECT_EQ(korvel_scanner_feed(scanner.get(), text.data(), text.size(), &taken), KORVEL_OK);
    EXPECT_EQ(korvel_scanner_finish(scanner.get()), KORVEL_OK);
    std::vector<uint32_t> records(2 * words + 1, 0xdeadbeef);
    std::string texts(256, '\0');
    std::size_t count = 0;
    std::size_t size = 0;
    EXPECT_EQ(korvel_scanner_take(scanner.get(), records.data(), words, 2, texts.data(), texts.size(), &count, &size),
              KORVEL_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(records.back(), 0xdeadbeef) << "written past the records' room";
    records.pop_back();
    return records;
  };
  const std::vector<uint32_t> known = take(KORVEL_RECORD_WORDS);
  EXPECT_EQ(known[0], 2u);                        // the first link's offset
  EXPECT_EQ(known[5], 2u);                        // and line
  EXPECT_EQ(known[KORVEL_RECORD_WORDS + 0], 14u);  // the second's
  // Records two words wide keep only the offset's halves: 2, 0 and 14, 0.
  EXPECT_EQ(take(2), (std::vector<uint32_t>{2, 0, 14, 0}));
  const std::vector<uint32_t> wide = take(KORVEL_RECORD_WORDS + 2);
  // Each wide record holds the known words first, then zeros in its two extra words.
  for (std::size_t r = 0; r < 2; ++r) {
    const auto at = wide.begin() + static_cast<std::ptrdiff_t>(r * (KORVEL_RECORD_WORDS + 2));
    EXPECT_TRUE(std::equal(at, at + KORVEL_RECORD_WORDS, known.begin() + static_cast<std::ptrdiff_t>(r * KORVEL_RECORD_WORDS)));
    EXPECT_EQ(at[KORVEL_RECORD_WORDS], 0u);
    EXPECT_EQ(at[KORVEL_RECORD_WORDS + 1], 0u);
  }
  Scanner scanner(KORVEL_TOLERANT);
  uint32_t record[KORVEL_RECORD_WORDS];
  char texts[16];
  std::size_t count = 0;
  std::size_t size = 0;
  // Records 0 words wide are refused.
  EXPECT_EQ(korvel_scanner_take(scanner.get(), record, 0, 1, texts, sizeof texts, &count, &size), KORVEL_INVALID_ARGUMENT);
}

// Exact scanning finds only what the exact reader takes; tolerant finds all.
TEST(CInterfaceTest, ExactScanPassesOverEscapedLinks) {
  // An escaped Thunder link, a Thunder link with an upper-case scheme, and a plain QQDL link:
  // exact scanning finds only the last, tolerant scanning all three.
  const std::string text = "a thunder%3A%2F%2FQUFhYmNaWg%3D%3D b Thunder://QUFhYmNaWg== c qqdl://YWJj";
  Scanner exact(0);
  const std::string lines = exact.Scan(text, text.size());
  // The first "input" key is also the last, so exactly one link was found, and it is the QQDL one.
  EXPECT_EQ(lines.find("\"input\":\"qqdl://YWJj\""), lines.rfind("\"input\":"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
  Scanner tolerant(KORVEL_TOLERANT);
  const std::string all = tolerant.Scan(text, text.size());
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);
}

// A link over 64 MiB is reported, as korvel-cli warns of it, and skipped.
TEST(CInterfaceTest, ATooLongLinkIsSkippedWithItsOffset) {
  // "xx " puts the long link at offset 3. Its payload is 10 bytes over 64 MiB, and a QQDL link
  // follows it.
  const std::string long_link = "xx thunder://" + std::string((std::size_t{64} << 20) + 10, 'A') + " qqdl://YWJj";
  Scanner scanner(KORVEL_TOLERANT);
  std::vector<korvel_status> statuses;
  std::string lines;
  for (std::size_t at = 0; at < long_link.size();) {
    std::size_t taken = 0;
    ASSERT_EQ(korvel_scanner_feed(scanner.get(), long_link.data() + at, long_link.size() - at, &taken), KORVEL_OK);
    at += taken;
    const korvel_result* found = nullptr;
    for (korvel_status status; (status = korvel_scanner_next(scanner.get(), &found)) != KORVEL_END;) {
      statuses.push_back(status);
      if (status == KORVEL_TOO_LONG) {
        EXPECT_EQ(korvel_result_offset(found), 3u);
        std::size_t size = 0;
        std::string message(200, '\0');
        ASSERT_EQ(korvel_result_notice_message(found, 0, message.data(), message.size(), &size), KORVEL_OK);
        message.resize(size);
        EXPECT_EQ(message, "the link at byte offset 3 is longer than 64 MiB; it was skipped");
        // It was never read: it has no forms and no JSON line, and says so.
        char buffer[64];
        for (const korvel_form form : {KORVEL_PLAIN, KORVEL_FLASHGET, KORVEL_QQDL, KORVEL_THUNDER}) {
          // size starts at 99, so a 0 afterwards shows the call wrote it.
          size = 99;
          EXPECT_EQ(korvel_result_text(found, form, buffer, sizeof buffer, &size), KORVEL_TOO_LONG) << form;
          EXPECT_EQ(size, 0u);
        }
        size = 99;
        EXPECT_EQ(korvel_result_json(found, buffer, sizeof buffer, &size), KORVEL_TOO_LONG);
        EXPECT_EQ(size, 0u);
      }
    }
  }
  ASSERT_EQ(korvel_scanner_finish(scanner.get()), KORVEL_OK);
  // Take adds the statuses met after finish to those met while feeding.
  lines = scanner.Take(&statuses);
  // The too-long link, then the QQDL link after it, and nothing else.
  EXPECT_EQ(statuses, (std::vector<korvel_status>{KORVEL_TOO_LONG, KORVEL_OK}));
  EXPECT_NE(lines.find("\"input\":\"qqdl://YWJj\""), std::string::npos);
}

// Memory that runs out is a status; the links found before it stay ready.
// In a child process under a cap on its address space.
TEST(CInterfaceTest, RunningOutOfMemoryIsAStatus) {
#if defined(KORVEL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap leaves";
#elif defined(_WIN32)
  GTEST_SKIP() << "Windows has neither fork nor setrlimit to cap the address space of a child";
#elif defined(KORVEL_EMULATED)
  GTEST_SKIP() << "an emulator's own address space is no measure of the program's";
#else
  // The cap is set in a forked child, so the test process keeps its own address space. The child
  // reports a failed step by its exit code, 10 to 16, and exits with 0 when every step went as
  // expected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    korvel_scanner* scanner = nullptr;
    // The scanner is made and the head fed before the cap, so only the long link's growth runs
    // under it.
    if (korvel_scanner_new(KORVEL_CHARSET_AUTO, KORVEL_TOLERANT, nullptr, 0, &scanner) != KORVEL_OK) _exit(10);
    const std::string head = "qqdl://YWJj thunder://";
    std::size_t taken = 0;
    if (korvel_scanner_feed(scanner, head.data(), head.size(), &taken) != KORVEL_OK) _exit(11);
    // 96 MiB, as both the soft and the hard limit.
    const rlimit cap{rlim_t{96} << 20, rlim_t{96} << 20};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(12);
    const std::string piece(std::size_t{256} << 10, 'A');
    korvel_status status = KORVEL_OK;
    // Up to 400 pieces of 256 KiB, 100 MiB in all, continue the Thunder link. Feeding stops at the
    // first status that is not OK.
    for (int i = 0; i < 400 && status == KORVEL_OK; ++i) status = korvel_scanner_feed(scanner, piece.data(), piece.size(), &taken);
    if (status != KORVEL_OUT_OF_MEMORY) _exit(13);
    const korvel_result* found = nullptr;
    // The QQDL link found before memory ran out is still given, at offset 0. After it, both the
    // next call and any further feed say memory ran out.
    if (korvel_scanner_next(scanner, &found) != KORVEL_OK || korvel_result_offset(found) != 0) _exit(14);
    if (korvel_scanner_next(scanner, &found) != KORVEL_OUT_OF_MEMORY) _exit(15);
    if (korvel_scanner_feed(scanner, piece.data(), 1, &taken) != KORVEL_OUT_OF_MEMORY) _exit(16);
    korvel_scanner_free(scanner);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must end by exiting, not by a signal.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace korvel
