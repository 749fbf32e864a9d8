// SPDX-License-Identifier: MIT
#include "output.h"

#include <unistd.h>

#include <cerrno>

namespace korvel::cli {
namespace {

constexpr std::size_t kBufferSize = std::size_t{256} << 10;

}  // namespace

Output::Output(int fd) : fd_(fd), terminal_(isatty(fd) == 1) { buffer_.reserve(kBufferSize + (kBufferSize >> 2)); }

void Output::WriteAll(std::string_view bytes) {
  while (!bytes.empty() && !failed_) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void Output::Commit() {
  if (buffer_.size() >= kBufferSize) Flush();
}

void Output::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.append(bytes);
    return;
  }
  Flush();
  if (bytes.size() > kBufferSize) {  // a long piece goes out directly
    WriteAll(bytes);
  } else {
    buffer_.append(bytes);
  }
}

bool Output::Flush() {
  WriteAll(buffer_);
  buffer_.clear();
  return !failed_;
}

}  // namespace korvel::cli
