// SPDX-License-Identifier: MIT
// korvel-cli.exe as Windows programs are used: started by CreateProcessW
// with a UTF-16 command line, given files with Chinese names, fed bytes with
// CR LF and Ctrl-Z in them, asked for help with /?, asked for the console's
// code page with --ansi, and left by a reader that goes away.  (The console
// itself is tested by console_test.py, through console_probe.exe.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../support/child_process.h"

namespace korvel {
namespace {

using testing::ChildResult;
using testing::ScratchFolder;

ChildResult Cli(const std::vector<std::string>& arguments, const std::string& input = {}) {
  return testing::RunChildWithInput(KORVEL_CLI_PATH, arguments, input);
}

// Starts korvel-cli with `arguments` and the given standard handles, and
// returns its exit code once it has ended; `started` runs meanwhile.
template <class Started>
DWORD RunWithHandles(const std::wstring& arguments, HANDLE in, HANDLE out, HANDLE err, Started started) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::wstring command = L"korvel-cli " + arguments;
  if (!testing::windows::Start(KORVEL_CLI_PATH, command, startup, process)) {
    ADD_FAILURE() << "korvel-cli did not start";
    return 0;
  }
  started();
  DWORD code = 0;
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Arguments reach the converter as typed, as UTF-8, whatever the ANSI code
// page (1252 under wine here, which has no Chinese: an ANSI main() would see
// '?'), characters beyond the BMP (two UTF-16 units) included.
TEST(WindowsTest, ArgumentsArriveWhole) {
  const struct {
    const char* what;
    std::string argument;
    std::string qqdl_with_utf8;
  } kRows[] = {
      {"Chinese", "\u4E2D\u6587", "qqdl://5Lit5paH\n"},
      {"Chinese in a URL with blanks", "http://\u4F8B\u5B50.cn/a b.zip", "qqdl://aHR0cDovL+S+i+WtkC5jbi9hIGIuemlw\n"},
      {"a character beyond the BMP", "\xF0\xA0\x80\x8B", "qqdl://8KCAiw==\n"},
      {"quotes and backslashes", "a\\\"b\\\\", "qqdl://YVwiYlxc\n"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    const ChildResult result = Cli({"-t", "qqdl", "-c", "utf-8", row.argument});
    EXPECT_EQ(result.status, 0) << result.How();
    EXPECT_EQ(result.out, row.qqdl_with_utf8);
    EXPECT_EQ(result.err, "");
  }
  const ChildResult gbk = Cli({"-t", "qqdl", "\u4E2D\u6587"});
  EXPECT_EQ(gbk.out, "qqdl://1tDOxA==\n");
}

// Windows lets a program be given a surrogate without its pair, which is no
// character: it is read as U+FFFD, with a warning.
TEST(WindowsTest, ALoneSurrogateIsReadAsAReplacementCharacter) {
  ScratchFolder folder;
  const std::string err_path = folder.File("err");
  const std::string out_path = folder.File("out");
  const HANDLE in = testing::windows::OpenInherited(folder.Write("in", ""), false);
  const HANDLE out = testing::windows::OpenInherited(out_path, true);
  const HANDLE err = testing::windows::OpenInherited(err_path, true);
  EXPECT_EQ(RunWithHandles(L"-t qqdl -c utf-8 a\xD800" L"b", in, out, err, [] {}), 0u);
  for (const HANDLE handle : {in, out, err}) CloseHandle(handle);
  EXPECT_EQ(testing::ReadAll(out_path), "qqdl://Ye+/vWI=\n");  // a U+FFFD b
  EXPECT_EQ(testing::ReadAll(err_path),
            "korvel-cli: warning: a UTF-16 surrogate without its pair in the command line was read as U+FFFD\n");
}

TEST(WindowsTest, SlashQuestionMarkShowsTheHelp) {
  const ChildResult help = Cli({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--ansi"), std::string::npos);
  EXPECT_NE(help.out.find("/?"), std::string::npos);
  const ChildResult slash = Cli({"/?"});
  EXPECT_EQ(slash.status, 0);
  EXPECT_EQ(slash.out, help.out);
  EXPECT_EQ(Cli({"-t", "plain", "/?"}).out, help.out);
  // After "--" it is an address like any other.
  const ChildResult address = Cli({"-t", "qqdl", "--", "/?"});
  EXPECT_EQ(address.out, "qqdl://Lz8=\n");
}

// A file whose name is Chinese, written by Windows' own calls.
std::string WriteFileNamed(ScratchFolder& folder, const std::string& name, const std::string& content) {
  const std::string path = folder.File(name);
  const HANDLE file = CreateFileW(testing::windows::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

TEST(WindowsTest, FilesWithChineseNamesOpen) {
  ScratchFolder folder;
  const std::string page = WriteFileNamed(folder, "\u94FE\u63A5\u9875.html", "<a href=\"qqdl://1tDOxA==\">\r\n");
  const ChildResult scan = Cli({"--scan", page});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(scan.out, "\u4E2D\u6587\n");
  const ChildResult json = Cli({"--scan", "--json", page});
  EXPECT_EQ(json.out.rfind("{\"file\":\"" + page + "\",\"line\":1,\"offset\":9,", 0), 0u) << json.out;

  const std::string missing = folder.File("\u4E0D\u5B58\u5728.html");
  const ChildResult unread = Cli({"--scan", missing});
  EXPECT_EQ(unread.status, 1);
  EXPECT_EQ(unread.err, "korvel-cli: cannot read '" + missing + "': No such file or directory\n");

  // An address that names a file gets the same hint as on Linux.
  const ChildResult hint = Cli({"-t", "qqdl", page});
  EXPECT_NE(hint.err.find("argument 1: names a file"), std::string::npos) << hint.err;
  const ChildResult folder_scan = Cli({"--scan", folder.File("")});
  EXPECT_EQ(folder_scan.status, 1);
  EXPECT_NE(folder_scan.err.find("Is a directory"), std::string::npos) << folder_scan.err;
}

// Standard input and output are bytes: CR LF ends a line as LF does, a CR
// or Ctrl-Z inside stays, the output's line ends are LF and scan offsets
// count every byte of the file.
TEST(WindowsTest, StandardInputAndOutputAreBytes) {
  const ChildResult lines = Cli({"-t", "qqdl", "-c", "utf-8"}, "abc\r\n\x1A" "b\r\nc\rd\r\n");
  EXPECT_EQ(lines.status, 0);
  EXPECT_EQ(lines.out, "qqdl://YWJj\nqqdl://GmI=\nqqdl://Yw1k\n");
  const ChildResult scan = Cli({"--scan", "--json"}, "\r\n\r\n\x1A qqdl://YWJj\r\n");
  EXPECT_EQ(scan.out.rfind("{\"file\":\"-\",\"line\":3,\"offset\":6,", 0), 0u) << scan.out;
  EXPECT_EQ(scan.out.find('\r'), std::string::npos);
}

// --ansi into a file: the code page of the console, or without one (as
// here) the ANSI code page, 1252 under wine in the C locale.
TEST(WindowsTest, AnsiWritesTheCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the rows below are for code page 1252";
  const ChildResult latin = Cli({"--ansi", "-t", "plain", "qqdl://Y2Fmw6k="});  // café in UTF-8
  EXPECT_EQ(latin.status, 0);
  EXPECT_EQ(latin.out, "caf\xE9\n");
  EXPECT_EQ(latin.err, "");
  const ChildResult chinese = Cli({"--ansi", "-t", "plain", "qqdl://1tDOxA==", "abc"});
  EXPECT_EQ(chinese.status, 0);
  EXPECT_EQ(chinese.out, "??\nabc\n");
  EXPECT_EQ(chinese.err, "korvel-cli: warning: some characters have no place in code page 1252 and were written as '?'\n");
  const ChildResult utf8 = Cli({"-t", "plain", "qqdl://1tDOxA=="});
  EXPECT_EQ(utf8.out, "\u4E2D\u6587\n") << "without --ansi: UTF-8";
}

// Windows has no SIGPIPE: a write into a pipe whose reader has gone fails,
// and korvel-cli says so and ends with status 1, as on Linux when SIGPIPE
// is ignored.
TEST(WindowsTest, AReaderThatGoesAwayEndsItWithStatusOne) {
  ScratchFolder folder;
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "qqdl://YWJj\n";
  const std::string err_path = folder.File("err");
  for (const std::string mode : {"-t all", "--json", "--tolerant", "--scan"}) {
    SCOPED_TRACE(mode);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherited, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const HANDLE in = testing::windows::OpenInherited(folder.Write("in", lines), false);
    const HANDLE err = testing::windows::OpenInherited(err_path, true);
    const DWORD code = RunWithHandles(testing::windows::Widen(mode), in, write_end, err, [&] {
      CloseHandle(write_end);
      char first[16];
      DWORD got = 0;
      EXPECT_TRUE(ReadFile(read_end, first, sizeof first, &got, nullptr));  // it has started writing
      CloseHandle(read_end);  // and the reader goes away
    });
    CloseHandle(in);
    CloseHandle(err);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(testing::ReadAll(err_path), "korvel-cli: cannot write the output: Broken pipe\n");
  }
}

// Output that cannot be written (here a handle open for reading only) ends
// it with status 1 and a message, like a full disk on Linux.
TEST(WindowsTest, OutputThatCannotBeWrittenEndsWithStatusOne) {
  ScratchFolder folder;
  const std::string out_path = folder.Write("out", "");
  const std::string err_path = folder.File("err");
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE read_only = CreateFileW(testing::windows::Widen(out_path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE in = testing::windows::OpenInherited(folder.Write("in", ""), false);
  const HANDLE err = testing::windows::OpenInherited(err_path, true);
  EXPECT_EQ(RunWithHandles(L"abc", in, read_only, err, [] {}), 1u);
  for (const HANDLE handle : {read_only, in, err}) CloseHandle(handle);
  EXPECT_EQ(testing::ReadAll(err_path), "korvel-cli: cannot write the output: Permission denied\n");
}

}  // namespace
}  // namespace korvel
