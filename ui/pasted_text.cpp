// SPDX-License-Identifier: MIT
#include "pasted_text.h"

namespace korvel::ui {
namespace {

bool IsLineBreakOrTab(QChar c) {
  switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:  // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
      return true;
    default:
      return false;
  }
}

}  // namespace

QString WithoutTrailingLineBreaks(QString text) {
  qsizetype kept = text.size();
  while (kept > 0 && IsLineBreakOrTab(text.at(kept - 1))) --kept;
  // Only a text that ends in a break is copied: a paste of many megabytes
  // without one costs nothing here.
  if (kept < text.size()) text.truncate(kept);
  return text;
}

}  // namespace korvel::ui
