// SPDX-License-Identifier: MIT
// Between the toolkit's strings and the window's Text values.
//
// A Text holds GBK bytes.  A QString becomes the GBK bytes of its characters,
// with GB18030 for characters that GBK lacks, so that no character is lost;
// a Text is shown by decoding its bytes the same way.  A Text ends at its
// first zero byte, so a QString with a U+0000 in it is cut there.
#pragma once

#include <QString>
#include <QStringView>

#include <string>

#include "text.h"

namespace korvel::ui {

// Appends the GBK bytes of `string`, zero bytes included (a Text made of
// them ends at the first).  Strings split anywhere but inside a surrogate
// pair give the same bytes piece by piece as whole.
void AppendGbkOf(QStringView string, std::string& gbk);
[[nodiscard]] Text TextFromQString(QStringView string);
[[nodiscard]] QString QStringFromText(const Text& text);

}  // namespace korvel::ui
