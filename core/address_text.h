// SPDX-License-Identifier: MIT
// How an address typed as text becomes the bytes inside a link, and how the
// bytes decoded from a link are shown as text again, under the charset that
// the user chose.
//
// Text comes in and goes out as UTF-8 (a terminal's, a window's, a
// program's strings).  Links carry bytes: GBK by default, the narrow code
// page the link forms grew up with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

enum class Charset : std::uint8_t {
  kAuto,  // writes like kGbk; shows a decoded address in the reading a person would pick (auto_charset.h)
  kGbk,   // text becomes GBK (GB18030 where GBK lacks a character), and decoded bytes are read as GBK
  kUtf8,  // bytes pass through unchanged both ways
};

// The charset named `name`, in any case: "auto", "gbk", "gb18030" (another
// name for gbk, which is what gbk writes), "utf-8" or "utf8".
[[nodiscard]] std::optional<Charset> CharsetNamed(std::string_view name);

// The bytes that a link carries for an address typed as `address`: the
// address itself where they are the same, else its conversion, written into
// `scratch`.  Bytes that do not convert are kept and added to `passed_through`.
[[nodiscard]] std::string_view LinkBytesOf(std::string_view address, Charset charset, std::string& scratch,
                                           std::size_t& passed_through);

// The text to show for a decoded address, the same way: auto shows the
// reading that auto_charset.h picks, gbk reads GBK, utf-8 shows the bytes.
// Bytes that form no character are kept and added to `passed_through`.  A
// plain address typed as it is needs none of this: it is shown as typed.
[[nodiscard]] std::string_view ShownAddressOf(std::string_view plain, Charset charset, std::string& scratch,
                                              std::size_t& passed_through);

// `bytes` as valid UTF-8 for showing where only valid UTF-8 may go (JSON, a
// web page): as they are when they are valid UTF-8 (and the charset is
// utf-8, or auto picks the UTF-8 reading), else read as GBK (GB18030
// included; the utf-8 charset skips this), and what is still no character
// shows as U+FFFD, one per byte.  `exact` tells whether the text gives the
// bytes back (no U+FFFD was needed).  The text lies in `bytes` or in `scratch`.
[[nodiscard]] std::string_view ShowableText(std::string_view bytes, Charset charset, std::string& scratch,
                                            bool& exact);

}  // namespace korvel
