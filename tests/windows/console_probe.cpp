// SPDX-License-Identifier: MIT
// korvel-cli.exe in a console, as someone at a console meets it: this probe
// runs in the console (console_test.py gives it one), sets the console's
// code page as `chcp` does, starts korvel-cli in the same console, and reads
// back what the console shows with ReadConsoleOutputCharacterW: the
// characters, whatever the code page.  It also types at the console
// (WriteConsoleInputW), and has korvel-cli write --ansi into a file, and
// read one back, while the console has a given code page.
//
//   console_probe.exe KORVEL_CLI_EXE SCRATCH_FOLDER
//
// Prints one line per case and "N passed, N failed"; exits 1 on a failure.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Utf8(std::wstring_view wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char byte[4];
  for (const unsigned char c : bytes) {
    std::snprintf(byte, sizeof byte, "%02X ", c);
    hex += byte;
  }
  return hex;
}

class Probe {
public:
  Probe(std::wstring cli, std::wstring scratch) : cli_(std::move(cli)), scratch_(std::move(scratch)) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
    keyboard_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr);
  }

  [[nodiscard]] bool HasConsole() const {
    DWORD mode = 0;
    return GetConsoleMode(screen_, &mode) && GetConsoleMode(keyboard_, &mode);
  }

  // korvel-cli's results and messages on the console, in console code page `code_page`.
  void ShowsCharacters(UINT code_page) {
    const std::string name = "results and messages on a console in code page " + std::to_string(code_page);
    if (!SetConsoleOutputCP(code_page)) return Fail(name, "SetConsoleOutputCP failed");
    ClearScreen();
    const DWORD results = Run(L"-t plain qqdl://1tDOxA== qqdl://Y2Fmw6k=", screen_);
    const DWORD message = Run(L"--scan \u4E0D\u5B58\u5728.html", screen_);
    const std::string shown = Screen();
    const std::string expected =
        "\u4E2D\u6587\ncaf\u00E9\nkorvel-cli: cannot read '\u4E0D\u5B58\u5728.html': No such file or directory\n";
    Check(name, results == 0 && message == 1 && shown == expected,
          "exit " + std::to_string(results) + "/" + std::to_string(message) + ", screen:\n" + shown);
  }

  // The control: the console reads bytes in its code page, so UTF-8 bytes
  // written as bytes (WriteFile) do not show as the characters in code page
  // 437.  Without this the cases above would prove nothing.
  void BytesAreReadInTheCodePage() {
    const std::string name = "the console reads UTF-8 bytes in code page 437 as other characters";
    if (!SetConsoleOutputCP(437)) return Fail(name, "SetConsoleOutputCP failed");
    ClearScreen();
    const std::string utf8 = "\u4E2D\u6587\n";
    DWORD written = 0;
    WriteFile(screen_, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    const std::string shown = Screen();
    Check(name, !shown.empty() && shown != utf8, "screen:\n" + shown);
  }

  // --ansi into a file, the console in code page `code_page`.
  void AnsiWritesTheConsolesCodePage(UINT code_page, const std::string& expected, const std::string& warning) {
    const std::string name = "--ansi into a file, console code page " + std::to_string(code_page);
    if (!SetConsoleOutputCP(code_page)) return Fail(name, "SetConsoleOutputCP failed");
    ClearScreen();
    const std::wstring path = scratch_ + L"\\ansi.txt";
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    const DWORD status = Run(L"--ansi -t plain qqdl://1tDOxA== qqdl://Y2Fmw6k=", file);
    CloseHandle(file);
    std::ifstream written(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << written.rdbuf();
    const std::string shown = Screen();
    Check(name, status == 0 && bytes.str() == expected && shown == warning,
          "exit " + std::to_string(status) + ", bytes " + Hex(bytes.str()) + ", screen:\n" + shown);
  }

  // A file saved as ANSI on a Chinese Windows (console code page 936): the
  // addresses that `--ansi --scan` wrote there are read back by `--ansi` as
  // their links, and as the same text.  小说 in GBK (D0 A1 CB B5) is valid
  // UTF-8 too, which only --ansi reads right; 文件 (CE C4 BC FE) is partly
  // valid UTF-8, and without --ansi is read whole as its bytes, with a
  // warning that names the line and --ansi.
  void AnsiRoundTrips() {
    const std::string name = "--ansi round-trips a GBK file, console code page 936";
    if (!SetConsoleOutputCP(936)) return Fail(name, "SetConsoleOutputCP failed");
    ClearScreen();
    const std::string links = "thunder://QUFodHRwOi8vYS5iL87EvP4uemlwWlo=\nthunder://QUHQocu1LnR4dFpa\n";
    const std::string gbk_names = "http://a.b/\xCE\xC4\xBC\xFE.zip\n\xD0\xA1\xCB\xB5.txt\n";
    Write(L"page.html", "<a href=\"thunder://QUFodHRwOi8vYS5iL87EvP4uemlwWlo=\">\xCE\xC4\xBC\xFE</a>\r\n"
                        "<a href=\"qqdl://0KHLtS50eHQ=\">\xD0\xA1\xCB\xB5</a>\r\n");
    const std::wstring names = L"\u5730\u5740.txt";  // 地址.txt
    const DWORD scanned = RunToFile(L"--ansi --scan page.html", names);
    const DWORD converted = RunToFile(L"--ansi -t thunder", L"links.txt", names);
    const DWORD shown = RunToFile(L"--ansi -t plain", L"plain.txt", names);
    const std::string quiet = Screen();
    const DWORD without = RunToFile(L"-t thunder", L"links-without.txt", names);
    const std::string warned = Screen();
    const std::string read_without = Read(L"links-without.txt");
    Check(name,
          scanned == 0 && converted == 0 && shown == 0 && without == 0 && Read(names) == gbk_names &&
              Read(L"links.txt") == links && Read(L"plain.txt") == gbk_names && quiet.empty() &&
              read_without.starts_with("thunder://QUFodHRwOi8vYS5iL87EvP4uemlwWlo=\n") &&
              Unwrapped(warned) == "korvel-cli: warning: line 1: is not valid UTF-8: read whole as an address's "
                                   "bytes, which its links carry unchanged (--ansi reads lines in the console's "
                                   "code page)",
          "exit " + std::to_string(scanned) + "/" + std::to_string(converted) + "/" + std::to_string(shown) + "/" +
              std::to_string(without) + ", addresses " + Hex(Read(names)) + ", links " + Read(L"links.txt") +
              ", plain " + Hex(Read(L"plain.txt")) + ", without --ansi " + read_without + ", screen:\n" + warned);
  }

  // The rows of the screen as one line: a long message wraps at the
  // console's width.
  static std::string Unwrapped(std::string shown) {
    std::erase(shown, '\n');
    return shown;
  }

  // Standard input from a file or a pipe, messages on the console: no
  // prompt, only the results.
  void NoPromptWithoutAConsoleToTypeAt() {
    const std::string name = "no prompt when the input is a file or a pipe";
    ClearScreen();
    Write(L"in.txt", "qqdl://1tDOxA==\n");
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW((scratch_ + L"\\in.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, &inherited,
                                    OPEN_EXISTING, 0, nullptr);
    const DWORD from_file = Run(L"-t plain", screen_, file);
    CloseHandle(file);
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    CreatePipe(&read_end, &write_end, &inherited, 0);
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(write_end, "qqdl://Y2Fmw6k=\n", 16, &written, nullptr);
    CloseHandle(write_end);
    const DWORD from_pipe = Run(L"-t plain", screen_, read_end);
    CloseHandle(read_end);
    const std::string shown = Screen();
    Check(name, from_file == 0 && from_pipe == 0 && shown == "\u4E2D\u6587\ncaf\u00E9\n",
          "exit " + std::to_string(from_file) + "/" + std::to_string(from_pipe) + ", screen:\n" + shown);
  }

  // Lines typed at the console, ended by Ctrl-Z at the start of a line,
  // after a prompt that says so.
  void ReadsWhatIsTyped() {
    const std::string name = "prompts, and reads Chinese typed at the console, to Ctrl-Z";
    ClearScreen();
    FlushConsoleInputBuffer(keyboard_);
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : std::wstring(L"\u4E2D\u6587\r\u4E2D\r\x1A\r")) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = down;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.uChar.UnicodeChar = c;
        key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : c == 0x1A ? 'Z' : 0;
        key.Event.KeyEvent.dwControlKeyState = c == 0x1A ? LEFT_CTRL_PRESSED : 0;
        keys.push_back(key);
      }
    }
    DWORD written = 0;
    WriteConsoleInputW(keyboard_, keys.data(), static_cast<DWORD>(keys.size()), &written);
    const DWORD status = Run(L"-t qqdl", screen_, keyboard_);
    const std::string shown = Screen();
    // The prompt first; the console echoes what is typed; the links follow
    // each line.
    const bool prompted =
        shown.starts_with("korvel-cli: type addresses or links, one per line; Ctrl-Z then Enter ends\n");
    const bool both = shown.find("qqdl://1tDOxA==\n") != std::string::npos && shown.find("qqdl://1tA=\n") != std::string::npos;
    Check(name, status == 0 && prompted && both, "exit " + std::to_string(status) + ", screen:\n" + shown);
  }

  int Finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 ? 0 : 1;
  }

