// SPDX-License-Identifier: MIT
#include "base64_clean.h"

#include "base64_kernels.h"
#include "string_buffer.h"

namespace korvel::base64::detail {
namespace {

bool IsFullWidthSpace(char lead, char trail) {
  return static_cast<std::uint8_t>(lead) == 0xA1 && static_cast<std::uint8_t>(trail) == 0xA1;
}

}  // namespace

void StreamCleaner::ReleaseHeldCarriageReturn(std::string& out) {
  if (holding_cr_) out.push_back('\r');
  holding_cr_ = false;
}

void StreamCleaner::Clean(std::string_view chunk, std::string& out) {
  // Settle what the previous chunk left held before taking the fast road.
  while ((holding_cr_ || holding_lead_) && !chunk.empty()) {
    CleanAnyText(chunk.substr(0, 1), out);
    chunk.remove_prefix(1);
  }
  if (VectorKernelsInUse() && chunk.size() >= 33) {
    const std::size_t start = out.size();
    std::size_t consumed = 0;
    korvel::detail::Overwrite(out, start + chunk.size() + 32, [&](char* data, std::size_t) noexcept {
      return start + CopyWithoutCrLfPairs(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(),
                                          reinterpret_cast<std::uint8_t*>(data + start), consumed);
    });
    // A CR that was the last byte read may yet pair with an LF behind blanks.
    // (One that the copy kept after a deleted pair has been settled already.)
    if (consumed > 0 && chunk[consumed - 1] == '\r') {
      out.pop_back();
      holding_cr_ = true;
    }
    chunk.remove_prefix(consumed);
  }
  CleanAnyText(chunk, out);
}

void StreamCleaner::Finish(std::string& out) {
  holding_lead_ = false;  // a lead byte with no second byte is dropped
  ReleaseHeldCarriageReturn(out);
}

// Character by character.  Blanks are dropped without releasing a held CR,
// since a CR LF pair counts once the blanks between them are gone.
void StreamCleaner::CleanAnyText(std::string_view chunk, std::string& out) {
  for (const char byte : chunk) {
    if (holding_lead_) {
      holding_lead_ = false;
      if (!IsFullWidthSpace(held_lead_, byte)) {
        ReleaseHeldCarriageReturn(out);
        out.push_back(held_lead_);
        out.push_back(byte);
      }
    } else if (static_cast<std::uint8_t>(byte) >= 0x80) {
      holding_lead_ = true;
      held_lead_ = byte;
    } else if (byte == ' ') {
      // dropped
    } else if (byte == '\n' && holding_cr_) {
      holding_cr_ = false;  // a CR LF pair: both go
    } else {
      ReleaseHeldCarriageReturn(out);
      if (byte == '\r') {
        holding_cr_ = true;
      } else {
        out.push_back(byte);
      }
    }
  }
}

}  // namespace korvel::base64::detail
