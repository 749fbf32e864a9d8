#include "edit_box.h"

#include <limits>

#include "box_colours.h"
#include "gbk_text.h"

namespace korvel::ui {

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(std::numeric_limits<int>::max());
  setFocusPolicy(Qt::StrongFocus);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFrame(true);
  ApplyBoxColours(this);
}

Text EditBox::readText() const {
  return TextFromQString(text());
}

}  // namespace korvel::ui