private:
  // Starts korvel-cli with `arguments` in this console, standard output
  // and error to `out` (error to the console always), and waits for it.
  DWORD Run(const std::wstring& arguments, HANDLE out, HANDLE in = INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in == INVALID_HANDLE_VALUE ? keyboard_ : in;
    startup.hStdOutput = out;
    startup.hStdError = screen_;
    PROCESS_INFORMATION process{};
    std::wstring command = L"korvel-cli " + arguments;
    // Wine refuses a start now and then (ERROR_INTERNAL_ERROR): tried again, twice.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
      started = CreateProcessW(cli_.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, scratch_.c_str(),
                               &startup, &process) != 0;
      if (!started) Sleep(100);
    }
    if (!started) return 0xFFFFFFFF;
    DWORD status = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
  }

  // Runs korvel-cli with standard output into the scratch file `out`
  // (made anew), standard input from the scratch file `in` (or the
  // keyboard) and messages on the console.
  DWORD RunToFile(const std::wstring& arguments, const std::wstring& out, const std::wstring& in = {}) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE output = CreateFileW((scratch_ + L"\\" + out).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                      CREATE_ALWAYS, 0, nullptr);
    const HANDLE input = in.empty() ? INVALID_HANDLE_VALUE
                                    : CreateFileW((scratch_ + L"\\" + in).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  &inherited, OPEN_EXISTING, 0, nullptr);
    const DWORD status = Run(arguments, output, input);
    CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    return status;
  }

  void Write(const std::wstring& name, const std::string& bytes) {
    const HANDLE file = CreateFileW((scratch_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  std::string Read(const std::wstring& name) {
    std::ifstream file((scratch_ + L"\\" + name).c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  void ClearScreen() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen_, L' ', cells, COORD{0, 0}, &written);
    SetConsoleCursorPosition(screen_, COORD{0, 0});
  }

  // The rows above the cursor, as UTF-8 lines without their trailing blanks.
  std::string Screen() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    std::string shown;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(screen_, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
      std::wstring_view line(row.data(), read);
      while (!line.empty() && line.back() == L' ') line.remove_suffix(1);
      shown += Utf8(line) + "\n";
    }
    return shown;
  }

  void Check(const std::string& name, bool passed, const std::string& detail) {
    if (passed) {
      ++passed_;
      std::printf("ok: %s\n", name.c_str());
    } else {
      Fail(name, detail);
    }
  }

  void Fail(const std::string& name, const std::string& detail) {
    ++failed_;
    std::printf("FAILED: %s: %s\n", name.c_str(), detail.c_str());
  }

  std::wstring cli_;
  std::wstring scratch_;
  HANDLE screen_;
  HANDLE keyboard_;
  int passed_ = 0;
  int failed_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: console_probe KORVEL_CLI_EXE SCRATCH_FOLDER\n", stderr);
    return 2;
  }
  Probe probe(argv[1], argv[2]);
  if (!probe.HasConsole()) {
    std::fputs("console_probe: no console (run it with a console, as console_test.py does)\n", stderr);
    return 2;
  }
  probe.BytesAreReadInTheCodePage();
  for (const UINT code_page : {437u, 936u, 65001u}) probe.ShowsCharacters(code_page);
  probe.AnsiWritesTheConsolesCodePage(936, "\xD6\xD0\xCE\xC4\ncaf\xA8\xA6\n", "");  // GBK's é is A8 A6
  probe.AnsiWritesTheConsolesCodePage(
      437, "??\ncaf\x82\n",
      "korvel-cli: warning: some characters have no place in code page 437 and were written as '?'\n");
  probe.AnsiWritesTheConsolesCodePage(65001, "\u4E2D\u6587\ncaf\u00E9\n", "");
  probe.AnsiRoundTrips();
  probe.NoPromptWithoutAConsoleToTypeAt();
  probe.ReadsWhatIsTyped();
  return probe.Finish();
}
