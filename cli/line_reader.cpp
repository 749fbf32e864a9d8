// SPDX-License-Identifier: MIT
#include "line_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "string_buffer.h"
#include "system.h"

namespace korvel::cli {

using system::ReadSome;

// A line longer than the fixed buffer, gathered in a block of its own.
//
// The block is a stretch of address space reserved once, large enough for
// any line one could want to convert: no memory is used until the line's
// bytes arrive, and a line of hundreds of megabytes is read straight into
// place, on huge pages, without being copied as it grows.  Where the system
// refuses the reservation (a cap on the address space, a 32-bit system,
// Windows, where reserved memory must be committed before use), or
// a line outgrows it, the block is an ordinary one that grows by realloc.
class LineReader::LongLine {
public:
  ~LongLine() {
    if (reserved_) {
      system::ReleaseAddressSpace(data_, capacity_);
    } else {
      std::free(data_);
    }
  }

  [[nodiscard]] char* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  void Clear() { size_ = 0; }
  void Grew(std::size_t bytes) { size_ += bytes; }
  void Shrink(std::size_t size) { size_ = size; }

  // Makes room for `more` bytes past the line.
  void Reserve(std::size_t more) {
    const std::size_t needed = size_ + more;
    if (needed <= capacity_) return;
    if (data_ == nullptr && ReserveAddressSpace() && needed <= capacity_) return;
    const std::size_t capacity = std::max(needed, capacity_ * 2);
    if (reserved_) {  // outgrown: on into an ordinary block
      void* block = std::malloc(capacity);
      if (block == nullptr) throw std::bad_alloc();
      std::memcpy(block, data_, size_);
      system::ReleaseAddressSpace(data_, capacity_);
      reserved_ = false;
      data_ = static_cast<char*>(block);
    } else {
      void* grown = std::realloc(data_, capacity);
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<char*>(grown);
    }
    capacity_ = capacity;
    if (capacity_ >= korvel::detail::kLargeBuffer) korvel::detail::AdviseHugePages(data_, capacity_);
  }

private:
  static constexpr std::size_t kReservation = sizeof(void*) >= 8 ? std::size_t{1} << 36 : 0;  // 64 GiB

  bool ReserveAddressSpace() {
    if (kReservation == 0) return false;
    char* stretch = system::ReserveAddressSpace(kReservation);
    if (stretch == nullptr) return false;
    data_ = stretch;
    capacity_ = kReservation;
    reserved_ = true;
    korvel::detail::AdviseHugePages(data_, capacity_);
    return true;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool reserved_ = false;  // data_ is the reserved stretch, not a block of the C library's
};

LineReader::LineReader(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

LineReader::~LineReader() = default;

void LineReader::Fill() {
  const std::ptrdiff_t got = ReadSome(fd_, buffer_.get() + end_, kBufferSize - end_);
  if (got > 0) {
    end_ += static_cast<std::size_t>(got);
    return;
  }
  failed_ = got < 0;
  at_end_ = true;
}

void LineReader::SetLine(char* data, std::size_t length, bool ended_by_lf) {
  const bool crlf = ended_by_lf && length > 0 && data[length - 1] == '\r';
  line_ = data;
  size_ = crlf ? length - 1 : length;
}

// A UTF-8 byte-order mark, as Windows editors start a file with.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void LineReader::SkipByteOrderMark() {
  // Reads on only while what came could still be the mark: one short line
  // typed at a terminal is handed out at once.
  while (end_ < kByteOrderMark.size() && !at_end_ &&
         kByteOrderMark.starts_with(std::string_view(buffer_.get(), end_))) {
    Fill();
  }
  byte_order_mark_ = std::string_view(buffer_.get(), end_).starts_with(kByteOrderMark);
  if (byte_order_mark_) begin_ = scan_from_ = kByteOrderMark.size();
}

LineReader::Status LineReader::Next() {
  if (at_start_) {
    at_start_ = false;
    SkipByteOrderMark();
  }
  while (true) {
    char* const start = buffer_.get() + begin_;
    if (scan_from_ < end_) {
      const void* lf = std::memchr(buffer_.get() + scan_from_, '\n', end_ - scan_from_);
      if (lf != nullptr) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        SetLine(start, length, true);
        begin_ = scan_from_ = begin_ + length + 1;
        return Status::kLine;
      }
      scan_from_ = end_;
    }
    if (at_end_) {
      if (failed_) return Status::kError;
      if (begin_ == end_) return Status::kEnd;
      SetLine(start, end_ - begin_, false);
      begin_ = end_;
      return Status::kLine;
    }
    // No LF in what is left: keep its bytes at the front and read more.
    if (begin_ > 0) {
      std::memmove(buffer_.get(), start, end_ - begin_);
      end_ -= begin_;
      scan_from_ = end_;
      begin_ = 0;
    }
    if (end_ == kBufferSize) return ReadLongLine();
    Fill();
  }
}

LineReader::Status LineReader::ReadLongLine() {
  if (!long_line_) long_line_ = std::make_unique<LongLine>();
  LongLine& line = *long_line_;
  line.Clear();
  line.Reserve(end_);
  std::memcpy(line.data(), buffer_.get(), end_);
  line.Grew(end_);
  begin_ = end_ = scan_from_ = 0;
  while (true) {
    // One read at a time of at most the fixed buffer's size: what follows
    // the line's LF then fits back into the fixed buffer.
    line.Reserve(kBufferSize);
    char* const fresh = line.data() + line.size();
    const std::ptrdiff_t got = ReadSome(fd_, fresh, kBufferSize);
    if (got <= 0) {
      failed_ = got < 0;
      at_end_ = true;
      if (failed_) return Status::kError;
      SetLine(line.data(), line.size(), false);
      return Status::kLine;
    }
    const void* lf = std::memchr(fresh, '\n', static_cast<std::size_t>(got));
    if (lf == nullptr) {
      line.Grew(static_cast<std::size_t>(got));
      continue;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - line.data());
    const std::size_t rest = static_cast<std::size_t>(fresh + got - static_cast<const char*>(lf)) - 1;
    std::memcpy(buffer_.get(), static_cast<const char*>(lf) + 1, rest);
    end_ = rest;
    line.Shrink(length);
    SetLine(line.data(), length, true);
    return Status::kLine;
  }
}

}  // namespace korvel::cli
