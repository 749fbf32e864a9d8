// SPDX-License-Identifier: MIT
// The main window: its controls, keyboard navigation, moving, and the window
// itself.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <memory>

#include "convert_command.h"
#include "line_box.h"
#include "hyperlink_label.h"
#include "main_window.h"
#include "convert_window_test.h"
#include "picture_button.h"
#include "recording_desktop.h"

using korvel::ui::EditBox;
using korvel::ui::HyperlinkLabel;
using korvel::ui::LineBox;
using korvel::ui::OutputBox;
using korvel::ui::PictureButton;
using korvel::ui::窗口;
using korvel::ui::testing::RecordingDesktop;

class MainWindowTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void controlTable_data();
  void controlTable();
  void controlsAreCreatedInOrder();
  void noControlsOverlap();
  void windowProperties();
  void windowIsCentredOnThePrimaryScreen();
  void startsWithEmptyBoxesAndFocusInTheInput();

  void tabCycle_data();
  void tabCycle();
  void tabWithCtrlOrAltDoesNotNavigate_data();
  void tabWithCtrlOrAltDoesNotNavigate();
  void focusReturnsWhenTheWindowIsActivatedAgain();

  void escapeLeavesTheWindowOpen();
  void enterDoesNotConvert();

  void pressMovesTheWindow_data();
  void pressMovesTheWindow();
  void quickPressesOnALabelNeverLeaveAMove();

  void editBoxesHoldTextOfAnyLength();
  void outputBoxesAreReadOnlyButSelectable_data();
  void outputBoxesAreReadOnlyButSelectable();
  void selectionIsHiddenWithoutFocus();

private:
  // Unlike QVERIFY, qFatal ends the whole run when a control is missing, because every later step
  // would dereference the null.
  template <typename T>
  T* control(const char* name) const {
    T* found = window_->findChild<T*>(QString::fromUtf8(name));
    if (found == nullptr) qFatal("no control %s", name);
    return found;
  }
  void openWindow();

  std::unique_ptr<RecordingDesktop> desktop_;
  QPointer<窗口> window_;
};

void MainWindowTest::init() {
  desktop_ = std::make_unique<RecordingDesktop>();
  openWindow();
}

void MainWindowTest::cleanup() {
  delete window_.data();
  desktop_.reset();
}

// Waits for the window to become active, not just exposed, because the focus and keyboard tests
// need keys delivered to it.
void MainWindowTest::openWindow() {
  window_ = korvel::ui::testing::NewConvertWindow();
  window_->Open();
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

// Each row describes one direct child of the window; geometry is in window coordinates and must
// match exactly.
void MainWindowTest::controlTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("place");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("tabStop");
  QTest::addColumn<bool>("readOnly");

  // Name, kind, left/top/width/height, text at start, tab stop, read-only.
  QTest::newRow("超级链接框1: hyperlink label")
      << "超级链接框1" << "korvel::ui::HyperlinkLabel" << QRect(88, 4, 320, 16) << " Tumbrix 软 件 区 " << false << false;
  // The link's shown text keeps its spaces, even though its accessible name has none.
  QTest::newRow("标签1: label of the input")
      << "标签1" << "QLabel" << QRect(15, 35, 72, 24) << "需转换地址：" << false << false;
  QTest::newRow("编辑框1: input box")
      << "编辑框1" << "korvel::ui::LineBox" << QRect(90, 34, 408, 24) << "" << true << false;
  QTest::newRow("按钮1: the Convert button")
      << "按钮1" << "QPushButton" << QRect(108, 70, 82, 25) << "转换" << true << false;
  QTest::newRow("超级按钮1: picture button")
      << "超级按钮1" << "korvel::ui::PictureButton" << QRect(367, 68, 82, 25) << "" << true << false;
  QTest::newRow("标签2: FlashGet label")
      << "标签2" << "QLabel" << QRect(10, 112, 40, 24) << "快车：" << false << false;
  QTest::newRow("编辑框2: FlashGet output")
      << "编辑框2" << "korvel::ui::LineBox" << QRect(88, 104, 416, 32) << "" << true << true;
  QTest::newRow("标签3: QQ Whirlwind label")
      << "标签3" << "QLabel" << QRect(10, 152, 48, 24) << "QQ旋风：" << false << false;
  QTest::newRow("编辑框3: QQ Whirlwind output")
      << "编辑框3" << "korvel::ui::LineBox" << QRect(88, 144, 416, 32) << "" << true << true;
  QTest::newRow("标签4: Thunder label")
      << "标签4" << "QLabel" << QRect(10, 192, 40, 24) << "迅雷：" << false << false;
  QTest::newRow("编辑框4: Thunder output")
      << "编辑框4" << "korvel::ui::LineBox" << QRect(88, 184, 416, 32) << "" << true << true;
}

