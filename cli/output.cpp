#include "output.h"

#include <unistd.h>

#include <cerrno>

namespace korvel::cli {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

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

void Output::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() > kBufferSize) {  // a long line goes out directly
      WriteAll(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

bool Output::Flush() {
  WriteAll(buffer_);
  buffer_.clear();
  return !failed_;
}

}  // namespace korvel::cli
