// SPDX-License-Identifier: MIT
#include "visual_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "xp_blue_style.h"

namespace korvel::ui {

int SetVisualStyle(int scheme) {
  if (scheme != 1 || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  QStyle* current = QApplication::style();
  // A second call does not wrap XpBlueStyle again.
  if (qobject_cast<XpBlueStyle*>(current) != nullptr) return 1;
  // The proxy gets a new instance of the current style, created from its name, as its base.
  QApplication::setStyle(new XpBlueStyle(QStyleFactory::create(current->name())));
  return 1;
}

}  // namespace korvel::ui
