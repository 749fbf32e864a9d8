// SPDX-License-Identifier: MIT
// A long address for the tests of long texts: URL characters in an order that
// does not repeat soon, so that it is not one repeated letter.
#pragma once

#include <QByteArray>

namespace korvel::ui::testing {

// "http://example.org/" followed by URL characters, `size` bytes in all.
inline QByteArray LongAddress(qsizetype size) {
  static constexpr char kUrlCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/%?&=";
  constexpr qsizetype kCount = sizeof kUrlCharacters - 1;
  QByteArray address = "http://example.org/";
  address.reserve(size);
  for (qsizetype i = 0; address.size() < size; ++i) address += kUrlCharacters[(i * 7 + i / 71) % kCount];
  return address;
}

}  // namespace korvel::ui::testing
