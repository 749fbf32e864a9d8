// SPDX-License-Identifier: MIT
// Links written escaped, as they stand in JSON and in other URLs: the "://"
// JSON-escaped (":\/\/", ":\u002F\u002F") or percent-encoded ("%3A%2F%2F"),
// and "\/" or "\u00XX" in the Base64 text.  The scanner (link_scanner.h)
// finds them; the tolerant reader (tolerant_link.h) is given them as links.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tolerant_link.h"

namespace korvel::escaped {

// The "://" at the start of `rest`, in any of its ways and in any case: its
// length, 0 when there is none, or kTooShort when `rest` ends too soon to
// tell.
inline constexpr std::size_t kTooShort = ~std::size_t{0};
[[nodiscard]] std::size_t SeparatorAt(std::string_view rest);

// "\/" or "\u00XX" at the start of `text` (which starts with '\'): the ASCII
// character it stands for, and its length.
[[nodiscard]] std::optional<std::pair<char, std::size_t>> ReadJsonEscape(std::string_view text);

// The link that the scanner found as `found`, written as the tolerant reader
// takes a link: "://" as it is and the JSON escapes decoded (a link
// percent-encoded whole comes decoded whole, unless that would bring out a
// '&' or a '%').  `found` itself
// when nothing was escaped, else the text written into `scratch`; adds the
// repairs made ("percent-encoding", "json-escapes").
[[nodiscard]] std::string_view Unescaped(std::string_view found, std::string& scratch, tolerant::Repairs& repairs);

}  // namespace korvel::escaped
