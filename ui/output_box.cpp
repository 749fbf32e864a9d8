// SPDX-License-Identifier: MIT
#include "output_box.h"

#include <utility>

namespace korvel::ui {

OutputBox::OutputBox(QWidget* parent) : LineBox(parent) {
  // Set at construction, before any content, so the box never takes typing, pastes or drops.
  setReadOnly(true);
}

void OutputBox::replaceText(Text text) {
  setContent(BoxText::FromText(std::move(text)));
}

}  // namespace korvel::ui
