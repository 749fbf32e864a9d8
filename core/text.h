// SPDX-License-Identifier: MIT
// Text and ByteString: the two value types that addresses travel in.
//
// A ByteString is a counted run of bytes; it may hold zero bytes.
// A Text is a byte string in the window's narrow code page (GBK) that ends at
// its first zero byte, so it never holds one.  Lengths count bytes and
// positions are 1-based.  None of the operations below ever fails: counts and
// positions outside a Text give empty or shortened results.  Left, Right and
// Mid count plain bytes and may split a two-byte character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

using Count = std::int64_t;  // signed, so that counts <= 0 are expressible

class ByteString {
public:
  ByteString() = default;
  explicit ByteString(std::string bytes) : bytes_(std::move(bytes)) {}

  [[nodiscard]] Count length() const { return static_cast<Count>(bytes_.size()); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  [[nodiscard]] std::string_view view() const { return bytes_; }
  [[nodiscard]] const std::string& str() const& { return bytes_; }
  [[nodiscard]] std::string&& release() && { return std::move(bytes_); }

  friend bool operator==(const ByteString&, const ByteString&) = default;

private:
  std::string bytes_;
};

class Text {
public:
  Text() = default;
  // Keeps the bytes before the first zero byte, or all of them when there is none.
  explicit Text(std::string_view bytes);
  explicit Text(std::string&& bytes);
  explicit Text(const char* bytes) : Text(std::string_view(bytes)) {}

  [[nodiscard]] Count length() const { return static_cast<Count>(bytes_.size()); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  [[nodiscard]] std::string_view view() const { return bytes_; }
  [[nodiscard]] const std::string& str() const& { return bytes_; }
  [[nodiscard]] std::string&& release() && { return std::move(bytes_); }

  // Two Texts are equal when they hold the same bytes (case-sensitive).
  friend bool operator==(const Text&, const Text&) = default;

private:
  friend struct TextAccess;  // builds Texts from bytes known to hold no zero
  struct NoZeroBytes {};
  Text(std::string&& bytes, NoZeroBytes) : bytes_(std::move(bytes)) {}

  std::string bytes_;
};

// Operations that keep a large part of their argument take it by value: a
// caller that gives its Text up (std::move) has the result made in the same
// storage, so that a link of many megabytes is not copied at every step.

// The first min(n, length) bytes; empty for n <= 0.  Copies only the part.
[[nodiscard]] Text Left(const Text& text, Count n);
// The last min(n, length) bytes; empty for n <= 0.
[[nodiscard]] Text Right(Text text, Count n);
// At most n bytes from position `start` on; empty when start < 1,
// start > length or n <= 0.
[[nodiscard]] Text Mid(Text text, Count start, Count n);

// The bytes of a Text, without a terminating zero.
[[nodiscard]] ByteString BytesOf(Text text);
// The bytes before the first zero byte of `bytes`, or all of them.
[[nodiscard]] Text ToText(ByteString bytes);

// `a` followed by `b`, in the storage of `a`.
[[nodiscard]] Text operator+(Text a, const Text& b);

}  // namespace korvel
