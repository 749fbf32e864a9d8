// SPDX-License-Identifier: MIT
// Checks that a text is one JSON value (RFC 8259) in valid UTF-8, for the
// fuzz targets that hold korvel-cli's --json output to that.
#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

namespace korvel::fuzz {

// A recursive-descent checker: one object walks text_ once with the cursor at_. Each parse method
// starts at at_, leaves it just past what it accepted, and returns false at the first byte outside
// the grammar.
class JsonCheck {
public:
  // True when `text` is exactly one JSON value, in valid UTF-8.
  static bool IsJson(std::string_view text) {
    JsonCheck check(text);
    // Value skips leading blanks itself, and SkipBlanks here returns the cursor after trailing
    // blanks, so anything left over, such as a second value, fails the check.
    return check.Value(0) && check.SkipBlanks() == text.size();
  }

private:
  explicit JsonCheck(std::string_view text) : text_(text) {}

  // Value refuses depth past 64, which bounds the recursion on input such as thousands of '[' in a
  // row.
  static constexpr int kDeepest = 64;

  std::size_t SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
    return at_;
  }
  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // No blanks are skipped here because Value already skipped them; a cut word such as "tru" at
    // the end fails because substr comes back shorter.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(int depth) {
    if (depth > kDeepest) return false;
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return Object(depth);
      case '[': return Array(depth);
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      // Any other byte goes to Number, which rejects whatever cannot start a number.
      default: return Number();
    }
  }

  bool Object(int depth) {
    ++at_;
    // Take skips blanks first, so "{ }" is an empty object.
    if (Take('}')) return true;
    do {
      SkipBlanks();
      // String does not skip blanks, so they are skipped before the key. After a comma another
      // member is required, so "{\"a\":1,}" fails when String meets '}'.
      if (!String() || !Take(':') || !Value(depth + 1)) return false;
    } while (Take(','));
    return Take('}');
  }

  bool Array(int depth) {
    ++at_;
    if (Take(']')) return true;
    do {
      if (!Value(depth + 1)) return false;
    } while (Take(','));
    return Take(']');
  }

  bool Number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    // A leading zero stands alone: for "012", Number accepts "0" and returns, and the caller then
    // fails on "12".
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    // The comma expression steps past '.' and then demands at least one digit, so "1." fails.
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    return at_ > start;
  }

  bool String() {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Control bytes below 0x20 must be escaped; a raw tab inside a string fails.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++at_ >= text_.size()) return false;
        const char e = text_[at_++];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i, ++at_) {
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
        continue;
      }
      if (!Utf8Character()) return false;
    }
    // Reached only when the text ends before the closing quote.
    return false;
  }

  // One UTF-8 character at at_: no overlong forms, surrogates or values
  // past U+10FFFF.
  bool Utf8Character() {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    const unsigned lead = byte(at_);
    if (lead < 0x80) {
      ++at_;
      return true;
    }
    std::size_t length = 0;
    // low and high bound the second byte. After E0 it must be A0 to BF, which excludes overlong
    // forms. After ED it is capped at 9F, which excludes surrogates. F0 needs at least 90, and F4
    // is capped at 8F, which keeps values at or below U+10FFFF.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so byte() never reads past the end. The loop then checks the
    // third and fourth bytes.
    if (at_ + length > text_.size() || byte(at_ + 1) < low || byte(at_ + 1) > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(at_ + i) < 0x80 || byte(at_ + i) > 0xBF) return false;
    }
    at_ += length;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// True when every line of `output` (each ended by LF) is one JSON object.
inline bool AllLinesAreJsonObjects(std::string_view output, std::size_t* lines = nullptr) {
  std::size_t count = 0;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    // A last line without its LF fails, so output must end with a line feed.
    if (end == std::string_view::npos) return false;
    const std::string_view line = output.substr(0, end);
    if (line.empty() || line.front() != '{' || !JsonCheck::IsJson(line)) return false;
    output.remove_prefix(end + 1);
    ++count;
  }
  // *lines is set only when every line passed.
  if (lines != nullptr) *lines = count;
  return true;
}

}  // namespace korvel::fuzz
