// SPDX-License-Identifier: MIT
// A web link drawn as a line of text, in the colour of its state.
//
// States: normal (0, 0, 255); visited (128, 0, 0); hover (49, 106, 197),
// which comes before visited.  The text is centred, without underline; an
// ampersand is shown as it is.  The background is the face colour.  The label
// never takes the focus; the pointer over it is a pointing hand.
//
// A left press (not the release) opens the target: the desktop's default
// handler first, then the web browser of Debian's alternatives.  The label
// is visited exactly when the last press started one of them; nothing is
// reported otherwise.
#pragma once

#include <QString>
#include <QWidget>

namespace korvel::ui {

class HyperlinkLabel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(QString target READ target WRITE setTarget)
  Q_PROPERTY(bool visited READ visited NOTIFY visitedChanged)
  Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)

public:
  explicit HyperlinkLabel(QWidget* parent = nullptr);

  [[nodiscard]] QString text() const { return text_; }
  void setText(const QString& text);
  [[nodiscard]] QString target() const { return target_; }
  void setTarget(const QString& target);
  [[nodiscard]] bool visited() const { return visited_; }
  [[nodiscard]] bool hovered() const { return hovered_; }

  // The colour that the text is drawn in now.
  [[nodiscard]] QColor textColour() const;

  // Opens the target as a press does.
  void openTarget();

signals:
  void visitedChanged(bool visited);
  void hoveredChanged(bool hovered);

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void setVisited(bool visited);
  void setHovered(bool hovered);

  QString text_;
  QString target_;
  bool visited_ = false;
  bool hovered_ = false;
};

}  // namespace korvel::ui
