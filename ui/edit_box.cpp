// SPDX-License-Identifier: MIT
#include "edit_box.h"

namespace korvel::ui {

EditBox::EditBox(QWidget* parent) : LineBox(parent) {}

}  // namespace korvel::ui