void MainWindowTest::controlTable() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QRect, place);
  QFETCH(QString, text);
  QFETCH(bool, tabStop);
  QFETCH(bool, readOnly);

  QWidget* widget = window_->findChild<QWidget*>(name);
  QVERIFY2(widget != nullptr, qPrintable(name));
  // className names the most-derived class with its namespace, so a control of a subclass fails
  // its row.
  QCOMPARE(widget->metaObject()->className(), kind);
  QCOMPARE(widget->parentWidget(), window_.data());
  QCOMPARE(widget->geometry(), place);
  QVERIFY(widget->isVisible());
  QVERIFY(widget->isEnabled());
  // A control that is not a tab stop must take no focus at all, not even by click.
  QCOMPARE(bool(widget->focusPolicy() & Qt::TabFocus), tabStop);
  if (!tabStop) QCOMPARE(widget->focusPolicy(), Qt::NoFocus);

  // Each kind of control has its own checks, chosen by the first cast that succeeds; any other
  // kind fails the row.
  if (auto* box = qobject_cast<LineBox*>(widget)) {
    QCOMPARE(box->text(), text);
    QCOMPARE(box->isReadOnly(), readOnly);
    QCOMPARE(box->cursorPosition(), 0);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(!label->wordWrap());
    QVERIFY(!readOnly);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QCOMPARE(button->text(), text);
    // Neither default nor auto-default, so Return in a box never clicks the button;
    // enterDoesNotConvert relies on this.
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
    QVERIFY(button->icon().isNull());
  } else if (auto* link = qobject_cast<HyperlinkLabel*>(widget)) {
    QCOMPARE(link->text(), text);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
  } else if (auto* picture = qobject_cast<PictureButton*>(widget)) {
    QCOMPARE(picture->text(), text);
    QCOMPARE(picture->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(picture->toolTip().isEmpty());
  } else {
    QFAIL("unexpected kind of control");
  }
}

// children() lists the widgets in the order they were parented, which is also their stacking
// order, and differs from the tab order checked in tabCycle.
void MainWindowTest::controlsAreCreatedInOrder() {
  QStringList order;
  for (QObject* child : window_->children()) {
    if (child->isWidgetType()) order << child->objectName();
  }
  const QStringList expected{"编辑框1", "标签1", "编辑框2", "编辑框3", "编辑框4", "标签2",
                             "标签3", "标签4", "按钮1", "超级链接框1", "超级按钮1"};
  QCOMPARE(order, expected);
}

void MainWindowTest::noControlsOverlap() {
  const QList<QWidget*> controls = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Eleven direct children give 55 pairs, and each pair is compared once through j > i.
  QCOMPARE(controls.size(), 11);
  QRect all;
  for (qsizetype i = 0; i < controls.size(); ++i) {
    all |= controls[i]->geometry();
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
               qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
    }
  }
  // right() and bottom() are inclusive, hence the +1; the far edges come from the output boxes: 88
  // + 416 = 504 and 184 + 32 = 216.
  QCOMPARE(all.right() + 1, 504);
  QCOMPARE(all.bottom() + 1, 216);
}

