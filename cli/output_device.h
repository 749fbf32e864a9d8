// SPDX-License-Identifier: MIT
// Where korvel-cli's results go: a file descriptor.  On POSIX systems the
// bytes go out as they are.  On Windows too, into a file or a pipe (UTF-8,
// the same bytes as elsewhere), unless --ansi asks for the console's code
// page; a console is given the characters themselves (UTF-16, through
// WriteConsoleW), so that Chinese shows whatever the console's code page.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace korvel::cli {

class OutputDevice {
public:
  explicit OutputDevice(int fd);
  ~OutputDevice();
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  // Someone reads along: each result should go out as soon as it is whole.
  [[nodiscard]] bool terminal() const { return terminal_; }

  // --ansi: into a file or a pipe, text in the console's code page (the
  // ANSI code page without a console) instead of UTF-8.  A console is
  // written as before.  Windows only; elsewhere bytes are text already.
  void UseCodePage();

  // Writes all of `bytes`.  False on a failure, with errno set.  A UTF-8
  // character cut at the end of `bytes` is kept for the next call.
  bool Write(std::string_view bytes);

  // Characters that the code page of --ansi has no place for, written as '?'.
  [[nodiscard]] bool replaced_characters() const { return replaced_characters_; }
  [[nodiscard]] unsigned code_page() const { return code_page_; }

private:
  class Transcoder;  // Windows: a console, or --ansi

  int fd_;
  bool terminal_;
  bool replaced_characters_ = false;
  unsigned code_page_ = 0;
  std::unique_ptr<Transcoder> transcoder_;
};

}  // namespace korvel::cli
