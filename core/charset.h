// SPDX-License-Identifier: MIT
// Turning the user's text into the bytes that go inside a link, and back.
//
// Links carry an address as bytes.  The window and the converter read text as
// UTF-8 and put it into links as GBK, the narrow code page that the link forms
// grew up with; characters that GBK lacks are written in GB18030, its
// superset, so that nothing is lost.  The conversions are the C library's
// (glibc's iconv), as tables: GBK's read off its converter at build time
// (gbk_tables.h), GB18030's beyond GBK kept in the tree (gb18030.h); no
// conversion calls the converter, so a build without one converts the same.
// Bytes that cannot be converted are never dropped or replaced: they pass
// through unchanged and are counted, so that the caller can warn about them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::charset {

// The GBK bytes of `utf8`, with GB18030 for characters GBK lacks; bytes that
// are not valid UTF-8 pass through unchanged and are added to
// `passed_through`.  ASCII reads the same in both, so ASCII text comes back
// as it is; anything else is converted into `scratch`, whose old content is
// dropped.
[[nodiscard]] std::string_view GbkOfUtf8(std::string_view utf8, std::string& scratch, std::size_t& passed_through);

// The UTF-8 of `gbk` (GBK, and GB18030's four-byte sequences); bytes that
// form no character pass through unchanged and are added to
// `passed_through`.  ASCII comes back as it is, the rest is converted into
// `scratch`.
[[nodiscard]] std::string_view Utf8OfGbk(std::string_view gbk, std::string& scratch, std::size_t& passed_through);

// The same conversions as values.
struct Converted {
  std::string bytes;
  std::size_t passed_through = 0;  // bytes copied unchanged because they did not convert
};
[[nodiscard]] Converted Utf8ToGbk(std::string_view utf8);
[[nodiscard]] Converted GbkToUtf8(std::string_view gbk);

[[nodiscard]] bool IsAscii(std::string_view bytes);
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);
// The length of the valid UTF-8 sequence that `bytes` start with (1 to 4), or
// 0 when they start with none: overlong forms, surrogates and values past
// U+10FFFF are not valid.  `bytes` must not be empty.
[[nodiscard]] std::size_t Utf8SequenceLength(std::string_view bytes);

}  // namespace korvel::charset