void MainWindowTest::windowProperties() {
  QCOMPARE(window_->windowTitle(), QStringLiteral("Korvel"));
  QCOMPARE(window_->objectName(), QStringLiteral("窗口"));
  QVERIFY(window_->isWindow());
  QCOMPARE(window_->parentWidget(), nullptr);  // its own task-bar entry

  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(flags & Qt::WindowTitleHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(!(flags & Qt::WindowStaysOnTopHint));

  // Fixed: no resizing by the user.
  QCOMPARE(window_->minimumSize(), window_->maximumSize());
  // The offscreen platform reports no frame, so the client area is the whole
  // outer size.
  QCOMPARE(window_->frameGeometry().size(), QSize(520, 256));
  // Closing the window deletes it, which the QPointer in window_ notices.
  QVERIFY(window_->testAttribute(Qt::WA_DeleteOnClose));

  const QList<QSize> sizes = window_->windowIcon().availableSizes();
  for (const int size : {16, 24, 32, 48, 64, 72, 96, 128}) {
    QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
  }
  QVERIFY(window_->windowIcon().pixmap(QSize(32, 32)).toImage().hasAlphaChannel());

  // The face colour fills the background.
  const QImage shot = window_->grab().toImage();
  // Point (4, 100) lies left of every control, since the labels start at x 10, so only the
  // background is drawn there.
  QCOMPARE(shot.pixelColor(4, 100), window_->palette().color(QPalette::Window));
}

void MainWindowTest::windowIsCentredOnThePrimaryScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The centre is computed from the 520x256 outer size against the primary screen's geometry.
  const QPoint expected(screen.x() + (screen.width() - 520) / 2, screen.y() + (screen.height() - 256) / 2);
  QCOMPARE(window_->frameGeometry().topLeft(), expected);

  // Halves are rounded toward zero.
  QCOMPARE(窗口::CentredPosition(QRect(0, 0, 1024, 768)), QPoint(252, 256));
  // With integer division toward zero: (1024-520)/2 = 252 and (768-256)/2 = 256; adding one pixel
  // gives 505/2 = 252 and 513/2 = 256, the same point.
  QCOMPARE(窗口::CentredPosition(QRect(0, 0, 1025, 769)), QPoint(252, 256));
  // Screens smaller than the window give negative positions: (400-520)/2 = -60, and (401-520)/2 =
  // -119/2 = -59 when rounded toward zero.
  QCOMPARE(窗口::CentredPosition(QRect(0, 0, 400, 200)), QPoint(-60, -28));
  QCOMPARE(窗口::CentredPosition(QRect(0, 0, 401, 201)), QPoint(-59, -27));
}

void MainWindowTest::startsWithEmptyBoxesAndFocusInTheInput() {
  QVERIFY(control<LineBox>("编辑框1")->text().isEmpty());
  for (const char* name : {"编辑框2", "编辑框3", "编辑框4"}) QVERIFY(control<OutputBox>(name)->text().isEmpty());
  QCOMPARE(QApplication::focusWidget(), control<QWidget>("编辑框1"));
  QCOMPARE(control<LineBox>("编辑框1")->cursorPosition(), 0);
}

// Seven presses from 编辑框1 go once round the five tab stops and on to the next. Labels and the link
// are skipped because they take no focus, and 按钮1 comes after the boxes.
void MainWindowTest::tabCycle_data() {
  QTest::addColumn<bool>("backward");
  QTest::addColumn<QStringList>("visited");
  QTest::newRow("Tab goes forward and wraps to 编辑框1")
      << false << QStringList{"编辑框2", "编辑框3", "编辑框4", "按钮1", "超级按钮1", "编辑框1", "编辑框2"};
  QTest::newRow("Shift+Tab goes back, from 编辑框1 straight to 超级按钮1")
      << true << QStringList{"超级按钮1", "按钮1", "编辑框4", "编辑框3", "编辑框2", "编辑框1", "超级按钮1"};
}

void MainWindowTest::tabCycle() {
  QFETCH(bool, backward);
  QFETCH(QStringList, visited);
  QCOMPARE(QApplication::focusWidget(), control<QWidget>("编辑框1"));
  QStringList seen;
  for (qsizetype i = 0; i < visited.size(); ++i) {
    QWidget* focused = QApplication::focusWidget();
    if (backward) {
      // Qt delivers Shift+Tab as Key_Backtab with Shift, so the same key and modifier are sent
      // here.
      QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
      QTest::keyClick(focused, Qt::Key_Tab);
    }
    seen << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(seen, visited);
}

void MainWindowTest::tabWithCtrlOrAltDoesNotNavigate_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier);
  QTest::newRow("Alt+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::AltModifier);
  QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
}

