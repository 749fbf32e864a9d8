// SPDX-License-Identifier: MIT
// What a single-line box takes in from a paste or a drop.
//
// Copying a whole line from a page, a mail or a terminal brings its line
// break along, and a table cell its tab.  A single-line edit box does not
// take those in at the end of a pasted text: an address followed by a line
// break would otherwise be converted with the break, and a link with it
// decoded to another address, with nothing on the screen to show why.
// Everything else of the text is taken in as it is, line breaks and tabs
// inside it and blanks at its end included.
#pragma once

#include <QString>

namespace korvel::ui {

// `text` without the run of line breaks (LF, CR, VT, FF, NEL, U+2028,
// U+2029) and tabs at its end.
[[nodiscard]] QString WithoutTrailingLineBreaks(QString text);

}  // namespace korvel::ui
