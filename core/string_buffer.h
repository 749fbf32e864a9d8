// SPDX-License-Identifier: MIT
// Growing a std::string that is about to be overwritten, cheaply.
//
// Two costs dominate when a codec call produces tens of megabytes: zero-filling
// the new string, and the page faults of touching fresh memory one 4 KiB page
// at a time.  The first is skipped where the library allows; for the second,
// large buffers ask the kernel for transparent huge pages where it has them.
#pragma once

#if __has_include(<sys/mman.h>)  // not on Windows, which has no such advice
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::detail {

// Buffers at least this large ask for huge pages.
inline constexpr std::size_t kLargeBuffer = std::size_t{8} << 20;

// Advises the pages of a large block, whole: the kernel itself picks the
// huge-page-aligned parts.  (Advising only part of a mapping would split it,
// and a split mapping cannot be grown in place by mremap.)
inline void AdviseHugePages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + kPage - 1) & ~(kPage - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
#endif
}

// Makes room for `capacity` bytes; a large new buffer gets huge pages.
inline void ReserveForLargeData(std::string& s, std::size_t capacity) {
  if (capacity <= s.capacity()) return;
  if (capacity < kLargeBuffer) {
    s.reserve(capacity);
    return;
  }
  // Advise the new block before the old bytes are copied into it.
  std::string larger;
  larger.reserve(capacity);
  AdviseHugePages(larger.data(), larger.capacity());
  larger.append(s);
  s.swap(larger);
}

// Resizes `s` to `size` bytes, of which the first min(old size, size) keep
// their value, and has `write(char* data, std::size_t size)` fill them; it
// returns how many bytes the string then holds (at most `size`).  `write`
// must not throw: it runs where the string is half made.
template <typename Write>
void Overwrite(std::string& s, std::size_t size, Write write) {
  ReserveForLargeData(s, size);
#if defined(__cpp_lib_string_resize_and_overwrite)  // C++23's; the whole project builds at that level
  s.resize_and_overwrite(size, [&write](char* data, std::size_t n) noexcept { return write(data, n); });
#else  // a standard library without it zero-fills first
  s.resize(size);
  s.resize(write(s.data(), size));
#endif
}

}  // namespace korvel::detail
