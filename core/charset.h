// Turning the user's text into the bytes that go inside a link, and back.
//
// Links carry an address as bytes.  The window and the converter read text as
// UTF-8 and put it into links as GBK, the narrow code page that the link forms
// grew up with; characters that GBK lacks are written in GB18030, its
// superset, so that nothing is lost.  The conversions come from the C
// library's iconv.  Bytes that cannot be converted are never dropped or
// replaced: they pass through unchanged and are counted, so that the caller
// can warn about them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::charset {

struct Converted {
  std::string bytes;
  std::size_t passed_through = 0;  // bytes copied unchanged because they did not convert
};

// UTF-8 to GBK, with GB18030 for characters GBK lacks.  Bytes that are not
// valid UTF-8 pass through unchanged.
[[nodiscard]] Converted Utf8ToGbk(std::string_view utf8);

// GBK (and GB18030's four-byte sequences) to UTF-8.  Bytes that form no
// character pass through unchanged.
[[nodiscard]] Converted GbkToUtf8(std::string_view gbk);

[[nodiscard]] bool IsAscii(std::string_view bytes);
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

}  // namespace korvel::charset