// Focus is put in the middle of the cycle, so a move in either direction would show.
void MainWindowTest::tabWithCtrlOrAltDoesNotNavigate() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QWidget* start = control<QWidget>("编辑框3");
  start->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(start, Qt::Key(key), modifiers);
  QCOMPARE(QApplication::focusWidget(), start);
}

void MainWindowTest::focusReturnsWhenTheWindowIsActivatedAgain() {
  QWidget* box = control<QWidget>("编辑框3");
  // Two Tabs from 编辑框1 put focus in 编辑框3, away from the widget that takes focus first.
  QTest::keyClick(control<QWidget>("编辑框1"), Qt::Key_Tab);
  QTest::keyClick(control<QWidget>("编辑框2"), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), box);

  QWidget other;
  // A second top-level window takes activation, so the box loses focus without any widget in the
  // main window being touched.
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QVERIFY(!box->hasFocus());

  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_));
  // Activating the window again gives focus back to the box that held it, not to the first tab
  // stop.
  QCOMPARE(QApplication::focusWidget(), box);
}

void MainWindowTest::escapeLeavesTheWindowOpen() {
  QTest::keyClick(control<QWidget>("编辑框1"), Qt::Key_Escape);
  // Escape is sent both to the focused box and to the window itself, then F1; processing events
  // afterwards lets any queued close or deletion happen before the checks.
  QTest::keyClick(window_, Qt::Key_Escape);
  QTest::keyClick(control<QWidget>("编辑框1"), Qt::Key_F1);
  QCoreApplication::processEvents();
  QVERIFY(!window_.isNull());
  QVERIFY(window_->isVisible());
  // A single top-level widget means that no help or other window was opened.
  QCOMPARE(QApplication::topLevelWidgets().size(), 1);
}

void MainWindowTest::enterDoesNotConvert() {
  QSignalSpy clicks(control<QPushButton>("按钮1"), &QPushButton::clicked);
  LineBox* input = control<LineBox>("编辑框1");
  QTest::keyClicks(input, "abc");
  QTest::keyClick(input, Qt::Key_Return);
  // Key_Enter is the keypad key and Key_Return the main one, and neither may click 按钮1.
  QTest::keyClick(input, Qt::Key_Enter);
  QCOMPARE(clicks.count(), 0);
  QCOMPARE(QApplication::focusWidget(), input);
  QCOMPARE(input->text(), QStringLiteral("abc"));
  for (const char* name : {"编辑框2", "编辑框3", "编辑框4"}) QVERIFY(control<OutputBox>(name)->text().isEmpty());

  // Nor from the button's neighbours.
  QTest::keyClick(control<QWidget>("编辑框4"), Qt::Key_Return);
  // 编辑框4 comes just before 按钮1 in the tab order, and Return there still clicks nothing; no message
  // was recorded either.
  QCOMPARE(clicks.count(), 0);
  QVERIFY(desktop_->messages.isEmpty());
}

void MainWindowTest::pressMovesTheWindow_data() {
  QTest::addColumn<QString>("target");  // a control, or empty for the background
  QTest::addColumn<QPoint>("at");       // in window coordinates
  QTest::addColumn<bool>("moves");

  // childAt in the test must find the expected control, or none for the background, so a moved
  // control fails here rather than testing the wrong spot.
  QTest::newRow("background left of the labels") << QString() << QPoint(4, 100) << true;
  QTest::newRow("background between the buttons") << QString() << QPoint(250, 80) << true;
  QTest::newRow("background below the boxes") << QString() << QPoint(300, 240) << true;
  QTest::newRow("标签1 需转换地址：") << "标签1" << QPoint(20, 45) << true;
  QTest::newRow("标签2 快车：") << "标签2" << QPoint(20, 120) << true;
  QTest::newRow("标签3 QQ旋风：") << "标签3" << QPoint(20, 160) << true;
  QTest::newRow("标签4 迅雷：") << "标签4" << QPoint(20, 200) << true;
  QTest::newRow("hyperlink label opens instead") << "超级链接框1" << QPoint(200, 10) << false;
  QTest::newRow("input box") << "编辑框1" << QPoint(200, 45) << false;
  QTest::newRow("output box") << "编辑框3" << QPoint(200, 160) << false;
  QTest::newRow("push button") << "按钮1" << QPoint(140, 80) << false;
  QTest::newRow("picture button") << "超级按钮1" << QPoint(400, 80) << false;
}

