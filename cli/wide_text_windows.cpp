// SPDX-License-Identifier: MIT
#include "wide_text_windows.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace korvel::cli::windows {
namespace {

// The Win32 conversion calls take lengths as int, so a longer string throws std::length_error
// instead of being cut short by the cast.
int CheckedSize(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw std::length_error("text too long");
  return static_cast<int>(size);
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  // Empty input returns at once, so the conversion calls never get a length of 0.
  if (utf8.empty()) return {};
  const int size = CheckedSize(utf8.size());
  // A null buffer makes this call only measure the UTF-16 units needed; the second call fills a
  // string of exactly that size.
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide, bool* replaced) {
  if (replaced != nullptr) *replaced = false;
  if (wide.empty()) return {};
  const int size = CheckedSize(wide.size());
  // This strict pass is made only when the caller asks; with WC_ERR_INVALID_CHARS it returns 0 on
  // an unpaired surrogate, which sets `replaced`.
  if (replaced != nullptr &&
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr) == 0) {
    *replaced = true;
  }
  // The lenient measure-then-fill pass writes U+FFFD where the strict pass failed.
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

}  // namespace korvel::cli::windows
