// SPDX-License-Identifier: MIT
// Text from a crawl (a header's value) as a message may show it: whatever
// a terminal would act on (control characters, escape sequences) and bytes
// that are no UTF-8 are written \xHH, so that a crafted archive can neither
// drive the terminal that shows korvel-cli's warnings nor give a message
// that is no UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "charset.h"

namespace korvel::archive {

inline std::string ShownText(std::string_view outside) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(outside.size());
  while (!outside.empty()) {
    const auto byte = static_cast<unsigned char>(outside.front());
    const std::size_t length = byte < 0x80 ? 1 : charset::Utf8SequenceLength(outside);
    // C1 controls (U+0080 to U+009F) act on terminals too.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(outside[1]) < 0xA0;
    if (length == 0 || byte < 0x20 || byte == 0x7F || byte == '\\' || c1) {
      shown += '\\';
      shown += 'x';
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
      outside.remove_prefix(1);
      continue;
    }
    shown.append(outside.substr(0, length));
    outside.remove_prefix(length);
  }
  return shown;
}

}  // namespace korvel::archive
