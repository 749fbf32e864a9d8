// SPDX-License-Identifier: MIT
// A flat button that shows one picture, the same in every state.
//
// The colour of the picture's top-left pixel is its transparent colour; the
// picture's alpha, where it has one, is kept too: the join button's rounded
// edges are partly transparent, so that the face colour shows through them.
// Each time the button is drawn:
//  1. the whole button is filled with the face colour at rest, or with the
//     lightened face colour (Lightened) while the pointer is over it or it is
//     pressed;
//  2. under the pointer and not pressed, a raised one-pixel edge is drawn
//     (3D highlight top and left, 3D shadow right and bottom); pressed, a
//     sunken one (shadow top and left, highlight right and bottom); at rest,
//     none.  The right and bottom sides own the two corners they share with
//     the others;
//  3. the picture is drawn at (0, 0), or at (1, 1) while pressed, without its
//     transparent pixels, over what is drawn, and cut off at the button's
//     edge;
//  4. no text and no focus mark.
// The button takes the focus by Tab, Space presses it, and releasing the
// mouse over it clicks it.  The hover state begins when the pointer moves
// onto the button while the left mouse button is up, active window or not,
// and ends when the pointer leaves.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace korvel::ui {

// (R + d, G + d, B + d) with d = min(32, 255 - R, 255 - G, 255 - B).
[[nodiscard]] QColor Lightened(const QColor& colour);

class PictureButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)

public:
  explicit PictureButton(QWidget* parent = nullptr);

  // Sets the picture; its top-left pixel gives the transparent colour.
  void setPicture(const QImage& picture);
  [[nodiscard]] bool hovered() const { return hovered_; }
  [[nodiscard]] QSize sizeHint() const override;

signals:
  void hoveredChanged(bool hovered);

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void setHovered(bool hovered);

  QPixmap picture_;
  bool hovered_ = false;
};

}  // namespace korvel::ui
