// SPDX-License-Identifier: MIT
// How the converter turns a terminal's address into the bytes inside a link,
// and a decoded address back into text for the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "options.h"

namespace korvel::cli {

// The bytes that a link carries for an address typed as `address`: the
// address itself where they are the same, else its conversion, written into
// `scratch`.  Bytes that do not convert are kept and added to `passed_through`.
[[nodiscard]] std::string_view LinkBytesOf(std::string_view address, Charset charset, std::string& scratch,
                                           std::size_t& passed_through);

// The bytes to print for a decoded address, the same way; auto shows the
// reading that auto_charset.h picks.  A plain address typed as it is needs
// none of this: it is shown as typed.
[[nodiscard]] std::string_view ShownAddressOf(std::string_view plain, Charset charset, std::string& scratch,
                                              std::size_t& passed_through);

}  // namespace korvel::cli
