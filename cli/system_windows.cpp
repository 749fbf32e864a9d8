// SPDX-License-Identifier: MIT
// system.h on Windows: file names in UTF-8 opened as UTF-16 (_wopen), files
// and standard input read as bytes, and a console read and written as
// UTF-16, whatever its code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

std::int64_t RegularFileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(windows::WideFromUtf8(name).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

std::string TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return "the temporary folder";
  return windows::Utf8FromWide(std::wstring_view(folder, length));
}

int OpenTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"kvl", 0, name) == 0) {
    errno = ENOENT;
    return -1;
  }
  // Deleted when its last handle closes, a process that ends included.
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    errno = EACCES;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  return fd;
}

namespace {

// One transfer at byte `at`: the offset in an OVERLAPPED structure places a
// synchronous read or write without moving the file's position.
template <class Transfer>
bool TransferAt(int fd, std::size_t size, std::uint64_t at, Transfer transfer) {
  const HANDLE file = HandleOf(fd);
  for (std::size_t done = 0; done < size;) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at + done);
    place.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(size - done, DWORD{1} << 30));
    DWORD moved = 0;
    if (!transfer(file, done, count, &moved, &place) || moved == 0) return false;
    done += moved;
  }
  return true;
}

}  // namespace

bool WriteAt(int fd, const void* bytes, std::size_t size, std::uint64_t at) {
  return TransferAt(fd, size, at, [bytes](HANDLE file, std::size_t done, DWORD count, DWORD* moved, OVERLAPPED* place) {
    return WriteFile(file, static_cast<const char*>(bytes) + done, count, moved, place) != 0;
  });
}

bool ReadAt(int fd, void* bytes, std::size_t size, std::uint64_t at) {
  return TransferAt(fd, size, at, [bytes](HANDLE file, std::size_t done, DWORD count, DWORD* moved, OVERLAPPED* place) {
    return ReadFile(file, static_cast<char*>(bytes) + done, count, moved, place) != 0;
  });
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

bool IsTerminal(std::FILE* stream) {
  const int fd = _fileno(stream);
  return fd >= 0 && IsTerminal(fd);  // a stream of no file has -1, which _get_osfhandle would refuse loudly
}

unsigned AnsiCodePage() {
  const UINT console = GetConsoleOutputCP();  // 0 without a console
  return console != 0 ? console : GetACP();
}

bool TextFromCodePage(std::string_view bytes, unsigned code_page, std::string& utf8) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const int size = static_cast<int>(bytes.size());
  // Strict: a byte that the code page has no character for leaves the line
  // to be read as bytes, not as a '?' that would change its links.
  const int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length == 0) return bytes.empty();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  utf8 = windows::Utf8FromWide(wide);
  return true;
}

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
