// How the converter turns a terminal's address into the bytes inside a link,
// and a decoded address back into text for the terminal.
#pragma once

#include <cstddef>
#include <string>

#include "options.h"

namespace korvel::cli {

struct CharsetResult {
  std::string bytes;
  std::size_t passed_through = 0;  // bytes that did not convert and were kept as they were
};

// The bytes that a link carries for an address typed as `address`.
[[nodiscard]] CharsetResult AddressToLinkBytes(std::string address, Charset charset);

// The bytes to print for a decoded plain address.
[[nodiscard]] CharsetResult PlainAddressForTerminal(std::string plain, Charset charset);

}  // namespace korvel::cli
