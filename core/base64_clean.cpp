#include "base64_clean.h"

#include <cstring>

#include "base64_avx2.h"
#include "string_buffer.h"

namespace korvel::base64::detail {
namespace {

CleaningNeeds ScanForCleaning(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (HasAvx2()) return ScanForCleaningAvx2(bytes, text.size());
  CleaningNeeds needs;
  for (const std::uint8_t byte : text) {
    needs.two_byte_characters |= byte >= 0x80;
    needs.spaces |= byte == ' ';
    needs.carriage_returns |= byte == '\r';
  }
  return needs;
}

bool IsFullWidthSpace(char lead, char trail) {
  return static_cast<std::uint8_t>(lead) == 0xA1 && static_cast<std::uint8_t>(trail) == 0xA1;
}

}  // namespace

void StreamCleaner::ReleaseHeldCarriageReturn(std::string& out) {
  if (holding_cr_) out.push_back('\r');
  holding_cr_ = false;
}

void StreamCleaner::Clean(std::string_view chunk, std::string& out) {
  const CleaningNeeds needs = ScanForCleaning(chunk);
  if (!needs.any() && !holding_cr_ && !holding_lead_) {
    out.append(chunk);
  } else if (!needs.two_byte_characters && !needs.spaces && !holding_lead_) {
    CleanAsciiWithoutBlanks(chunk, out);
  } else {
    CleanAnyText(chunk, out);
  }
}

void StreamCleaner::Finish(std::string& out) {
  holding_lead_ = false;  // a lead byte with no second byte is dropped
  ReleaseHeldCarriageReturn(out);
}

// Only CR LF pairs can go: copy the runs between carriage returns, which
// memchr finds quickly.
void StreamCleaner::CleanAsciiWithoutBlanks(std::string_view chunk, std::string& out) {
  if (holding_cr_ && !chunk.empty()) {
    const bool pair = chunk.front() == '\n';
    holding_cr_ = false;
    if (pair) {
      chunk.remove_prefix(1);
    } else {
      out.push_back('\r');
    }
  }
  if (HasAvx2() && chunk.size() >= 33) {
    const std::size_t start = out.size();
    korvel::detail::ResizeForOverwrite(out, start + chunk.size() + 32);
    std::size_t consumed = 0;
    const std::size_t written =
        RemoveCrLfPairsAvx2(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(),
                            reinterpret_cast<std::uint8_t*>(out.data() + start), consumed);
    out.resize(start + written);
    chunk.remove_prefix(consumed);
  }
  while (!chunk.empty()) {
    const auto* cr = static_cast<const char*>(std::memchr(chunk.data(), '\r', chunk.size()));
    if (cr == nullptr) {
      out.append(chunk);
      return;
    }
    const auto run = static_cast<std::size_t>(cr - chunk.data());
    out.append(chunk.data(), run);
    chunk.remove_prefix(run + 1);
    if (chunk.empty()) {
      holding_cr_ = true;  // its partner may open the next chunk
    } else if (chunk.front() == '\n') {
      chunk.remove_prefix(1);
    } else {
      out.push_back('\r');
    }
  }
}

// Any text, character by character.  Blanks are dropped without releasing a
// held CR, since a CR LF pair counts once the blanks between them are gone.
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
