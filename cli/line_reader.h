// Reads lines of any length from a file descriptor.
#pragma once

#include <string>

namespace korvel::cli {

class LineReader {
public:
  explicit LineReader(int fd) : fd_(fd) {}

  enum class Status { kLine, kEnd, kError };

  // Reads the next line into `line`, without its LF or CR LF.  A last line
  // without a line break counts too.  kError leaves errno set.
  Status Next(std::string& line);

private:
  // Reads more input into the buffer; false at the end of input or on error.
  bool Fill();

  int fd_;
  std::string buffer_;
  std::size_t begin_ = 0;    // the first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes from begin_ on known to hold no LF
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace korvel::cli
