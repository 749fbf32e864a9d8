// SPDX-License-Identifier: MIT
#include "charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "gbk_tables.h"

namespace korvel::charset {
namespace {

// One iconv descriptor.
class Converter {
public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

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

enum Direction { kToGbk, kToGb18030, kFromGbk, kFromGb18030 };

// The converters, opened on first use and kept for the thread's life.
Converter& Converters(Direction direction) {
  thread_local Converter converters[] = {
      {"GBK", "UTF-8"}, {"GB18030", "UTF-8"}, {"UTF-8", "GBK"}, {"UTF-8", "GB18030"}};
  return converters[direction];
}
Converter& ToGbk() { return Converters(kToGbk); }
Converter& ToGb18030() { return Converters(kToGb18030); }
Converter& FromGbk() { return Converters(kFromGbk); }
Converter& FromGb18030() { return Converters(kFromGb18030); }

// A GB18030 sequence is at most four bytes long, and so is a UTF-8 one.
constexpr std::size_t kFallbackSpan = 4;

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

char32_t CodePoint(const std::uint8_t* s, std::size_t length) {
  switch (length) {
    case 2: return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
    case 3: return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    default: return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
  }
}

// U+E0000 to U+E007F, the language tags: the C library's GBK converter skips
// them without a word, as Unicode allows for text whose language does not
// matter; GB18030 writes them.  Their UTF-8 is F3 A0 80 80 to F3 A0 81 BF.
bool IsTagCharacter(const std::uint8_t* s, std::size_t length) {
  return length == 4 && s[0] == 0xF3 && s[1] == 0xA0 && (s[2] == 0x80 || s[2] == 0x81);
}

// Where GBK stops at `text`: `fallback` converts what it can of the next
// `span` bytes, or the first byte passes through unchanged and is counted.
// Returns the bytes taken.
std::size_t FallBack(std::string_view text, std::size_t span, Converter& fallback, std::string& out,
                     std::size_t& passed_through) {
  const char* in = text.data();
  std::size_t in_left = span;
  fallback.Convert(in, in_left, out);
  if (in != text.data()) return static_cast<std::size_t>(in - text.data());
  out.push_back(text[0]);
  ++passed_through;
  return 1;
}

// How far the text that `primary` converts in one call reaches from `from`,
// as far as `limit`: the run of valid UTF-8 ends at a byte that is not, and
// at a language tag, which goes to GB18030 on its own.
std::size_t RunEnd(const std::uint8_t* s, std::size_t size, std::size_t from, std::size_t limit) {
  limit = std::min(limit, size);
  std::size_t at = from;
  while (at < limit) {
    const std::size_t length = ValidUtf8SequenceLength(s + at, size - at);
    if (length == 0 || IsTagCharacter(s + at, length)) break;
    at += length;
  }
  return std::min(at, limit);
}

// Converts with `primary`; where it stops at a sequence, `fallback` tries that
// one sequence, and bytes that neither takes pass through unchanged.
std::size_t ConvertWithFallback(std::string_view text, Converter& primary, Converter& fallback, std::string& out) {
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

std::size_t Utf8SequenceLength(std::string_view bytes) {
  return ValidUtf8SequenceLength(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.size() - i >= 8 && IsAscii(bytes.substr(i, 8))) {
      i += 8;
      continue;
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = ValidUtf8SequenceLength(s + i, bytes.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace {

// Where a conversion writes: a pointer into `out`, which is sized once, ahead,
// for the most that the whole input can give.
class Writer {
public:
  Writer(std::string& out, std::size_t room) : out_(out) {
    out_.clear();
    out_.resize(room);
    at_ = out_.data();
  }
  void Put(char byte) { *at_++ = byte; }
  void Put(char first, char second) {
    at_[0] = first;
    at_[1] = second;
    at_ += 2;
  }
  void Put(std::string_view bytes) {
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void PutUtf8(char32_t c) {  // c below 0x10000
    if (c < 0x80) {
      Put(static_cast<char>(c));
    } else if (c < 0x800) {
      Put(static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      at_[0] = static_cast<char>(0xE0 | c >> 12);
      at_[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      at_[2] = static_cast<char>(0x80 | (c & 0x3F));
      at_ += 3;
    }
  }
  std::string_view Finish() {
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
    return out_;
  }

private:
  std::string& out_;
  char* at_ = nullptr;
};

}  // namespace

std::string_view GbkOfUtf8(std::string_view utf8, std::string& out, std::size_t& passed_through) {
  if (IsAscii(utf8)) return utf8;  // ASCII reads the same in all of these encodings
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  // No character takes more than twice its UTF-8 length in GBK or GB18030.
  Writer writer(out, 2 * size);
  std::string fallback;  // what the C library's converter writes, a character at a time
  for (std::size_t i = 0; i < size;) {
    if (s[i] < 0x80) {
      writer.Put(utf8[i++]);
      continue;
    }
    const std::size_t length = ValidUtf8SequenceLength(s + i, size - i);
    if (length == 0) {  // not UTF-8: kept as it is
      writer.Put(utf8[i++]);
      ++passed_through;
      continue;
    }
    const char32_t c = CodePoint(s + i, length);
    const unsigned gbk = c < 0x10000 ? detail::kGbkOfCharacter[c] : 0;
    if (gbk >= 0x100) {
      writer.Put(static_cast<char>(gbk >> 8), static_cast<char>(gbk & 0xFF));
      i += length;
    } else if (gbk != 0) {
      writer.Put(static_cast<char>(gbk));
      i += length;
    } else if (IsTagCharacter(s + i, length)) {  // GBK would drop it without a word
      fallback.clear();
      passed_through += ConvertWithFallback(utf8.substr(i, length), ToGb18030(), ToGb18030(), fallback);
      writer.Put(fallback);
      i += length;
    } else {  // GBK lacks it: GB18030 takes what it can of the run from here
      fallback.clear();
      i += FallBack(utf8.substr(i), RunEnd(s, size, i, i + kFallbackSpan) - i, ToGb18030(), fallback,
                    passed_through);
      writer.Put(fallback);
    }
  }
  return writer.Finish();
}

std::string_view Utf8OfGbk(std::string_view gbk, std::string& out, std::size_t& passed_through) {
  if (IsAscii(gbk)) return gbk;
  const auto* s = reinterpret_cast<const std::uint8_t*>(gbk.data());
  const std::size_t size = gbk.size();
  // No byte gives more than three bytes of UTF-8 (the euro sign, 80).
  Writer writer(out, 3 * size);
  std::string fallback;  // what the C library's converter writes, a sequence at a time
  for (std::size_t i = 0; i < size;) {
    const unsigned byte = s[i];
    if (byte < 0x80) {
      writer.Put(gbk[i++]);
      continue;
    }
    if (const char32_t alone = detail::kCharacterOfGbkByte[byte - 0x80]; alone != 0) {
      writer.PutUtf8(alone);
      i += 1;
      continue;
    }
    const unsigned lead = byte - detail::kGbkFirstLead;
    const unsigned trail = i + 1 < size ? s[i + 1] - detail::kGbkFirstTrail : detail::kGbkTrails;
    const char32_t pair = lead < detail::kGbkLeads && trail < detail::kGbkTrails
                              ? detail::kCharacterOfGbkPair[lead * detail::kGbkTrails + trail]
                              : 0;
    if (pair != 0) {
      writer.PutUtf8(pair);
      i += 2;
    } else {  // no GBK character: GB18030's four-byte sequences, or kept as it is
      fallback.clear();
      i += FallBack(gbk.substr(i), std::min(kFallbackSpan, size - i), FromGb18030(), fallback, passed_through);
      writer.Put(fallback);
    }
  }
  return writer.Finish();
}

Converted Utf8ToGbk(std::string_view utf8) {
  Converted result;
  const std::string_view bytes = GbkOfUtf8(utf8, result.bytes, result.passed_through);
  if (bytes.data() != result.bytes.data()) result.bytes.assign(bytes);
  return result;
}

Converted GbkToUtf8(std::string_view gbk) {
  Converted result;
  const std::string_view bytes = Utf8OfGbk(gbk, result.bytes, result.passed_through);
  if (bytes.data() != result.bytes.data()) result.bytes.assign(bytes);
  return result;
}

Converted Utf8ToGbkReference(std::string_view utf8) {
  Converted result;
  // Only valid UTF-8 goes to iconv, so that what it refuses is a character
  // GBK lacks; invalid bytes pass through one by one.  Tag characters go to
  // GB18030 directly, since the GBK converter would drop them.
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::size_t start = 0;
  auto convert_run = [&](std::size_t end, Converter& primary) {
    if (end > start) result.passed_through += ConvertWithFallback(utf8.substr(start, end - start), primary, ToGb18030(), result.bytes);
    start = end;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = ValidUtf8SequenceLength(s + i, utf8.size() - i);
    if (length > 0 && !IsTagCharacter(s + i, length)) {
      i += length;
      continue;
    }
    convert_run(i, ToGbk());
    if (length > 0) {
      convert_run(i += length, ToGb18030());
    } else {
      result.bytes.push_back(utf8[i]);
      ++result.passed_through;
      start = ++i;
    }
  }
  convert_run(utf8.size(), ToGbk());
  return result;
}

Converted GbkToUtf8Reference(std::string_view gbk) {
  Converted result;
  result.passed_through = ConvertWithFallback(gbk, FromGbk(), FromGb18030(), result.bytes);
  return result;
}

}  // namespace korvel::charset
