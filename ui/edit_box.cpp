#include "edit_box.h"

#include <QPalette>

#include <limits>

#include "gbk_text.h"

namespace korvel::ui {

EditBox::EditBox(Role role, QWidget* parent) : QLineEdit(parent) {
  setMaxLength(std::numeric_limits<int>::max());
  setReadOnly(role == Role::kOutput);
  setFocusPolicy(Qt::StrongFocus);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFrame(true);

  QPalette colours = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, Qt::white);
    colours.setColor(group, QPalette::Text, Qt::black);
  }
  // Without the focus the selection is not shown: drawn in the box's own colours.
  colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  setPalette(colours);
}

Text EditBox::readText() const {
  return TextFromQString(text());
}

void EditBox::replaceText(const Text& text) {
  setText(QStringFromText(text));
  setCursorPosition(0);
}

}  // namespace korvel::ui