void MainWindowTest::pressMovesTheWindow() {
  QFETCH(QString, target);
  QFETCH(QPoint, at);
  QFETCH(bool, moves);

  QWidget* under = window_->childAt(at);
  QCOMPARE(under != nullptr ? under->objectName() : QString(), target);
  // The event goes to the widget under the point, just as a real press would, and falls back to
  // the window over the background.
  QWidget* receiver = under != nullptr ? under : window_.data();
  const QPoint local = receiver->mapFrom(window_, at);

  // A click without dragging starts no move.
  QTest::mouseClick(receiver, Qt::LeftButton, {}, local);
  // A press and release at the same point records no move.
  QVERIFY(desktop_->moved_windows.isEmpty());

  // Pressing and dragging does, once the pointer moves with the button held.
  QTest::mousePress(receiver, Qt::LeftButton, {}, local);
  // A press alone does not start a move; the move begins only when the pointer moves with the
  // button still held.
  QVERIFY(desktop_->moved_windows.isEmpty());
  QTest::mouseMove(receiver, local + QPoint(6, 3));
  QTest::mouseMove(receiver, local + QPoint(12, 6));
  QTest::mouseRelease(receiver, Qt::LeftButton, {}, local + QPoint(12, 6));

  // Exactly one move: the label keeps the press from reaching the window too.
  QCOMPARE(desktop_->moved_windows.size(), moves ? 1 : 0);
  // The move is recorded against this window and not some other one.
  if (moves) QCOMPARE(desktop_->moved_windows.first().data(), window_.data());
  // The release came here, so the window manager had not taken the move in
  // time: it is ended again.
  QCOMPARE(desktop_->ended_moves.size(), moves ? 1 : 0);
  // The release reached the application, so the move that was started is ended again and nothing
  // is left moving.
  QVERIFY(!desktop_->moving());

  // The right button moves nothing.
  QTest::mouseClick(receiver, Qt::RightButton, {}, receiver->mapFrom(window_, at));
  // The count stays as it was after the drag, so a right click adds no move.
  QCOMPARE(desktop_->moved_windows.size(), moves ? 1 : 0);
}

void MainWindowTest::quickPressesOnALabelNeverLeaveAMove() {
  // Presses and releases in quick succession on 快车：, some with a small
  // drag in between, some with a motion after the button was already up:
  // after each, the window manager holds no move.
  QLabel* label = control<QLabel>("标签2");
  // (20, 12) in the label's own coordinates, inside the 40x24 label.
  const QPoint at(20, 12);
  int drags = 0;
  // Sixty rounds of i % 3 give 20 clicks, 20 drags and 20 late motions.
  for (int i = 0; i < 60; ++i) {
    QTest::mousePress(label, Qt::LeftButton, {}, at);
    switch (i % 3) {
      case 0:  // a click
        break;
      case 1:  // a drag of a few pixels
        QTest::mouseMove(label, at + QPoint(3, 1));
        ++drags;
        break;
      case 2: {  // a motion that arrives with the button already up
        // This event is built by hand because QTest's mouseMove would report the button state; it
        // carries no buttons, as a motion does when it arrives after the release.
        QMouseEvent late(QEvent::MouseMove, QPointF(at + QPoint(2, 0)), label->mapToGlobal(QPointF(at + QPoint(2, 0))),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &late);
        break;
      }
    }
    QTest::mouseRelease(label, Qt::LeftButton, {}, at);
    QVERIFY2(!desktop_->moving(), qPrintable(QString::number(i)));
  }
  // Only the 20 drags start a move, and each of them is ended by its release; clicks and late
  // motions add none.
  QCOMPARE(desktop_->moved_windows.size(), drags);
  QCOMPARE(desktop_->ended_moves.size(), drags);
  // The next key reaches the focused control.
  QTest::keyClicks(control<QWidget>("编辑框1"), "k");
  // The key lands in the input box, so no grab or move is left behind by the presses.
  QCOMPARE(control<LineBox>("编辑框1")->text(), QStringLiteral("k"));
}

