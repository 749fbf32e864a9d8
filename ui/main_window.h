// The main window, 窗口: the program's only window.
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
// of the window, and that label does not see the press.  Enter and Esc reach
// the focused control as ordinary keys: no button is a default button and Esc
// does not close the window.  Closing the window destroys it.
//
// The window raises three events, each to one handler given at construction:
// created (after all controls exist, before the first showing), the click of
// 按钮1 and the click of 超级按钮1.  (The class has no signals of its own:
// Qt's meta-object compiler reads only ASCII class names.)
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;

namespace korvel::ui {

class EditBox;
class HyperlinkLabel;
class PictureButton;

class 窗口 : public QWidget {
public:
  static constexpr QSize kOuterSize{520, 256};
  // The room the controls need: the client area is never made smaller.
  static constexpr QSize kMinimumClientSize{504, 216};

  // The handlers of the window's events; a missing one does nothing.
  struct EventHandlers {
    void (*created)() = nullptr;
    void (*convert_clicked)(窗口& window) = nullptr;  // a click of 按钮1, by mouse or Space
    void (*join_clicked)() = nullptr;                 // a click of 超级按钮1
  };

  窗口();
  explicit 窗口(const EventHandlers& handlers, QWidget* parent = nullptr);
  ~窗口() override;

  // Where the outer top-left corner goes on a screen with geometry `screen`.
  [[nodiscard]] static QPoint CentredPosition(const QRect& screen);

  // Raises the created event, shows the window and gives the focus to 编辑框1.
  void Open();

  [[nodiscard]] EditBox* 编辑框1() const { return edit1_; }
  [[nodiscard]] EditBox* 编辑框2() const { return edit2_; }
  [[nodiscard]] EditBox* 编辑框3() const { return edit3_; }
  [[nodiscard]] EditBox* 编辑框4() const { return edit4_; }
  [[nodiscard]] QLabel* 标签1() const { return label1_; }
  [[nodiscard]] QLabel* 标签2() const { return label2_; }
  [[nodiscard]] QLabel* 标签3() const { return label3_; }
  [[nodiscard]] QLabel* 标签4() const { return label4_; }
  [[nodiscard]] QPushButton* 按钮1() const { return button1_; }
  [[nodiscard]] HyperlinkLabel* 超级链接框1() const { return link1_; }
  [[nodiscard]] PictureButton* 超级按钮1() const { return picture_button1_; }

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QLabel* MakeLabel(const char* name, const QRect& place, const QString& text);
  EditBox* MakeEditBox(const char* name, const QRect& place, bool output);
  // Keeps the outer size at kOuterSize once the platform reports its frame.
  void FitToFrame();
  void StartMove();

  EventHandlers handlers_;
  EditBox* edit1_ = nullptr;
  EditBox* edit2_ = nullptr;
  EditBox* edit3_ = nullptr;
  EditBox* edit4_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QLabel* label4_ = nullptr;
  QPushButton* button1_ = nullptr;
  HyperlinkLabel* link1_ = nullptr;
  PictureButton* picture_button1_ = nullptr;
  QMargins frame_;  // the frame that the client size was last fitted to
};

}  // namespace korvel::ui
