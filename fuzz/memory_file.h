// SPDX-License-Identifier: MIT
// Files in memory for the converter's fuzz targets: standard input, output
// and messages without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace korvel::fuzz {

// A memory file descriptor, closed when the object goes.
class MemoryFile {
public:
  MemoryFile() : fd_(memfd_create("korvel-fuzz", 0)) {
    if (fd_ < 0) std::abort();
  }
  explicit MemoryFile(std::string_view content) : MemoryFile() {
    WriteAll(fd_, content);
    if (lseek(fd_, 0, SEEK_SET) != 0) std::abort();
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  [[nodiscard]] int fd() const { return fd_; }

  [[nodiscard]] std::string Content() const {
    std::string content;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
      if (got < 0) std::abort();
      if (got == 0) return content;
      content.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

  static void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(fd, bytes.data(), bytes.size());
      if (written <= 0) std::abort();
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

private:
  int fd_;
};

// A stdio stream whose text is collected in memory.
class MemoryStream {
public:
  MemoryStream() : stream_(open_memstream(&data_, &size_)) {
    if (stream_ == nullptr) std::abort();
  }
  ~MemoryStream() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(data_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  [[nodiscard]] std::FILE* stream() const { return stream_; }
  [[nodiscard]] std::string Text() {
    std::fflush(stream_);
    return std::string(data_, size_);
  }

private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

}  // namespace korvel::fuzz
