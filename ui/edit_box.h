// The input box of the main window, 编辑框1: a single-line edit box.
//
// No limit on the length of the text (the toolkit's default would cut it at
// 32767 characters); white background and black text; the selection is kept
// but not shown while the window is not active.  It takes typing and pasting,
// with undo and input methods.  The caret is at the start of the text, which
// is empty at first.  (The three read-only boxes are OutputBox.)
#pragma once

#include <QLineEdit>

#include "text.h"

namespace korvel::ui {

class EditBox : public QLineEdit {
  Q_OBJECT

public:
  explicit EditBox(QWidget* parent = nullptr);

  // The whole current content as GBK bytes (gbk_text.h).
  [[nodiscard]] Text readText() const;
};

}  // namespace korvel::ui
