// Buffered writing to a file descriptor that remembers the first failure.
#pragma once

#include <string>
#include <string_view>

namespace korvel::cli {

class Output {
public:
  explicit Output(int fd) : fd_(fd) {}
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view bytes);
  // Writes what is buffered; false once any write has failed (errno tells).
  bool Flush();
  [[nodiscard]] bool failed() const { return failed_; }

private:
  void WriteAll(std::string_view bytes);

  int fd_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace korvel::cli
