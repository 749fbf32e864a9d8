// SPDX-License-Identifier: MIT
#include "xp_blue_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace korvel::ui {
namespace {

// The colours of the blue scheme.
constexpr QColor kButtonBorder{0, 60, 116};
constexpr QColor kDisabledBorder{201, 199, 186};
constexpr QColor kFaceTop{255, 255, 255};
constexpr QColor kFaceMiddle{244, 243, 238};
constexpr QColor kFaceBottom{214, 208, 197};
constexpr QColor kPressedTop{209, 204, 193};
constexpr QColor kPressedBottom{239, 238, 232};
constexpr QColor kDisabledFace{245, 244, 234};
constexpr QColor kHotRimTop{255, 240, 207};
constexpr QColor kHotRimBottom{229, 151, 0};
constexpr QColor kFocusRimTop{206, 231, 255};
constexpr QColor kFocusRimBottom{105, 130, 238};
constexpr QColor kEditBorder{127, 157, 185};

QPainterPath Rounded(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

// A null base, as when QStyleFactory::create does not know a name, becomes Fusion; QProxyStyle
// owns whichever base it gets.
XpBlueStyle::XpBlueStyle(QStyle* base)
    : QProxyStyle(base != nullptr ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Push buttons need WA_Hover to get State_MouseOver and a repaint on enter and leave, on which the
// orange rim depends.
void XpBlueStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QPushButton*>(widget) != nullptr) widget->setAttribute(Qt::WA_Hover, true);
}

// Undoes polish in reverse order, so a widget moved to another style stops getting hover repaints.
void XpBlueStyle::unpolish(QWidget* widget) {
  if (qobject_cast<QPushButton*>(widget) != nullptr) widget->setAttribute(Qt::WA_Hover, false);
  QProxyStyle::unpolish(widget);
}

void XpBlueStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  switch (element) {
    case PE_PanelButtonCommand:
      drawButtonPanel(option, painter);
      return;
    case PE_PanelLineEdit:
      drawEditPanel(option, painter);
      return;
    case PE_FrameLineEdit: {
      painter->save();
      painter->setPen(option->state & State_Enabled ? kEditBorder : kDisabledBorder);
      painter->setBrush(Qt::NoBrush);
      // A QRect outline with a one-pixel pen reaches one pixel past its right and bottom edges;
      // shrinking by one keeps it inside.
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    case PE_FrameFocusRect:
      // Only push buttons get the dotted rectangle; every other widget's focus mark comes from the
      // base style below.
      if (qobject_cast<const QPushButton*>(widget) != nullptr) {
        // The dotted focus rectangle inside the button's face.
        painter->save();
        QPen dots(Qt::black, 1, Qt::DotLine);
        painter->setPen(dots);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int XpBlueStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // Zero shifts keep a pressed button's label where it was; the face change alone marks the
    // press.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
      return 0;
    // No space is reserved around a default button for an indicator this style does not draw.
    case PM_ButtonDefaultIndicator:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

void XpBlueStyle::drawButtonPanel(const QStyleOption* option, QPainter* painter) const {
  const bool enabled = option->state & State_Enabled;
  // State_On counts too, so a checked button keeps the pressed face.
  const bool pressed = option->state & (State_Sunken | State_On);
  const bool hot = enabled && (option->state & State_MouseOver);
  const bool focused = enabled && (option->state & State_HasFocus);
  // The half-pixel inset puts the one-pixel pen on pixel centres: a 75-wide rect at x 0 gives a
  // path from 0.5 to 74.5, stroking exactly columns 0 and 74.
  const QRectF outer = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);

  QLinearGradient face(outer.topLeft(), outer.bottomLeft());
  if (!enabled) {
    face.setColorAt(0, kDisabledFace);
    face.setColorAt(1, kDisabledFace);
  } else if (pressed) {
    face.setColorAt(0, kPressedTop);
    face.setColorAt(0.25, kPressedBottom);
    face.setColorAt(1, kPressedBottom);
  } else {
    face.setColorAt(0, kFaceTop);
    face.setColorAt(0.6, kFaceMiddle);
    face.setColorAt(0.88, kFaceMiddle.darker(103));
    face.setColorAt(1, kFaceBottom);
  }
  painter->setPen(QPen(enabled ? kButtonBorder : kDisabledBorder, 1));
  painter->setBrush(face);
  painter->drawPath(Rounded(outer, 3));

  // A pressed button has no rim; under the pointer the orange one wins over the focus one.
  if (!pressed && (hot || focused)) {
    // The rim inside the border: orange under the pointer, blue with the focus.
    QLinearGradient rim(outer.topLeft(), outer.bottomLeft());
    rim.setColorAt(0, hot ? kHotRimTop : kFocusRimTop);
    rim.setColorAt(1, hot ? kHotRimBottom : kFocusRimBottom);
    painter->setPen(QPen(QBrush(rim), 2));
    painter->setBrush(Qt::NoBrush);
    // With outer from 0.5, this path's left edge is at 2.0 and the 2-px pen covers 1.0 to 3.0:
    // columns 1 and 2, inside the border's column 0.
    painter->drawPath(Rounded(outer.adjusted(1.5, 1.5, -1.5, -1.5), 1.5));
  }
  painter->restore();
}

void XpBlueStyle::drawEditPanel(const QStyleOption* option, QPainter* painter) const {
  painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  // A frame option with lineWidth 0 is frameless; any other option gets the frame, drawn through
  // proxy() so a wrapping style can replace it.
  if (frame == nullptr || frame->lineWidth > 0) {
    proxy()->drawPrimitive(PE_FrameLineEdit, option, painter, nullptr);
  }
}

}  // namespace korvel::ui
