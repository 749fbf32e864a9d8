// SPDX-License-Identifier: MIT
// The codec's decoder in the two ways that it runs in place, each given
// exactly the room that base64.h asks for, in a block of its own so that a
// sanitizer sees any write past it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base64.h"

namespace korvel::testing {

// The result written where the text begins, as the codec object decodes a
// Text and the tolerant reader its Base64 text.
inline std::string DecodeInPlace(std::string_view text) {
  const std::size_t room = text.size() < 9 ? base64::kInPlaceRoom : 0;
  const auto buffer = std::make_unique<char[]>(text.size() + room);
  std::copy(text.begin(), text.end(), buffer.get());
  return std::string(buffer.get(), base64::DecodeInPlace(buffer.get(), 0, text.size(), 0));
}

// The result written ahead of the text, as a link's payload is decoded over
// its prefix: no room at all.
inline std::string DecodeInPlaceOverAPrefix(std::string_view text) {
  const std::string link = "thunder://" + std::string(text);
  const auto buffer = std::make_unique<char[]>(link.size());
  std::copy(link.begin(), link.end(), buffer.get());
  return std::string(buffer.get(), base64::DecodeInPlace(buffer.get(), 10, text.size(), 0));
}

}  // namespace korvel::testing
