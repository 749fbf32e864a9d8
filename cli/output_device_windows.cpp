// SPDX-License-Identifier: MIT
// output_device.h on Windows: a file or a pipe gets the bytes (UTF-8, or
// with --ansi the console's code page); a console gets UTF-16 through
// WriteConsoleW, whatever its code page.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "output_device.h"
#include "system.h"
#include "utf8_boundary.h"

namespace korvel::cli {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// errno for a failed WriteFile or WriteConsoleW, in the words the C library
// has for it.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    // The reader has gone.  Windows says so of its own pipes as
    // ERROR_NO_DATA ("the pipe is being closed"); wine says it of a Unix
    // pipe (`| head`) as ERROR_PIPE_NOT_CONNECTED.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: errno = EPIPE; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_ACCESS_DENIED: errno = EACCES; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    default: errno = EIO; break;
  }
}

bool WriteBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) {
      SetErrnoFromLastError();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

// UTF-8 text converted a block at a time, for a console or a code page.
class OutputDevice::Transcoder {
public:
  // A console: code_page 0.  Else the code page of --ansi.
  Transcoder(HANDLE handle, unsigned code_page) : handle_(handle), code_page_(code_page) {}

  ~Transcoder() {
    if (!pending_.empty()) Put(pending_);  // bytes that no character followed: shown as U+FFFD
  }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      block_.assign(pending_);
      pending_.clear();
      const std::size_t take = std::min(bytes.size(), kBlock);
      block_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      const std::size_t whole = WholeCharactersLength(block_);
      pending_.assign(block_, whole);
      block_.resize(whole);
      if (!Put(block_)) return false;
    }
    return true;
  }

  [[nodiscard]] bool replaced() const { return replaced_; }

private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;
  static constexpr std::size_t kConsoleWrite = 8192;  // UTF-16 units at most in one WriteConsoleW

  bool Put(std::string_view utf8) {
    if (utf8.empty()) return true;
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide_.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide_.data(), length);
    return code_page_ == 0 ? PutOnConsole(wide_) : PutInCodePage(wide_);
  }

  bool PutOnConsole(std::wstring_view wide) {
    while (!wide.empty()) {
      std::size_t size = std::min(wide.size(), kConsoleWrite);
      if (size < wide.size() && IS_HIGH_SURROGATE(wide[size - 1])) --size;  // a pair stays together
      DWORD written = 0;
      if (!WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(size), &written, nullptr) || written == 0) {
        SetErrnoFromLastError();
        return false;
      }
      wide.remove_prefix(std::min<std::size_t>(written, size));
    }
    return true;
  }

  bool PutInCodePage(std::wstring_view wide) {
    // GB18030 has a place for every character, so Windows reports none
    // missing there (and takes no flags for it).
    const bool whole_unicode = code_page_ == 54936;
    const DWORD flags = whole_unicode ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* const report = whole_unicode ? nullptr : &used_default;
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(code_page_, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    narrow_.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(code_page_, flags, wide.data(), size, narrow_.data(), length, nullptr, report);
    replaced_ = replaced_ || used_default;
    return WriteBytes(handle_, narrow_);
  }

  HANDLE handle_;
  unsigned code_page_;
  std::string pending_;  // a character cut at the end of the last block
  std::string block_;
  std::wstring wide_;
  std::string narrow_;
  bool replaced_ = false;
};

OutputDevice::OutputDevice(int fd) : fd_(fd), terminal_(system::IsTerminal(fd)) {
  if (terminal_) transcoder_ = std::make_unique<Transcoder>(HandleOf(fd), 0);
}

OutputDevice::~OutputDevice() = default;

void OutputDevice::UseCodePage() {
  if (terminal_) return;  // a console shows the characters themselves
  code_page_ = system::AnsiCodePage();
  if (code_page_ != CP_UTF8) transcoder_ = std::make_unique<Transcoder>(HandleOf(fd_), code_page_);
}

bool OutputDevice::Write(std::string_view bytes) {
  const bool written = transcoder_ ? transcoder_->Write(bytes) : WriteBytes(HandleOf(fd_), bytes);
  if (transcoder_ && transcoder_->replaced()) replaced_characters_ = true;
  return written;
}

}  // namespace korvel::cli
