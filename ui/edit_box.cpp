// SPDX-License-Identifier: MIT
#include "edit_box.h"

namespace korvel::ui {

EditBox::EditBox(QWidget* parent) : LineBox(parent) {
  setReadOnly(false);
}

}  // namespace korvel::ui
