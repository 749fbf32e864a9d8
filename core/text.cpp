// SPDX-License-Identifier: MIT
#include "text.h"

#include <algorithm>
#include <cstring>

#include "string_buffer.h"

namespace korvel {
namespace detail {

struct RunAccess {
  static std::size_t Storage(const Run& run) { return run.bytes_.capacity(); }
  // Moves the storage of `from`, its room in front included, into `to`.
  static void Move(Run& from, Run& to) { to = std::move(from); }
  // Keeps [begin + offset, begin + offset + size) of what `run` held.
  static void Cut(Run& run, std::size_t offset, std::size_t size) {
    run.begin_ += offset;
    run.bytes_.resize(run.begin_ + size);
  }
  static void Prepend(Run& run, std::string_view bytes) {
    if (run.begin_ >= bytes.size()) {
      run.begin_ -= bytes.size();
      std::copy(bytes.begin(), bytes.end(), run.bytes_.begin() + static_cast<std::ptrdiff_t>(run.begin_));
      return;
    }
    const std::size_t size = bytes.size() + run.bytes_.size() - run.begin_;
    if (size <= run.bytes_.capacity()) {
      run.bytes_.replace(0, run.begin_, bytes);  // moves the bytes up where they lie
    } else {
      // A new block, with as much room again at the end: what is put before
      // a text is often matched by something after it (a link's markers).
      std::string joined;
      ReserveForLargeData(joined, size + bytes.size());
      joined.append(bytes).append(std::string_view(run.bytes_).substr(run.begin_));
      run.bytes_.swap(joined);
    }
    run.begin_ = 0;
  }
  static void Append(Run& run, std::string_view bytes) {
    ReserveForLargeData(run.bytes_, run.bytes_.size() + bytes.size());
    run.bytes_.append(bytes);
  }
};

}  // namespace detail

namespace {

using detail::RunAccess;

std::string_view UpToFirstZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string CopyOfBytes(std::string_view bytes) {
  std::string copy;
  detail::Overwrite(copy, bytes.size(), [bytes](char* data, std::size_t size) noexcept {
    if (size > 0) std::memcpy(data, bytes.data(), size);
    return size;
  });
  return copy;
}

// Keeps `size` bytes of `text` from `offset` on, where they lie.  A part of
// under half the storage is copied out instead, so that it does not hold on
// to the storage of a much longer text.
Text Cut(Text text, Count offset, Count size) {
  if (size == 0) return Text();
  const auto part = static_cast<std::size_t>(size);
  if (2 * part < RunAccess::Storage(text)) return Text(text.view().substr(static_cast<std::size_t>(offset), part));
  RunAccess::Cut(text, static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  return text;
}

}  // namespace

Text::Text(std::string_view bytes) : Run(CopyOfBytes(UpToFirstZero(bytes))) {}

Text::Text(std::string&& bytes) : Run(std::move(bytes)) {
  if (auto zero = bytes_.find('\0'); zero != std::string::npos) bytes_.resize(zero);
}

Text Left(const Text& text, Count n) {
  return Text(text.view().substr(0, static_cast<std::size_t>(std::clamp<Count>(n, 0, text.length()))));
}

Text Right(Text text, Count n) {
  const Count length = text.length();
  const Count kept = std::clamp<Count>(n, 0, length);
  return Cut(std::move(text), length - kept, kept);
}

Text Mid(Text text, Count start, Count n) {
  const Count length = text.length();
  if (start < 1 || start > length || n <= 0) return Text();
  return Cut(std::move(text), start - 1, std::min(n, length - (start - 1)));
}

ByteString BytesOf(Text text) {
  ByteString bytes;
  RunAccess::Move(text, bytes);
  return bytes;
}

Text ToText(ByteString bytes) {
  const std::size_t zero = bytes.view().find('\0');
  Text text;
  RunAccess::Move(bytes, text);
  if (zero != std::string_view::npos) RunAccess::Cut(text, 0, zero);
  return text;
}

Text operator+(Text a, Text b) {
  if (b.length() > a.length()) {
    RunAccess::Prepend(b, a.view());
    return b;
  }
  RunAccess::Append(a, b.view());
  return a;
}

}  // namespace korvel
