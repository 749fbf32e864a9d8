// SPDX-License-Identifier: MIT
#include "hyperlink_label.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

#include "desktop.h"

namespace korvel::ui {
namespace {

constexpr QColor kNormalColour{0, 0, 255};
constexpr QColor kVisitedColour{128, 0, 0};
constexpr QColor kHoverColour{49, 106, 197};

}  // namespace

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  // WA_Hover makes Qt send HoverEnter, HoverMove and HoverLeave, which event() turns into the
  // hover state.
  setAttribute(Qt::WA_Hover);
}

bool HyperlinkLabel::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      // Moves during a press reach the label from outside it too.
      setHovered(rect().contains(static_cast<QHoverEvent*>(event)->position().toPoint()));
      break;
    case QEvent::HoverLeave:
    case QEvent::Hide:
      setHovered(false);
      break;
    default:
      break;
  }
  // The base class still handles every event, including the hover events looked at above.
  return QWidget::event(event);
}

void HyperlinkLabel::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  update();
  emit hoveredChanged(hovered_);
}

void HyperlinkLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void HyperlinkLabel::setTarget(const QString& target) {
  target_ = target;
}

QColor HyperlinkLabel::textColour() const {
  if (hovered()) return kHoverColour;
  return visited_ ? kVisitedColour : kNormalColour;
}

void HyperlinkLabel::openTarget() {
  // An empty target does nothing, and the visited state stays as it was.
  if (target_.isEmpty()) return;
  Desktop& desktop = CurrentDesktop();
  // The html handler is tried only when the desktop's default handler returns false.
  const bool started = desktop.OpenWebAddress(target_) || desktop.StartHtmlHandler(target_);
  setVisited(started);
  if (started) update();
}

void HyperlinkLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The label paints its whole rect, in the palette's Window colour, before drawing the text.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(textColour());
  painter.setFont(font());
  // No Qt::TextShowMnemonic: an ampersand is drawn as it is.
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The press is accepted so it does not propagate to the parent.
  event->accept();
  openTarget();
}

void HyperlinkLabel::setVisited(bool visited) {
  if (visited == visited_) return;
  visited_ = visited;
  update();
  emit visitedChanged(visited_);
}

}  // namespace korvel::ui
