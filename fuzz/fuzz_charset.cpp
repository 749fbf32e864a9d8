// SPDX-License-Identifier: MIT
// The converter's charset handling on any bytes: nothing is dropped or
// replaced, whatever does not convert is counted, and an address typed as
// UTF-8 comes back unchanged from the GBK bytes that a link carries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "address_text.h"
#include "auto_charset.h"
#include "charset.h"
#include "fuzz_check.h"
#include "../tests/support/iconv_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool valid_utf8 = charset::IsValidUtf8(bytes);

  // Into a link: the tables give exactly what the C library's converter gives.
  const charset::Converted gbk = charset::Utf8ToGbk(bytes);
  const charset::Converted gbk_reference = testing::Utf8ToGbkReference(bytes);
  KORVEL_FUZZ_CHECK(gbk.bytes == gbk_reference.bytes && gbk.passed_through == gbk_reference.passed_through);
  KORVEL_FUZZ_CHECK(gbk.passed_through <= size);
  if (!valid_utf8) KORVEL_FUZZ_CHECK(gbk.passed_through > 0);
  if (charset::IsAscii(bytes)) KORVEL_FUZZ_CHECK(gbk.bytes == bytes);
  std::string scratch;
  std::size_t passed = 0;
  KORVEL_FUZZ_CHECK(LinkBytesOf(bytes, Charset::kUtf8, scratch, passed) == bytes && passed == 0);
  KORVEL_FUZZ_CHECK(LinkBytesOf(bytes, Charset::kGbk, scratch, passed) == gbk.bytes);
  KORVEL_FUZZ_CHECK(passed == gbk.passed_through);
  passed = 0;
  KORVEL_FUZZ_CHECK(LinkBytesOf(bytes, Charset::kAuto, scratch, passed) == gbk.bytes);

  // Back out of it: the address typed is the address shown, unless a
  // character had no code (the count tells).
  if (valid_utf8 && gbk.passed_through == 0) {
    passed = 0;
    KORVEL_FUZZ_CHECK(ShownAddressOf(gbk.bytes, Charset::kGbk, scratch, passed) == bytes);
    KORVEL_FUZZ_CHECK(passed == 0);
  }

  // Any decoded bytes, shown on a terminal: what converts is valid UTF-8, and
  // the count names what did not.
  const charset::Converted utf8 = charset::GbkToUtf8(bytes);
  const charset::Converted utf8_reference = testing::GbkToUtf8Reference(bytes);
  KORVEL_FUZZ_CHECK(utf8.bytes == utf8_reference.bytes && utf8.passed_through == utf8_reference.passed_through);
  KORVEL_FUZZ_CHECK(utf8.passed_through <= size);
  if (utf8.passed_through == 0) KORVEL_FUZZ_CHECK(charset::IsValidUtf8(utf8.bytes));
  // auto shows one of the two readings: GBK for what is no UTF-8, UTF-8 for
  // what is no GBK (auto_charset.h).
  const bool auto_gbk = charset::AutoReadsAsGbk(bytes);
  if (!valid_utf8) KORVEL_FUZZ_CHECK(auto_gbk);
  if (valid_utf8 && utf8.passed_through > 0) KORVEL_FUZZ_CHECK(!auto_gbk);
  passed = 0;
  KORVEL_FUZZ_CHECK(ShownAddressOf(bytes, Charset::kAuto, scratch, passed) == (auto_gbk ? utf8.bytes : bytes));
  KORVEL_FUZZ_CHECK(ShownAddressOf(bytes, Charset::kUtf8, scratch, passed) == bytes);
  return 0;
}
