// SPDX-License-Identifier: MIT
#include "address_charset.h"

#include "auto_charset.h"
#include "charset.h"

namespace korvel::cli {

// With UTF-8 chosen, the address's own bytes are the link bytes, and `scratch` and
// `passed_through` are left as they are; every other choice, auto among them, converts to GBK, so
// the result may point into `scratch`.
std::string_view LinkBytesOf(std::string_view address, Charset chosen, std::string& scratch,
                             std::size_t& passed_through) {
  if (chosen == Charset::kUtf8) return address;
  return charset::GbkOfUtf8(address, scratch, passed_through);
}

std::string_view ShownAddressOf(std::string_view plain, Charset chosen, std::string& scratch,
                                std::size_t& passed_through) {
  if (chosen == Charset::kUtf8) return plain;
  // Auto converts a decoded address from GBK only where AutoReadsAsGbk accepts it; otherwise its
  // bytes are printed as they came out of the link.
  if (chosen == Charset::kAuto && !charset::AutoReadsAsGbk(plain)) return plain;
  return charset::Utf8OfGbk(plain, scratch, passed_through);
}

}  // namespace korvel::cli
