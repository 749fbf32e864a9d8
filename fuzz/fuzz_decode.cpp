// SPDX-License-Identifier: MIT
// The fast decoder, in both of its forms, gives exactly what the step-by-step
// reference gives on any bytes; and any bytes survive Encode then Decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base64.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace korvel;

  const std::string reference = base64::DecodeReference(text);
  KORVEL_FUZZ_CHECK(base64::Decode(text) == reference);
  KORVEL_FUZZ_CHECK(base64::DecodeInPlace(std::string(text)) == reference);

  // The same bytes read as data: canonical Base64 decodes back to them.
  const std::string encoded = base64::Encode(text);
  KORVEL_FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
  KORVEL_FUZZ_CHECK(base64::Decode(encoded) == text);
  KORVEL_FUZZ_CHECK(base64::DecodeInPlace(std::string(encoded)) == text);
  return 0;
}
