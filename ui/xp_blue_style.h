// SPDX-License-Identifier: MIT
// The XP look in its blue colour scheme, for the standard controls only.
//
// Push buttons get the rounded dark-blue frame over a white-to-beige face,
// an orange inner rim under the pointer, a blue one when focused and a
// darker face while pressed; edit boxes a one-pixel blue-grey frame around
// their white panel.  Everything else is drawn by the base style.
#pragma once

#include <QProxyStyle>

namespace korvel::ui {

class XpBlueStyle : public QProxyStyle {
  Q_OBJECT

public:
  // Takes ownership of `base`; nullptr means the toolkit's default style.
  explicit XpBlueStyle(QStyle* base = nullptr);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

private:
  void drawButtonPanel(const QStyleOption* option, QPainter* painter) const;
  void drawEditPanel(const QStyleOption* option, QPainter* painter) const;
};

}  // namespace korvel::ui
