// SPDX-License-Identifier: MIT
// The main window, 窗口 (the class MainWindow): the program's only window.
//
// Outer size 520 x 256 with frame and title bar where the platform reports
// them, fixed; title "Korvel"; minimize and close but no maximize; the
// face-colour background; placed before it is first shown with its outer
// top-left at ((screen width - 520) / 2, (screen height - 256) / 2) on the
// whole primary screen.  Its eleven controls are created in the order
//   编辑框1 标签1 编辑框2 编辑框3 编辑框4 标签2 标签3 标签4 按钮1 超级链接框1 超级按钮1
// at fixed places, each with its name as object name.  The tab stops, in
// order, are 编辑框1 to 编辑框4, 按钮1 and 超级按钮1; Tab and Shift+Tab cycle
// through them.  A left press on the background or on a label starts a move
// of the window as soon as the pointer moves with the button still held, and
// that label does not see the press; a release that reaches the window after
// the move began (the window manager took the move too late to see it) ends
// the move again, so that the window is never left moving with no button held.  Enter and Esc reach
// the focused control as ordinary keys: no button is a default button and Esc
// does not close the window.  Closing the window destroys it.
//
// The window raises three events as signals: created (after all controls
// exist, before the first showing), the click of 按钮1 and the click of
// 超级按钮1.  The class has an ASCII name because Qt's meta-object compiler
// reads only those; 窗口 is its other name.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;

namespace korvel::ui {

class HyperlinkLabel;
class LineBox;
class PictureButton;

class MainWindow : public QWidget {
  Q_OBJECT

public:
  static constexpr QSize kOuterSize{520, 256};
  // The room the controls need: the client area is never made smaller.
  static constexpr QSize kMinimumClientSize{504, 216};

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Where the outer top-left corner goes on a screen with geometry `screen`.
  [[nodiscard]] static QPoint CentredPosition(const QRect& screen);

  // Raises the created event, shows the window and gives the focus to 编辑框1.
  void Open();

  [[nodiscard]] LineBox* 编辑框1() const { return edit1_; }
  [[nodiscard]] LineBox* 编辑框2() const { return edit2_; }
  [[nodiscard]] LineBox* 编辑框3() const { return edit3_; }
  [[nodiscard]] LineBox* 编辑框4() const { return edit4_; }
  [[nodiscard]] QLabel* 标签1() const { return label1_; }
  [[nodiscard]] QLabel* 标签2() const { return label2_; }
  [[nodiscard]] QLabel* 标签3() const { return label3_; }
  [[nodiscard]] QLabel* 标签4() const { return label4_; }
  [[nodiscard]] QPushButton* 按钮1() const { return button1_; }
  [[nodiscard]] HyperlinkLabel* 超级链接框1() const { return link1_; }
  [[nodiscard]] PictureButton* 超级按钮1() const { return picture_button1_; }

signals:
  void created();
  void convertClicked();  // a click of 按钮1, by mouse or Space
  void joinClicked();     // a click of 超级按钮1

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QLabel* MakeLabel(const char* name, const QRect& place, const QString& text);
  LineBox* MakeOutputBox(const char* name, const QRect& place);
  // Keeps the outer size at kOuterSize once the platform reports its frame.
  void FitToFrame();
  // A left press, move and release on the background or a label move the
  // window: true when `event` is one of them, and is taken.
  bool TakeForMove(QMouseEvent* event);
  void MoveWithButton(Qt::MouseButtons buttons);
  void ReleaseAfterMove();

  enum class MoveState { kIdle, kArmed, kStarted };
  MoveState move_ = MoveState::kIdle;
  LineBox* edit1_ = nullptr;
  LineBox* edit2_ = nullptr;
  LineBox* edit3_ = nullptr;
  LineBox* edit4_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label4_ = nullptr;
  QPushButton* button1_ = nullptr;
  HyperlinkLabel* link1_ = nullptr;
  PictureButton* picture_button1_ = nullptr;
  QMargins frame_;  // the frame that the client size was last fitted to
};

using 窗口 = MainWindow;

}  // namespace korvel::ui
