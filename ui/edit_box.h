// SPDX-License-Identifier: MIT
// The input box of the main window, 编辑框1.
//
// A LineBox that takes typing and pasting, with undo and input methods, and
// no limit on the length of the text; white background and black text.  It is
// empty at first, with the caret at its start.  The Convert command reads it
// as Text.
#pragma once

#include "line_box.h"

namespace korvel::ui {

class EditBox : public LineBox {
  Q_OBJECT

public:
  explicit EditBox(QWidget* parent = nullptr);
};

}  // namespace korvel::ui
