// SPDX-License-Identifier: MIT
#include "found_link.h"

#include "escaped_link.h"

namespace korvel {

FoundLinkReader::FoundLinkReader(ReadOptions options) : options_(options), reader_(options) {
  // One kTooLong note is made here and reused; a skipped link only rewrites its count.
  skipped_.notes.push_back({Notice::kTooLong});
}

const FoundLink& FoundLinkReader::Read(const LinkScanner::Link& link) {
  found_.text = link.text;
  found_.offset = link.offset;
  found_.line = link.line;
  if (link.too_long) {
    // The notice carries the skipped link's byte offset in its count.
    skipped_.notes.front().count = link.offset;
    found_.kind = FoundLink::Kind::kSkipped;
    found_.reading = &skipped_;
    return found_;
  }
  if (!options_.tolerant) {
    // IsLink tests the prefix alone. Anything else is passed over with no reading.
    const bool readable = IsLink(link.text);
    found_.kind = readable ? FoundLink::Kind::kRead : FoundLink::Kind::kPassedOver;
    found_.reading = readable ? &reader_.Read(link.text) : nullptr;
    return found_;
  }
  tolerant::Repairs unescaping;
  // `unescaped` may point into unescaped_, so the reading is valid only until the next Read.
  const std::string_view unescaped = escaped::Unescaped(link.text, unescaped_, unescaping);
  found_.kind = FoundLink::Kind::kRead;
  found_.reading = &reader_.Read(unescaped, unescaping);
  return found_;
}

}  // namespace korvel
