// SPDX-License-Identifier: MIT
#include "charset.h"

#include <cstdint>
#include <cstring>

#include "gb18030.h"
#include "gbk_tables.h"

namespace korvel::charset {
namespace {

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
  void PutUtf8(char32_t c) {
    if (c < 0x80) {
      Put(static_cast<char>(c));
    } else if (c < 0x800) {
      Put(static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      at_[0] = static_cast<char>(0xE0 | c >> 12);
      at_[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      at_[2] = static_cast<char>(0x80 | (c & 0x3F));
      at_ += 3;
    } else {
      at_[0] = static_cast<char>(0xF0 | c >> 18);
      at_[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      at_[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      at_[3] = static_cast<char>(0x80 | (c & 0x3F));
      at_ += 4;
    }
  }
  // GB18030's code for a character that GBK lacks; false when it has none.
  bool PutGb18030(char32_t c) {
    const std::size_t length = detail::WriteGb18030(c, at_);
    at_ += length;
    return length != 0;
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
    } else if (gbk != 0) {
      writer.Put(static_cast<char>(gbk));
    } else if (!writer.PutGb18030(c)) {  // no code in GB18030 either: kept as it is
      writer.Put(utf8.substr(i, length));
      passed_through += length;
    }
    i += length;
  }
  return writer.Finish();
}

std::string_view Utf8OfGbk(std::string_view gbk, std::string& out, std::size_t& passed_through) {
  if (IsAscii(gbk)) return gbk;
  const auto* s = reinterpret_cast<const std::uint8_t*>(gbk.data());
  const std::size_t size = gbk.size();
  // No byte gives more than three bytes of UTF-8 (the euro sign, 80), nor
  // two more than four.
  Writer writer(out, 3 * size);
  for (std::size_t i = 0; i < size;) {
    const unsigned byte = s[i];
    if (byte < 0x80) {  // a run of ASCII, as most of an address is, copied whole
      std::size_t end = i + 1;
      while (end < size && s[end] < 0x80) ++end;
      writer.Put(gbk.substr(i, end - i));
      i = end;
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
    char32_t beyond_gbk = 0;
    if (pair != 0) {
      writer.PutUtf8(pair);
      i += 2;
    } else if (const std::size_t length = detail::ReadGb18030(s + i, size - i, beyond_gbk); length != 0) {
      writer.PutUtf8(beyond_gbk);
      i += length;
    } else {  // no character: kept as it is
      writer.Put(gbk[i++]);
      ++passed_through;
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

}  // namespace korvel::charset
