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
// The decoder calls ProcessPendingEvents() (pending_events.h) at regular
// intervals so that a host's window stays live during a long decode.
#pragma once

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
  [[nodiscard]] virtual Text Encode(const ByteString& data) const;
  // `prefix` followed by Encode(data), built in one buffer.
  [[nodiscard]] Text Encode(const ByteString& data, std::string_view prefix) const;
  [[nodiscard]] virtual ByteString Decode(const Text& text) const;
  // The same for a text that the caller gives up: the result is written
  // into its storage, so a long link needs no second buffer.
  [[nodiscard]] ByteString Decode(Text&& text) const;
};

namespace base64 {

// The same operations on raw bytes.  Encode writes `prefix` before the
// Base64 text.
[[nodiscard]] std::string Encode(std::string_view data, std::string_view prefix = {});
[[nodiscard]] std::string Decode(std::string_view text);
// Decode, writing the result into the storage of `text`.
[[nodiscard]] std::string DecodeInPlace(std::string&& text);

// The decoder written step for step as its rules read: slow, kept as the
// reference that the fast decoder is tested against.  A zero byte inside
// `text` reads as the alphabet's value 0, as a position past the end does.
[[nodiscard]] std::string DecodeReference(std::string_view text);

}  // namespace base64
}  // namespace korvel
