// Growing a std::string that is about to be overwritten whole, cheaply.
//
// Two costs dominate when a codec call produces tens of megabytes: zero-filling
// the new string, and the page faults of touching fresh memory one 4 KiB page
// at a time.  The first is skipped where the library allows; for the second,
// large buffers ask the kernel for transparent huge pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::detail {

inline void AdviseHugePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
}

// Makes room for `capacity` bytes; a large new buffer gets huge pages.
inline void ReserveForLargeData(std::string& s, std::size_t capacity) {
  if (capacity <= s.capacity()) return;
  if (capacity < (std::size_t{8} << 20)) {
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

// Resizes `s` to `size` bytes whose content the caller then writes.
inline void ResizeForOverwrite(std::string& s, std::size_t size) {
  ReserveForLargeData(s, size);
#if defined(__cpp_lib_string_resize_and_overwrite)
  s.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
#else
  s.resize(size);
#endif
}

}  // namespace korvel::detail
