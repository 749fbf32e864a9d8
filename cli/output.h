// SPDX-License-Identifier: MIT
// Buffered writing to a file descriptor that remembers the first failure.
//
// Results are appended to one buffer (buffer()), which goes out once it has
// grown past a fixed size; a long piece goes out directly.  On a terminal
// each result goes out as soon as it is complete (ResultDone), as
// `grep --line-buffered` writes: someone is reading along.
#pragma once

#include <string>
#include <string_view>

#include "output_device.h"
#include "result_writer.h"

namespace korvel::cli {

class Output final : public ResultSink {
public:
  explicit Output(int fd);
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The buffer that results are appended to; call Commit() after appending.
  [[nodiscard]] std::string& buffer() override { return buffer_; }
  // Writes the buffer out once it holds more than the fixed size.
  void Commit() override;
  // Appends `bytes`, or writes them directly when they are long.
  void Write(std::string_view bytes);
  // One result is complete: it goes out now when the output is a terminal.
  void ResultDone() {
    if (device_.terminal()) Flush();
  }
  // Writes what is buffered; false once any write has failed (errno tells).
  bool Flush();
  [[nodiscard]] bool failed() const { return failed_; }
  // Where the bytes go (for --ansi on Windows).
  [[nodiscard]] OutputDevice& device() { return device_; }

private:
  void WriteAll(std::string_view bytes);

  OutputDevice device_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace korvel::cli