void MainWindowTest::editBoxesHoldTextOfAnyLength() {
  // 100000 characters, the same text for the input box and for each output box.
  const QString longText(100000, u'x');
  auto* edit = control<EditBox>("编辑框1");
  edit->setText(longText);
  QCOMPARE(edit->text().size(), longText.size());
  for (const char* name : {"编辑框2", "编辑框3", "编辑框4"}) {
    auto* box = control<OutputBox>(name);
    box->setText(longText);
    QCOMPARE(box->text().size(), longText.size());
  }
  // Pasting goes through the same limit as typing.
  auto* input = control<LineBox>("编辑框1");
  // The clipboard holds the long text plus "yz", so a paste that was cut short would come up short
  // of 100002.
  input->clear();
  QGuiApplication::clipboard()->setText(longText + QStringLiteral("yz"));
  QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(input->text().size(), longText.size() + 2);
}

void MainWindowTest::outputBoxesAreReadOnlyButSelectable_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("编辑框2") << "编辑框2";
  QTest::newRow("编辑框3") << "编辑框3";
  QTest::newRow("编辑框4") << "编辑框4";
}

void MainWindowTest::outputBoxesAreReadOnlyButSelectable() {
  QFETCH(QString, name);
  auto* box = window_->findChild<OutputBox*>(name);
  QVERIFY(box != nullptr);
  box->setText(QStringLiteral("qqdl://YWJj"));

  // A click near the right end gives the read-only box focus, which selecting and copying need.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 5, box->height() / 2));
  QCOMPARE(QApplication::focusWidget(), box);
  QTest::keyClicks(box, "zz");
  QTest::keyClick(box, Qt::Key_Backspace);
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  // Typing, Backspace and Ctrl+V were all ignored, so the text is still what was set.
  QCOMPARE(box->text(), QStringLiteral("qqdl://YWJj"));

  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(box->selectedText(), QStringLiteral("qqdl://YWJj"));
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("qqdl://YWJj"));

  // Same white background and black text as the input box.
  auto* input = window_->findChild<EditBox*>(QStringLiteral("编辑框1"));
  // Base and Text must match the input box in the active group and be white and black.
  for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text}) {
    QCOMPARE(box->palette().color(QPalette::Active, role), input->palette().color(QPalette::Active, role));
  }
  QCOMPARE(box->palette().color(QPalette::Base), QColor(Qt::white));
  QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::black));
  box->deselect();
  const QImage shot = box->grab().toImage();
  // After deselecting, a point 4 pixels from the right edge is past the short text and shows the
  // plain white base.
  QCOMPARE(shot.pixelColor(box->width() - 4, box->height() / 2), QColor(Qt::white));
}

void MainWindowTest::selectionIsHiddenWithoutFocus() {
  auto* box = control<EditBox>("编辑框1");
  box->setText(QStringLiteral("WWWWWWWWWWWWWWWW"));
  box->selectAll();
  const QPalette& colours = box->palette();
  // In the inactive group, the highlight equals the base and the highlighted text equals the text,
  // so an inactive selection looks like unselected text.
  QCOMPARE(colours.color(QPalette::Inactive, QPalette::Highlight), colours.color(QPalette::Inactive, QPalette::Base));
  QCOMPARE(colours.color(QPalette::Inactive, QPalette::HighlightedText),
           colours.color(QPalette::Inactive, QPalette::Text));

  // With the window inactive the selection is kept but drawn like plain text.
  QWidget other;
  // Another active window puts the box's window in the inactive group without clearing its
  // selection.
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QCOMPARE(box->selectedText(), box->text());
  const QImage shot = box->grab().toImage();
  const QColor highlight = colours.color(QPalette::Active, QPalette::Highlight);
  // Along the middle row from x 3 to 59, across the selected Ws, no pixel may use the active
  // highlight colour.
  for (int x = 3; x < 60; ++x) {
    QVERIFY(shot.pixelColor(x, box->height() / 2) != highlight);
  }
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
