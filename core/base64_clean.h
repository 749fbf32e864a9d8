// SPDX-License-Identifier: MIT
// The decoder's first two steps, blank removal and CR LF removal, done on a
// stream of chunks so that a long text is cleaned through a small buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::base64::detail {

// Feed the text chunk by chunk, in order; each call appends the cleaned bytes
// that are certain so far to `out`.  A kept CR is held back until the next
// kept character shows whether it is half of a CR LF pair, and a lead byte
// until its second byte arrives.  Finish() releases what is held back.
// Cleaning a chunk appends at most its size plus 34 bytes, so an `out` with
// that much spare capacity is never reallocated.
class StreamCleaner {
public:
  void Clean(std::string_view chunk, std::string& out);
  void Finish(std::string& out);
  // True when nothing is held back: the next byte starts a character.
  [[nodiscard]] bool idle() const { return !holding_cr_ && !holding_lead_; }

private:
  void CleanAnyText(std::string_view chunk, std::string& out);
  void ReleaseHeldCarriageReturn(std::string& out);

  bool holding_cr_ = false;
  bool holding_lead_ = false;
  char held_lead_ = 0;
};

}  // namespace korvel::base64::detail
