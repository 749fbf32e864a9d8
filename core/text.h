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
#include <utility>

namespace korvel {

using Count = std::int64_t;  // signed, so that counts <= 0 are expressible

class BASE64类;

namespace detail {

// The storage of a Text or a ByteString: the bytes of `bytes` from `begin`
// on.  What lies before `begin` is room that a cut at the front (Right, Mid)
// left behind, so that the cut moves no bytes and a short text put in front
// (operator+) can take the room again.
class Run {
public:
  [[nodiscard]] Count length() const { return static_cast<Count>(bytes_.size() - begin_); }
  [[nodiscard]] bool empty() const { return bytes_.size() == begin_; }
  [[nodiscard]] std::string_view view() const { return std::string_view(bytes_).substr(begin_); }
  // The bytes as a string of their own: the room in front, if any, goes.
  [[nodiscard]] std::string&& release() && {
    bytes_.erase(0, begin_);
    begin_ = 0;
    return std::move(bytes_);
  }

protected:
  Run() = default;
  explicit Run(std::string&& bytes) : bytes_(std::move(bytes)) {}
  Run(const Run&) = default;
  Run& operator=(const Run&) = default;
  // What is moved from is left empty.
  Run(Run&& other) noexcept { *this = std::move(other); }
  Run& operator=(Run&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    begin_ = std::exchange(other.begin_, 0);
    other.bytes_.clear();
    return *this;
  }
  ~Run() = default;

  std::string bytes_;
  std::size_t begin_ = 0;
  friend struct RunAccess;  // the operations below, which move storage between the types
  friend class korvel::BASE64类;  // decodes a Text where it lies
};

}  // namespace detail

class ByteString : public detail::Run {
public:
  ByteString() = default;
  explicit ByteString(std::string bytes) : Run(std::move(bytes)) {}

  friend bool operator==(const ByteString& a, const ByteString& b) { return a.view() == b.view(); }
};

class Text : public detail::Run {
public:
  Text() = default;
  // Keeps the bytes before the first zero byte, or all of them when there is none.
  explicit Text(std::string_view bytes);
  explicit Text(std::string&& bytes);
  explicit Text(const char* bytes) : Text(std::string_view(bytes)) {}

  // Two Texts are equal when they hold the same bytes (case-sensitive).
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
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

// `a` followed by `b`, in the storage of the longer of the two: a short text
// put before a long one takes the room that a cut left in front of it.
[[nodiscard]] Text operator+(Text a, Text b);

}  // namespace korvel
