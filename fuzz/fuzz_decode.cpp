// SPDX-License-Identifier: MIT
// The fast decoder, in each way that it runs in place, gives exactly what the
// step-by-step reference gives on any bytes; and any bytes survive Encode
// then Decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../tests/support/base64_reference.h"
#include "../tests/support/in_place_decoders.h"
#include "base64.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace korvel;

  const std::string reference = base64::DecodeReference(text);
  KORVEL_FUZZ_CHECK(testing::DecodeInPlace(text) == reference);
  KORVEL_FUZZ_CHECK(testing::DecodeInPlaceOverAPrefix(text) == reference);
  if (text.find('\0') == std::string_view::npos) {
    KORVEL_FUZZ_CHECK(BASE64类().Decode(Text(text)).view() == reference);
  }

  // The same bytes read as data: canonical Base64 decodes back to them.
  const std::string encoded = base64::Encode(text);
  KORVEL_FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
  KORVEL_FUZZ_CHECK(testing::DecodeInPlace(encoded) == text);
  KORVEL_FUZZ_CHECK(BASE64类().Decode(Text(encoded)).view() == text);
  return 0;
}
