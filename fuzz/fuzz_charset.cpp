// The converter's charset handling on any bytes: nothing is dropped or
// replaced, whatever does not convert is counted, and an address typed as
// UTF-8 comes back unchanged from the GBK bytes that a link carries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "address_charset.h"
#include "charset.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  using cli::Charset;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool valid_utf8 = charset::IsValidUtf8(bytes);

  // Into a link.
  const charset::Converted gbk = charset::Utf8ToGbk(bytes);
  KORVEL_FUZZ_CHECK(gbk.passed_through <= size);
  if (!valid_utf8) KORVEL_FUZZ_CHECK(gbk.passed_through > 0);
  if (charset::IsAscii(bytes)) KORVEL_FUZZ_CHECK(gbk.bytes == bytes);
  KORVEL_FUZZ_CHECK(cli::AddressToLinkBytes(bytes, Charset::kUtf8).bytes == bytes);
  const cli::CharsetResult link_bytes = cli::AddressToLinkBytes(bytes, Charset::kGbk);
  KORVEL_FUZZ_CHECK(link_bytes.bytes == gbk.bytes && link_bytes.passed_through == gbk.passed_through);
  KORVEL_FUZZ_CHECK(cli::AddressToLinkBytes(bytes, Charset::kAuto).bytes == gbk.bytes);

  // Back out of it: the address typed is the address shown, unless a
  // character had no code (the count tells).
  if (valid_utf8 && gbk.passed_through == 0) {
    const cli::CharsetResult shown = cli::PlainAddressForTerminal(gbk.bytes, Charset::kGbk);
    KORVEL_FUZZ_CHECK(shown.passed_through == 0);
    KORVEL_FUZZ_CHECK(shown.bytes == bytes);
  }

  // Any decoded bytes, shown on a terminal: what converts is valid UTF-8, and
  // the count names what did not.
  const charset::Converted utf8 = charset::GbkToUtf8(bytes);
  KORVEL_FUZZ_CHECK(utf8.passed_through <= size);
  if (utf8.passed_through == 0) KORVEL_FUZZ_CHECK(charset::IsValidUtf8(utf8.bytes));
  const cli::CharsetResult shown_auto = cli::PlainAddressForTerminal(bytes, Charset::kAuto);
  KORVEL_FUZZ_CHECK(shown_auto.bytes == (valid_utf8 ? bytes : utf8.bytes));
  KORVEL_FUZZ_CHECK(cli::PlainAddressForTerminal(bytes, Charset::kUtf8).bytes == bytes);
  return 0;
}
