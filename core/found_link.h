// SPDX-License-Identifier: MIT
// What becomes of a link that the scanner (link_scanner.h) found: the one
// decision behind every scan, korvel-cli's, the library's and the page's.
//  - A link longer than the longest link is skipped, with a notice that
//    names its byte offset.
//  - Read tolerantly (the default): its escapes ("%3A%2F%2F", ":\/\/")
//    undone, then the tolerant reader; the repairs name both.  A link that
//    reads as nothing useful has a notice that says so (reading.h).
//  - Read exactly: only a link as the exact reader takes it (a lower-case
//    scheme and "://" as it is) is a link at all; the others are passed over
//    without a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link_scanner.h"
#include "reading.h"

namespace korvel {

struct FoundLink {
  enum class Kind : std::uint8_t {
    kRead,        // `reading` holds its address
    kSkipped,     // too long: its notice says so
    kPassedOver,  // no link for the exact reader
  };
  Kind kind = Kind::kRead;
  std::string_view text;  // the link as found (only its scheme when skipped)
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  const LinkReading* reading = nullptr;  // with kRead and kSkipped (whose notes hold the notice)
};

class FoundLinkReader {
public:
  explicit FoundLinkReader(ReadOptions options);

  // Decides what `link` is.  The result, and the text it points to, are
  // valid until the next call.
  const FoundLink& Read(const LinkScanner::Link& link);

private:
  ReadOptions options_;
  LinkReader reader_;
  LinkReading skipped_;
  std::string unescaped_;
  FoundLink found_;
};

}  // namespace korvel
