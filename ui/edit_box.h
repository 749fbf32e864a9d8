// A single-line edit box of the main window.
//
// No limit on the length of the text (the toolkit's default would cut it at
// 32767 characters); white background and black text, read-only or not; the
// selection is kept but not shown while the window is not active.  An output
// box is read-only but still takes the focus, and its text can be selected
// and copied.  The caret is at the start of the text, which is empty at first.
#pragma once

#include <QLineEdit>

#include "text.h"

namespace korvel::ui {

class EditBox : public QLineEdit {
  Q_OBJECT

public:
  enum class Role { kInput, kOutput };

  explicit EditBox(Role role, QWidget* parent = nullptr);

  // The whole current content as GBK bytes (gbk_text.h).
  [[nodiscard]] Text readText() const;
  // Sets the whole content to `text`, with the caret and the view at its
  // start.  The focus stays where it is.
  void replaceText(const Text& text);
};

}  // namespace korvel::ui
