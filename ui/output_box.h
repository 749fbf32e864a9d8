// SPDX-License-Identifier: MIT
// The read-only output boxes of the main window, 编辑框2 to 编辑框4.
//
// A LineBox that the user cannot change but can focus, select in and copy
// from, with the same white background and black text as the input box.
// The Convert command puts its results into it as Text.
#pragma once

#include "line_box.h"

namespace korvel::ui {

class OutputBox : public LineBox {
  Q_OBJECT

public:
  explicit OutputBox(QWidget* parent = nullptr);

  // Sets the whole content to `text` (GBK), with the caret and the view at
  // its start.  An ASCII text is kept as it is, without a copy.
  void replaceText(Text text);
};

}  // namespace korvel::ui
