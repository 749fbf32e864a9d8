// SPDX-License-Identifier: MIT
#include "output.h"

namespace korvel::cli {
namespace {

constexpr std::size_t kBufferSize = std::size_t{256} << 10;

}  // namespace

// Reserves a quarter more than the flush size, room for a result appended through buffer() before
// Commit finds the size past the limit.
Output::Output(int fd) : device_(fd) { buffer_.reserve(kBufferSize + (kBufferSize >> 2)); }

void Output::WriteAll(std::string_view bytes) {
  if (!failed_ && !bytes.empty()) failed_ = !device_.Write(bytes);
}

void Output::Commit() {
  // Flushes once the buffer has reached the fixed size.
  if (buffer_.size() >= kBufferSize) Flush();
}

void Output::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.append(bytes);
    return;
  }
  Flush();
  // After Flush the buffer is empty, so a piece no longer than the fixed size fits; a longer one
  // is written without being copied.
  if (bytes.size() > kBufferSize) {  // a long piece goes out directly
    WriteAll(bytes);
  } else {
    buffer_.append(bytes);
  }
}

bool Output::Flush() {
  WriteAll(buffer_);
  // Cleared even after a failure: WriteAll writes nothing more once failed_ is set, and the buffer
  // does not keep growing.
  buffer_.clear();
  return !failed_;
}

}  // namespace korvel::cli
