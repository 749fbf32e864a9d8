// SPDX-License-Identifier: MIT
// Link conversion on any Text: it never fails, every link it writes is its
// prefix followed by canonical Base64, and converting a link loses nothing:
// the plain address of ConvertLink(x, s) is the plain address of x.
//
// The first byte of the input picks a prefix to put before the rest, so that
// most inputs exercise the unwrapping of a link rather than a plain address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../tests/support/base64_reference.h"
#include "base64.h"
#include "fuzz_check.h"
#include "link.h"

namespace {

using korvel::Text;

constexpr std::string_view kPrefixes[] = {"", "thunder://", "flashget://", "qqdl://"};

bool IsCanonicalBase64(std::string_view payload) {
  if (payload.size() % 4 != 0) return false;
  // Canonical text is exactly what Encode writes for the bytes it decodes to.
  return korvel::base64::Encode(korvel::base64::DecodeReference(payload)) == payload;
}

void CheckLink(const Text& link, std::string_view prefix) {
  const std::string_view bytes = link.view();
  KORVEL_FUZZ_CHECK(bytes.substr(0, prefix.size()) == prefix);
  KORVEL_FUZZ_CHECK(IsCanonicalBase64(bytes.substr(prefix.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Text input(std::string(kPrefixes[data[0] % 4]) + std::string(rest));

  const Text plain = NormaliseLink(input);
  KORVEL_FUZZ_CHECK(NormaliseLink(Text(input)) == plain);  // the form that reuses its argument

  constexpr struct {
    LinkScheme scheme;
    std::string_view prefix;
  } kForms[] = {{kFlashGet, "flashget://"}, {kQqWhirlwind, "qqdl://"}, {kThunder, "thunder://"}};
  for (const auto& form : kForms) {
    const Text link = ConvertLink(input, form.scheme, 1);
    CheckLink(link, form.prefix);
    KORVEL_FUZZ_CHECK(NormaliseLink(link) == plain);
    KORVEL_FUZZ_CHECK(ConvertLink(Text(input), form.scheme, 1) == link);
    KORVEL_FUZZ_CHECK(ConvertLink(link, form.scheme, 0) == link);  // a link converts to itself
  }
  for (const int other : {0, 4, -1}) {
    KORVEL_FUZZ_CHECK(ConvertLink(input, static_cast<LinkScheme>(other), 1) == plain);
  }
  return 0;
}
