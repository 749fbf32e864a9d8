#include "base64_clean.h"

#include <cstdint>
#include <cstring>

#include "base64_avx2.h"
#include "string_buffer.h"

namespace korvel::base64::detail {
namespace {

CleaningNeeds ScanForCleaning(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (HasAvx2()) return ScanForCleaningAvx2(bytes, text.size());
  CleaningNeeds needs;
  for (const std::uint8_t byte : std::string_view(text)) {
    needs.two_byte_characters |= byte >= 0x80;
    needs.spaces |= byte == ' ';
    needs.carriage_returns |= byte == '\r';
  }
  return needs;
}

// ASCII text without blanks: only CR LF pairs go.  Copies the runs between
// carriage returns, which memchr finds quickly.
std::size_t RemoveAsciiLineBreaks(std::string_view text, char* out) {
  const char* in = text.data();
  const char* end = in + text.size();
  char* const start = out;
  while (in < end) {
    const auto* cr = static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
    const char* run_end = cr != nullptr ? cr : end;
    std::memcpy(out, in, static_cast<std::size_t>(run_end - in));
    out += run_end - in;
    in = run_end;
    if (cr == nullptr) break;
    if (cr + 1 < end && cr[1] == '\n') {
      in = cr + 2;
    } else {
      *out++ = '\r';
      in = cr + 1;
    }
  }
  return static_cast<std::size_t>(out - start);
}

// Any text: both steps in one pass over its characters.  A CR LF pair counts
// when the two are next to each other once the blanks are gone, so a kept CR
// stays "open" across dropped blanks until the next kept character.
std::size_t RemoveBlanksAndLineBreaks(std::string_view text, char* out) {
  const std::size_t size = text.size();
  char* const start = out;
  bool last_kept_was_cr = false;
  for (std::size_t i = 0; i < size;) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x80) {
      if (i + 1 == size) break;  // a lead byte with no second byte is dropped
      if (!(byte == 0xA1 && static_cast<std::uint8_t>(text[i + 1]) == 0xA1)) {
        *out++ = text[i];
        *out++ = text[i + 1];
        last_kept_was_cr = false;
      }
      i += 2;
      continue;
    }
    if (byte == '\n' && last_kept_was_cr) {
      --out;  // the CR and this LF form a pair
      last_kept_was_cr = false;
    } else if (byte != ' ') {
      *out++ = static_cast<char>(byte);
      last_kept_was_cr = byte == '\r';
    }
    i += 1;
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::string_view CleanForDecoding(std::string_view text, std::string& storage) {
  const CleaningNeeds needs = ScanForCleaning(text);
  if (!needs.any()) return text;
  korvel::detail::ResizeForOverwrite(storage, text.size());
  const bool ascii_line_breaks_only = !needs.two_byte_characters && !needs.spaces;
  storage.resize(ascii_line_breaks_only ? RemoveAsciiLineBreaks(text, storage.data())
                                        : RemoveBlanksAndLineBreaks(text, storage.data()));
  return storage;
}

}  // namespace korvel::base64::detail
