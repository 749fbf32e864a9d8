// SPDX-License-Identifier: MIT
// Base64 codec: the standard encoder and the lenient decoder that reads links.
//
// Encode writes RFC 4648 section 4 Base64: the basic alphabet
// "A-Za-z0-9+/", "=" as pad character, no line breaks.
//
// Decode never fails.  On canonical padded Base64 it returns exactly the
// encoded bytes; on anything else it follows these rules:
//  - Blanks go first: every ASCII space and every GBK full-width space
//    (A1 A1) is dropped.  A byte of 0x80 or above starts a two-byte character
//    that is kept or dropped as a whole; such a byte in the last position is
//    dropped.
//  - Then every CR LF pair at a character boundary is deleted in one
//    left-to-right pass.  A lone CR or LF stays, and a pair that only comes
//    together through a deletion stays (CR CR LF LF gives CR LF).
//  - The cleaned text is read in groups of four characters, aligned at every
//    fourth byte; a group past the end of the text reads value 0 there.
//  - A character outside the alphabet ends its group: its raw code is kept
//    in its slot, and the slots after it keep the values of the previous group
//    (0 in the first).  The group's remaining characters are never read.
//  - Every group appends three bytes built from its four slots.
//  - Only the last group is trimmed: when it ended at character c (1 to 4),
//    5 - c bytes come off the end of the result.  So "YQ==" gives "a",
//    "YQ" gives 61 00 00, and a last group ending at its first character
//    takes the last byte of the group before it too.
//  - Upper and lower case are different characters.
//
// Decoding and encoding call ProcessPendingEvents() (pending_events.h) at
// regular intervals, so that a host's window stays live while a long text is
// converted.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "text.h"

namespace korvel {

// The codec object.  Its operations, in the order of its operation table, are
// destroy, copy, Encode and Decode.  It holds no state, so every object of the
// class behaves alike and nested calls cannot disturb each other.
class BASE64类 {
public:
  BASE64类() = default;
  BASE64类(const BASE64类&) = default;
  BASE64类& operator=(const BASE64类&) = default;
  virtual ~BASE64类() = default;  // destroy: there is nothing to release

  [[nodiscard]] virtual std::unique_ptr<BASE64类> Copy() const;
  // The Base64 text of `data`, after `prefix` (a link's scheme) in the same
  // buffer.
  [[nodiscard]] virtual Text Encode(ByteString data, std::string_view prefix = {}) const;
  // The result is written into the storage of `text`, where the text lies, so
  // a long link given up by its caller (std::move) needs no second buffer.
  [[nodiscard]] virtual ByteString Decode(Text text) const;
};

namespace base64 {

// The same encoder on raw bytes.
[[nodiscard]] std::string Encode(std::string_view data, std::string_view prefix = {});

// Decodes the `size` bytes of text at buffer + text_at into the same storage,
// from buffer + result_at (at most text_at) on, and returns the result's
// size.  The result never needs more room than its text and what lies between
// the two, except for a text of under 9 bytes ("Y" gives three): then the
// buffer needs kInPlaceRoom bytes past the text unless the result starts at
// least as many bytes before it.
inline constexpr std::size_t kInPlaceRoom = 2;
std::size_t DecodeInPlace(char* buffer, std::size_t text_at, std::size_t size, std::size_t result_at);

// Encodes bytes that arrive in pieces, as if they came in one: Append writes
// the Base64 text of every whole 3-byte group so far and keeps the rest for
// the next piece; Finish writes the last group with its padding.
class Encoder {
public:
  void Append(std::string_view data, std::string& out);
  void Finish(std::string& out);

private:
  void WriteGroups(std::string_view groups, std::string& out);

  std::array<char, 3> pending_{};
  std::size_t pending_size_ = 0;
};

}  // namespace base64
}  // namespace korvel
