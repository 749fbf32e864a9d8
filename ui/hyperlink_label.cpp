#include "hyperlink_label.h"

#include <QEnterEvent>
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
  setMouseTracking(true);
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
  if (hovered_) return kHoverColour;
  return visited_ ? kVisitedColour : kNormalColour;
}

void HyperlinkLabel::openTarget() {
  if (target_.isEmpty()) return;
  Desktop& desktop = CurrentDesktop();
  const bool started = desktop.OpenWebAddress(target_) || desktop.StartHtmlHandler(target_);
  setVisited(started);
  if (started) update();
}

void HyperlinkLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(textColour());
  painter.setFont(font());
  // No Qt::TextShowMnemonic: an ampersand is drawn as it is.
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

void HyperlinkLabel::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void HyperlinkLabel::leaveEvent(QEvent* event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void HyperlinkLabel::mouseMoveEvent(QMouseEvent* event) {
  setHovered(rect().contains(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  openTarget();
}

void HyperlinkLabel::setVisited(bool visited) {
  if (visited == visited_) return;
  visited_ = visited;
  update();
  emit visitedChanged(visited_);
}

void HyperlinkLabel::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  update();
  emit hoveredChanged(hovered_);
}

}  // namespace korvel::ui
