// SPDX-License-Identifier: MIT
#include "picture_button.h"

#include <QGuiApplication>
#include <QHoverEvent>
#include <QPainter>

#include <algorithm>

namespace korvel::ui {

QColor Lightened(const QColor& colour) {
  const int r = colour.red();
  const int g = colour.green();
  const int b = colour.blue();
  // Each channel gains the same amount, at most 32, so none passes 255: (200,210,220) gives d =
  // min(32,55,45,35) = 32 and becomes (232,242,252); (240,240,240) gives d = 15 and becomes white.
  const int d = std::min({32, 255 - r, 255 - g, 255 - b});
  return QColor(r + d, g + d, b + d);
}

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // WA_Hover makes the widget receive the hover events that event() turns into the hovered state.
  setAttribute(Qt::WA_Hover);
}

bool PictureButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      // Moves while pressed reach the button from outside it too; a drag
      // from elsewhere onto it does not begin the hover.
      if (!rect().contains(static_cast<QHoverEvent*>(event)->position().toPoint())) {
        setHovered(false);
      } else if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        setHovered(true);
      }
      break;
    case QEvent::HoverLeave:
    // Hide clears the state too, so a button shown again does not start lit.
    case QEvent::Hide:
      setHovered(false);
      break;
    default:
      break;
  }
  return QAbstractButton::event(event);
}

void PictureButton::setHovered(bool hovered) {
  // An unchanged state costs no repaint and raises no signal.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  update();
  emit hoveredChanged(hovered_);
}

void PictureButton::setPicture(const QImage& picture) {
  if (picture.isNull()) {
    picture_ = QPixmap();
  } else {
    // The picture's own alpha (its rounded edges) is kept; the pixels of the
    // transparent colour become fully transparent.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // The top-left pixel gives the transparent colour; alpha is ignored in the comparison, so a
    // pixel of that colour becomes fully transparent whatever its own alpha.
    const QRgb transparent = image.pixel(0, 0) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if ((line[x] & RGB_MASK) == transparent) line[x] = 0;
      }
    }
    picture_ = QPixmap::fromImage(image);
  }
  // The size hint follows the picture, so the layout is told it may have changed.
  updateGeometry();
  update();
}

QSize PictureButton::sizeHint() const {
  return picture_.isNull() ? QSize(82, 25) : picture_.size();
}

void PictureButton::paintEvent(QPaintEvent* /*event*/) {
  const bool pressed = isDown();
  const QPalette& colours = palette();
  const QColor face = colours.color(QPalette::Window);
  const QColor light = colours.color(QPalette::Light);
  const QColor shadow = colours.color(QPalette::Dark);

  QPainter painter(this);
  painter.fillRect(rect(), pressed || hovered() ? Lightened(face) : face);

  if (pressed || hovered()) {
    // Hovered draws a raised edge (light top-left, shadow bottom-right); pressed swaps them into a
    // sunken edge.
    const QColor top_left = pressed ? shadow : light;
    const QColor bottom_right = pressed ? light : shadow;
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.fillRect(0, 0, right, 1, top_left);       // top, without the right corner
    painter.fillRect(0, 0, 1, bottom, top_left);      // left, without the bottom corner
    // Right and bottom edges run the full length, so both far corners take the bottom-right
    // colour.
    painter.fillRect(right, 0, 1, height(), bottom_right);
    painter.fillRect(0, bottom, width(), 1, bottom_right);
  }

  if (!picture_.isNull()) {
    // Pressing shifts the picture one pixel right and down; the clip keeps it inside the button.
    const int offset = pressed ? 1 : 0;
    painter.setClipRect(rect());
    painter.drawPixmap(offset, offset, picture_);
  }
}

}  // namespace korvel::ui
