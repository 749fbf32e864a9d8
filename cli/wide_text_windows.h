// SPDX-License-Identifier: MIT
// UTF-8 and Windows' UTF-16, both ways.  Windows only.
#pragma once

#include <string>
#include <string_view>

namespace korvel::cli::windows {

// UTF-16 of UTF-8 text; bytes that are no UTF-8 become U+FFFD.
[[nodiscard]] std::wstring WideFromUtf8(std::string_view utf8);

// UTF-8 of UTF-16 text; a surrogate without its pair becomes U+FFFD, and
// `replaced` (when given) says whether one did.
[[nodiscard]] std::string Utf8FromWide(std::wstring_view wide, bool* replaced = nullptr);

}  // namespace korvel::cli::windows
