#include "charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace korvel::charset {
namespace {

// One iconv descriptor, opened on first use and kept for the thread's life.
class Converter {
public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  [[nodiscard]] bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [in, in + in_left) as it can into `out` and returns
  // the errno that stopped it, or 0 when all of it was converted.
  int Convert(const char*& in, std::size_t& in_left, std::string& out, std::size_t& used) {
    if (!usable()) return EILSEQ;
    while (true) {
      if (out.size() - used < 16) out.resize(out.size() * 2 + 64);
      char* out_at = out.data() + used;
      std::size_t out_left = out.size() - used;
      char* in_at = const_cast<char*>(in);
      const std::size_t result = iconv(cd_, &in_at, &in_left, &out_at, &out_left);
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
      used = out.size() - out_left;
      in = in_at;
      if (error != E2BIG) return error;
    }
  }

private:
  iconv_t cd_;
};

// Length of the valid UTF-8 sequence at `s`, or 0 when there is none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t ValidUtf8SequenceLength(const std::uint8_t* s, std::size_t left) {
  const std::uint8_t b0 = s[0];
  if (b0 < 0x80) return 1;
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || s[1] < low || s[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  }
  return length;
}

// U+E0000 to U+E007F, the language tags: the C library's GBK converter skips
// them without a word, as Unicode allows for text whose language does not
// matter; GB18030 writes them.  Their UTF-8 is F3 A0 80 80 to F3 A0 81 BF.
bool IsTagCharacter(const std::uint8_t* s, std::size_t length) {
  return length == 4 && s[0] == 0xF3 && s[1] == 0xA0 && (s[2] == 0x80 || s[2] == 0x81);
}

// Converts with `primary`; where it stops at a sequence, `fallback` tries that
// one sequence (at most `fallback_span` bytes), and bytes that neither takes
// pass through unchanged.
Converted ConvertWithFallback(std::string_view text, Converter& primary, Converter& fallback,
                              std::size_t fallback_span) {
  Converted result;
  if (IsAscii(text)) {
    result.bytes.assign(text);  // ASCII reads the same in all of these encodings
    return result;
  }
  result.bytes.resize(text.size() + text.size() / 2 + 16);
  std::size_t used = 0;
  const char* in = text.data();
  std::size_t in_left = text.size();
  while (in_left > 0) {
    if (primary.Convert(in, in_left, result.bytes, used) == 0) break;
    std::size_t span = std::min(fallback_span, in_left);
    const char* const before = in;
    std::size_t span_left = span;
    fallback.Convert(in, span_left, result.bytes, used);
    if (in != before) {
      in_left -= static_cast<std::size_t>(in - before);
      continue;
    }
    if (used == result.bytes.size()) result.bytes.resize(result.bytes.size() * 2 + 16);
    result.bytes[used++] = *in++;
    --in_left;
    ++result.passed_through;
  }
  result.bytes.resize(used);
  return result;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time; the compiler turns this into vector code.
  const std::size_t words = bytes.size() / 8;
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i * 8, 8);
    high |= word;
  }
  for (std::size_t i = words * 8; i < bytes.size(); ++i) high |= static_cast<std::uint8_t>(bytes[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = ValidUtf8SequenceLength(s + i, bytes.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

Converted Utf8ToGbk(std::string_view utf8) {
  thread_local Converter to_gbk("GBK", "UTF-8");
  thread_local Converter to_gb18030("GB18030", "UTF-8");
  Converted result;
  // Only valid UTF-8 goes to iconv, so that what it refuses is a character
  // GBK lacks; invalid bytes pass through one by one.  Tag characters go to
  // GB18030 directly, since the GBK converter would drop them.
  std::size_t start = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  auto convert = [&](std::size_t end, Converter& primary) {
    if (end == start) return;
    Converted part = ConvertWithFallback(utf8.substr(start, end - start), primary, to_gb18030, 4);
    result.bytes += part.bytes;
    result.passed_through += part.passed_through;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = ValidUtf8SequenceLength(s + i, utf8.size() - i);
    if (length > 0 && !IsTagCharacter(s + i, length)) {
      i += length;
      continue;
    }
    convert(i, to_gbk);
    start = i;
    if (length > 0) {
      convert(i + length, to_gb18030);
      start = i += length;
      continue;
    }
    result.bytes.push_back(utf8[i]);
    ++result.passed_through;
    start = ++i;
  }
  if (start == 0) return ConvertWithFallback(utf8, to_gbk, to_gb18030, 4);
  convert(utf8.size(), to_gbk);
  return result;
}

Converted GbkToUtf8(std::string_view gbk) {
  thread_local Converter from_gbk("UTF-8", "GBK");
  thread_local Converter from_gb18030("UTF-8", "GB18030");
  return ConvertWithFallback(gbk, from_gbk, from_gb18030, 4);
}

}  // namespace korvel::charset
