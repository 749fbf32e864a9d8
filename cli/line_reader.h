// SPDX-License-Identifier: MIT
// Reads lines of any length from a file descriptor, holding no more than the
// longest line plus a fixed buffer, whether the input is a file or a pipe.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace korvel::cli {

class LineReader {
public:
  explicit LineReader(int fd);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  enum class Status { kLine, kEnd, kError };

  // The fixed buffer, and the most that one read asks for.  A line longer
  // than this is gathered in a block of its own.
  static constexpr std::size_t kBufferSize = std::size_t{256} << 10;

  // Reads the next line: without its LF or CR LF (only a line that an LF
  // ends can end in CR LF; a last line without LF keeps a CR at its end).
  // A UTF-8 byte-order mark at the start of the input is skipped.
  // kError leaves errno set; the lines before the error come first.
  Status Next();

  // The line that Next() read.  Its bytes stay valid, and the caller may
  // change them, until the next call.
  [[nodiscard]] char* data() const { return line_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  // Whether the input began with a UTF-8 byte-order mark: it is UTF-8 then,
  // whatever code page --ansi names.
  [[nodiscard]] bool byte_order_mark() const { return byte_order_mark_; }

private:
  class LongLine;

  // Reads more into the fixed buffer; sets at_end_ at the end or on error.
  void Fill();
  void SkipByteOrderMark();
  // The fixed buffer is full with the start of one line: gathers the whole
  // line in long_line_.
  Status ReadLongLine();
  void SetLine(char* data, std::size_t length, bool ended_by_lf);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;      // the first byte not yet handed out
  std::size_t end_ = 0;        // the end of what was read
  std::size_t scan_from_ = 0;  // bytes before it, from begin_ on, hold no LF
  bool at_end_ = false;
  bool failed_ = false;
  bool at_start_ = true;  // nothing handed out yet
  bool byte_order_mark_ = false;
  std::unique_ptr<LongLine> long_line_;

  char* line_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace korvel::cli
