// SPDX-License-Identifier: MIT
#include "hover_tracker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace korvel::ui {

// The tracker becomes the widget's child, so it is deleted with the widget. Mouse tracking makes
// MouseMove arrive with no button held, so a move alone can begin hover.
HoverTracker::HoverTracker(QWidget* widget, Begin begin) : QObject(widget), widget_(widget), begin_(begin) {
  widget->setMouseTracking(true);
  widget->installEventFilter(this);
}

bool HoverTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched != widget_) return false;
  switch (event->type()) {
    case QEvent::Enter:
      if (begin_ == Begin::kAlways || !(QApplication::mouseButtons() & Qt::LeftButton)) setHovered(true);
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      setHovered(false);
      break;
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      // While a button is held the widget keeps receiving moves after the pointer has left it. A
      // point outside its rect ends hover there, since no Leave has come yet.
      if (!widget_->rect().contains(move->position().toPoint())) {
        setHovered(false);
      } else if (begin_ == Begin::kAlways || !(move->buttons() & Qt::LeftButton)) {
        setHovered(true);
      }
      break;
    }
    default:
      break;
  }
  // Every event still reaches the widget: the filter only watches and never consumes.
  return false;
}

void HoverTracker::setHovered(bool hovered) {
  // Enter and each MouseMove call this again and again; only a real change redraws and emits.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  widget_->update();  // both widgets draw their hover
  emit hoveredChanged(hovered_);
}

}  // namespace korvel::ui
