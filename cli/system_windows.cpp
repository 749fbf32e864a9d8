// SPDX-License-Identifier: MIT
// system.h on Windows: file names in UTF-8 opened as UTF-16 (_wopen), files
// and standard input read as bytes, and a console read and written as
// UTF-16, whatever its code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "system.h"
#include "wide_text_windows.h"

namespace korvel::cli::system {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// What someone types at a console, read as UTF-16 a line at a time and
// handed out as UTF-8.  Ctrl-Z at the start of a line ends the input, as it
// does for the console's own programs; elsewhere it is a character typed.
class ConsoleInput {
public:
  std::ptrdiff_t Read(HANDLE console, char* at, std::size_t size) {
    while (taken_ == utf8_.size()) {
      if (ended_) return 0;
      DWORD got = 0;
      if (!ReadConsoleW(console, wide_ + carried_, kWideSize - static_cast<DWORD>(carried_), &got, nullptr)) {
        errno = EIO;
        return -1;
      }
      std::size_t length = carried_ + got;
      carried_ = 0;
      if (length == 0) return 0;
      if (at_line_start_ && wide_[0] == 0x1A) {
        ended_ = true;
        return 0;
      }
      // A character in two UTF-16 units may come in two reads.
      if (IS_HIGH_SURROGATE(wide_[length - 1]) && got > 0) {
        --length;
        carried_ = 1;
      }
      at_line_start_ = wide_[length - 1] == L'\n';
      utf8_ = windows::Utf8FromWide(std::wstring_view(wide_, length));
      taken_ = 0;
      if (carried_ != 0) wide_[0] = wide_[length];
    }
    const std::size_t count = std::min(size, utf8_.size() - taken_);
    std::memcpy(at, utf8_.data() + taken_, count);
    taken_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

private:
  static constexpr DWORD kWideSize = 4096;
  wchar_t wide_[kWideSize];
  std::size_t carried_ = 0;  // a high surrogate kept at wide_[0]
  std::string utf8_;
  std::size_t taken_ = 0;
  bool at_line_start_ = true;
  bool ended_ = false;
};

}  // namespace

int OpenForReading(const std::string& name) {
  const std::wstring wide = windows::WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;  // _wopen says EACCES: the same words as on Linux
    return -1;
  }
  return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void Close(int fd) { _close(fd); }

bool NamesRegularFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(windows::WideFromUtf8(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::ptrdiff_t ReadSome(int fd, char* at, std::size_t size) {
  const HANDLE handle = HandleOf(fd);
  if (IsConsole(handle)) {
    static ConsoleInput console;  // only standard input is ever a console
    return console.Read(handle, at, size);
  }
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;  // _read counts in an unsigned int
  return _read(fd, at, static_cast<unsigned>(std::min(size, kMostAtOnce)));
}

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

char* ReserveAddressSpace(std::size_t) { return nullptr; }

void ReleaseAddressSpace(char*, std::size_t) {}

void WriteMessage(std::FILE* err, std::string_view text) {
  const HANDLE console = err == stderr ? HandleOf(_fileno(stderr)) : INVALID_HANDLE_VALUE;
  if (!IsConsole(console) || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    std::fwrite(text.data(), 1, text.size(), err);
    return;
  }
  // Short messages (all but those naming long files) need no memory: the
  // one for memory that ran out is written this way too.
  wchar_t short_text[2048];
  std::wstring long_text;
  const wchar_t* wide = short_text;
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), short_text, 2048);
  if (length == 0 && !text.empty()) {
    try {
      long_text = windows::WideFromUtf8(text);
    } catch (...) {
      std::fwrite(text.data(), 1, text.size(), err);
      return;
    }
    wide = long_text.data();
    length = static_cast<int>(long_text.size());
  }
  DWORD written = 0;
  WriteConsoleW(console, wide, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace korvel::cli::system
