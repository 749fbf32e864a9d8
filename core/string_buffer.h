// Growing a std::string that is about to be overwritten whole, without paying
// for zero-filling it first where the library allows that.
#pragma once

#include <cstddef>
#include <string>

namespace korvel::detail {

inline void ResizeForOverwrite(std::string& s, std::size_t size) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  s.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
#else
  s.resize(size);
#endif
}

}  // namespace korvel::detail
