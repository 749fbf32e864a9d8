// SPDX-License-Identifier: MIT
// The charset conversions of charset.h done by the C library's converter
// (iconv) alone, a call per run of text: the reference that the core's tables
// are held to, on machines whose C library converts GBK and GB18030.
//
// Into a link: valid UTF-8 goes to the GBK converter; where it stops at a
// character GBK lacks, the GB18030 converter takes what it can of the next
// few bytes; language tags (U+E0000 to U+E007F), which the GBK converter
// skips without a word, go to GB18030 directly; bytes that neither takes pass
// through unchanged and are counted.  Back out of it: the GBK converter,
// GB18030 where it stops, the same way.
#pragma once

// Windows has no iconv: there KORVEL_HAVE_ICONV is 0 and the comparison is
// left to the Linux builds, which compile the same tables.
#if __has_include(<iconv.h>)
#define KORVEL_HAVE_ICONV 1
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.h"

namespace korvel::testing {

// One iconv descriptor.
class IconvConverter {
public:
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvConverter() {
    if (usable()) iconv_close(cd_);
  }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  [[nodiscard]] bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [in, in + in_left) as it can, appending to `out`, and
  // returns the errno that stopped it, or 0 when all of it was converted.
  int Convert(const char*& in, std::size_t& in_left, std::string& out) {
    if (!usable()) return EILSEQ;
    while (true) {
      const std::size_t used = out.size();
      out.resize(used + in_left * 2 + 16);
      char* out_at = out.data() + used;
      std::size_t out_left = out.size() - used;
      char* in_at = const_cast<char*>(in);
      const std::size_t result = iconv(cd_, &in_at, &in_left, &out_at, &out_left);
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
      out.resize(out.size() - out_left);
      in = in_at;
      if (error != E2BIG) return error;
    }
  }

private:
  iconv_t cd_;
};

namespace iconv_reference {

enum Direction { kToGbk, kToGb18030, kFromGbk, kFromGb18030 };

// The converters, opened on first use and kept for the thread's life.
inline IconvConverter& Converters(Direction direction) {
  thread_local IconvConverter converters[] = {
      {"GBK", "UTF-8"}, {"GB18030", "UTF-8"}, {"UTF-8", "GBK"}, {"UTF-8", "GB18030"}};
  return converters[direction];
}

// A GB18030 sequence is at most four bytes long, and so is a UTF-8 one.
inline constexpr std::size_t kFallbackSpan = 4;

inline bool IsTagCharacter(const std::uint8_t* s, std::size_t length) {
  return length == 4 && s[0] == 0xF3 && s[1] == 0xA0 && (s[2] == 0x80 || s[2] == 0x81);
}

// Where the first converter stops at `text`: `fallback` converts what it can
// of the next `span` bytes, or the first byte passes through unchanged and is
// counted.  Returns the bytes taken.
inline std::size_t FallBack(std::string_view text, std::size_t span, IconvConverter& fallback, std::string& out,
                            std::size_t& passed_through) {
  const char* in = text.data();
  std::size_t in_left = span;
  fallback.Convert(in, in_left, out);
  if (in != text.data()) return static_cast<std::size_t>(in - text.data());
  out.push_back(text[0]);
  ++passed_through;
  return 1;
}

// Converts with `primary`; where it stops at a sequence, `fallback` tries the
// next few bytes, and bytes that neither takes pass through unchanged.
inline std::size_t ConvertWithFallback(std::string_view text, IconvConverter& primary, IconvConverter& fallback,
                                       std::string& out) {
  std::size_t passed_through = 0;
  const char* in = text.data();
  std::size_t in_left = text.size();
  while (in_left > 0) {
    if (primary.Convert(in, in_left, out) == 0) break;
    const std::size_t taken = FallBack(std::string_view(in, in_left), std::min(kFallbackSpan, in_left), fallback,
                                       out, passed_through);
    in += taken;
    in_left -= taken;
  }
  return passed_through;
}

}  // namespace iconv_reference

// Whether this C library converts between UTF-8 and GBK and GB18030 at all
// (cross-built C libraries may come without the modules).
inline bool IconvHasGb18030() {
  using namespace iconv_reference;
  for (const Direction direction : {kToGbk, kToGb18030, kFromGbk, kFromGb18030}) {
    if (!Converters(direction).usable()) return false;
  }
  return true;
}

inline charset::Converted Utf8ToGbkReference(std::string_view utf8) {
  using namespace iconv_reference;
  charset::Converted result;
  // Only valid UTF-8 goes to iconv, so that what it refuses is a character
  // GBK lacks; invalid bytes pass through one by one.
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::size_t start = 0;
  auto convert_run = [&](std::size_t end, IconvConverter& primary) {
    if (end > start) {
      result.passed_through +=
          ConvertWithFallback(utf8.substr(start, end - start), primary, Converters(kToGb18030), result.bytes);
    }
    start = end;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = charset::Utf8SequenceLength(utf8.substr(i));
    if (length > 0 && !IsTagCharacter(s + i, length)) {
      i += length;
      continue;
    }
    convert_run(i, Converters(kToGbk));
    if (length > 0) {
      convert_run(i += length, Converters(kToGb18030));
    } else {
      result.bytes.push_back(utf8[i]);
      ++result.passed_through;
      start = ++i;
    }
  }
  convert_run(utf8.size(), Converters(kToGbk));
  return result;
}

inline charset::Converted GbkToUtf8Reference(std::string_view gbk) {
  using namespace iconv_reference;
  charset::Converted result;
  result.passed_through = ConvertWithFallback(gbk, Converters(kFromGbk), Converters(kFromGb18030), result.bytes);
  return result;
}

}  // namespace korvel::testing

#else
#define KORVEL_HAVE_ICONV 0
#endif
