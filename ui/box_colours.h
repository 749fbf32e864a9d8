// SPDX-License-Identifier: MIT
// The colours that all four edit boxes share.
#pragma once

class QWidget;

namespace korvel::ui {

// White background and black text, read-only or not.  Without the focus the
// selection is not shown: it is drawn in the box's own colours.
void ApplyBoxColours(QWidget* box);

}  // namespace korvel::ui
