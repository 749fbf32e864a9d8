#include "address_charset.h"

#include "charset.h"

namespace korvel::cli {
namespace {

CharsetResult From(charset::Converted converted) {
  return {std::move(converted.bytes), converted.passed_through};
}

}  // namespace

CharsetResult AddressToLinkBytes(std::string address, Charset chosen) {
  // ASCII is the same in every one of these encodings: skip the copy.
  if (chosen == Charset::kUtf8 || charset::IsAscii(address)) return {std::move(address), 0};
  return From(charset::Utf8ToGbk(address));
}

CharsetResult PlainAddressForTerminal(std::string plain, Charset chosen) {
  if (chosen == Charset::kUtf8 || charset::IsAscii(plain)) return {std::move(plain), 0};
  if (chosen == Charset::kAuto && charset::IsValidUtf8(plain)) return {std::move(plain), 0};
  return From(charset::GbkToUtf8(plain));
}

}  // namespace korvel::cli
