// SPDX-License-Identifier: MIT
#include "box_colours.h"

#include <QPalette>
#include <QWidget>

namespace korvel::ui {

// Base and Text are set for all three groups, so read-only and disabled boxes also stay black on
// white.
void ApplyBoxColours(QWidget* box) {
  QPalette colours = box->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, Qt::white);
    colours.setColor(group, QPalette::Text, Qt::black);
  }
  // The inactive highlight uses the box's own colours, so an unfocused selection looks like plain
  // text.
  colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  box->setPalette(colours);
}

}  // namespace korvel::ui
