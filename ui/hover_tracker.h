// SPDX-License-Identifier: MIT
// Whether the pointer is over a widget: the hover state that the hyperlink
// label and the picture button draw.
//
// Hover begins when the pointer enters the widget or moves inside it, and ends
// when it leaves, moves outside it or the widget is hidden.  A widget that
// shows no hover while the left mouse button is held (the picture button)
// asks for Begin::kWithLeftButtonUp: hover then begins only while that button
// is up.  The widget is redrawn whenever its hover changes.
#pragma once

#include <QObject>

class QWidget;

namespace korvel::ui {

class HoverTracker : public QObject {
  Q_OBJECT

public:
  enum class Begin { kAlways, kWithLeftButtonUp };

  // Follows `widget`, which becomes this tracker's parent.
  explicit HoverTracker(QWidget* widget, Begin begin = Begin::kAlways);

  [[nodiscard]] bool hovered() const { return hovered_; }

signals:
  void hoveredChanged(bool hovered);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setHovered(bool hovered);

  QWidget* widget_;
  Begin begin_;
  bool hovered_ = false;
};

}  // namespace korvel::ui
