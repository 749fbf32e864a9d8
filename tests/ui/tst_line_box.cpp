// SPDX-License-Identifier: MIT
// The line boxes with long texts: what is laid out, scrolling, selecting and
// copying by keyboard and mouse, and editing in the input box.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "charset.h"
#include "line_box.h"
#include "event_pump.h"
#include "long_address.h"
#include "main_window.h"
#include "recording_desktop.h"

using korvel::ui::EditBox;
using korvel::ui::LineBox;
using korvel::ui::OutputBox;
using korvel::ui::窗口;
using korvel::ui::testing::LongAddress;
using korvel::ui::testing::RecordingDesktop;

namespace {

// Whether the box shows any dark ink, that is text, inside its frame.
bool ShowsText(QWidget* box) {
  // The box is grabbed as rendered, so the scan sees what is painted, not the text it holds; a
  // grab that shows no dark pixel gives false.
  const QImage image = box->grab().toImage();
  // Leaving 4 pixels on every side keeps the frame out of the scan; a box 8 pixels high or less
  // has no row scanned and always gives false.
  for (int y = 4; y < image.height() - 4; ++y) {
    for (int x = 4; x < image.width() - 4; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Dark means all three channels below 110, so a grey of (120, 120, 120) or a colour with one
      // bright channel is not taken for text; the first dark pixel ends the search.
      if (pixel.red() < 110 && pixel.green() < 110 && pixel.blue() < 110) return true;
    }
  }
  return false;
}

// Whether the box shows the selection colour anywhere.
bool ShowsSelection(QWidget* box) {
  // Only an exact match with the Active group's highlight counts, so blended edge pixels or a
  // different palette group's highlight are not seen as a selection.
  const QColor highlight = box->palette().color(QPalette::Active, QPalette::Highlight);
  const QImage image = box->grab().toImage();
  for (int y = 4; y < image.height() - 4; ++y) {
    for (int x = 4; x < image.width() - 4; ++x) {
      if (image.pixelColor(x, y) == highlight) return true;
    }
  }
  return false;
}

// 8 << 20 is 8,388,608 characters, so a box that laid out its whole text would show it in
// laidOutLength.
constexpr qsizetype kLong = qsizetype{8} << 20;

}  // namespace

// init gives each test a fresh RecordingDesktop and window, and cleanup deletes the window before
// the desktop; long_text_ is built once in initTestCase and only read by the tests.
class LineBoxTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void longTextIsLaidOutOnlyInView_data();
  void longTextIsLaidOutOnlyInView();
  void keysScrollThroughALongText_data();
  void keysScrollThroughALongText();
  void wholeLongTextIsSelectedAndCopied_data();
  void wholeLongTextIsSelectedAndCopied();
  void shiftEndSelectsTheRestAndCopiesIt();
  void mouseDragSelectsAndScrolls();
  void doubleClickSelectsAWordTripleClickAll();
  void tabIntoAnOutputBoxSelectsAll();
  void selectionGoesWithTheFocus();
  void outputBoxTakesNoTyping();

  void typingUndoAndRedo();
  void backspaceDeleteAndCut();
  void pastingALongTextKeepsItWhole();
  void pastedLineBreaksAndTabsAtTheEndStayOut_data();
  void pastedLineBreaksAndTabsAtTheEndStayOut();
  void inputMethodCommitsAndShowsItsText();
  void editKeepsTheViewWhereItWas();
  void contextMenuOffersTheCommandsThatApply_data();
  void contextMenuOffersTheCommandsThatApply();
  void readingALongTextServesTheWindowAndKeepsWhatWasThere_data();
  void readingALongTextServesTheWindowAndKeepsWhatWasThere();

private:
  // output, input and box find the controls by the object names that the _data rows also use, so a
  // row's name and these getters reach the same widget.
  OutputBox* output() const { return window_->编辑框2(); }
  EditBox* input() const { return window_->编辑框1(); }
  LineBox* box(const QString& name) const { return window_->findChild<LineBox*>(name); }

  std::unique_ptr<RecordingDesktop> desktop_;
  // A QPointer becomes null when the window is deleted elsewhere, as the timer in the reading test
  // does; cleanup's delete then gets a null pointer, which does nothing.
  QPointer<窗口> window_;
  QString long_text_;
};

void LineBoxTest::initTestCase() {
  // The bytes are read as Latin-1, one character per byte, so the text is exactly kLong characters
  // long, as the length checks expect.
  long_text_ = QString::fromLatin1(LongAddress(kLong));
}

void LineBoxTest::init() {
  desktop_ = std::make_unique<RecordingDesktop>();
  window_ = new 窗口;
  window_->Open();
  // The window must be active, not just exposed, because the tests type into the boxes and look
  // for the Active highlight.
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

void LineBoxTest::cleanup() {
  delete window_.data();
  desktop_.reset();
}

void LineBoxTest::longTextIsLaidOutOnlyInView_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("input box") << "编辑框1";
  QTest::newRow("output box") << "编辑框2";
}

void LineBoxTest::longTextIsLaidOutOnlyInView() {
  QFETCH(QString, name);
  LineBox* line = box(name);
  line->setText(long_text_);
  QCOMPARE(line->length(), kLong);
  QVERIFY(line->text() == long_text_);
  QVERIFY(ShowsText(line));
  // setText leaves the view at the start of the text.
  QCOMPARE(line->firstVisiblePosition(), 0);
  // A few screen widths of characters, not megabytes.
  QVERIFY2(line->laidOutLength() < 20000, qPrintable(QString::number(line->laidOutLength())));
  QVERIFY(line->laidOutLength() > 0);
}

void LineBoxTest::keysScrollThroughALongText_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("input box") << "编辑框1";
  QTest::newRow("output box") << "编辑框2";
}

void LineBoxTest::keysScrollThroughALongText() {
  QFETCH(QString, name);
  LineBox* line = box(name);
  line->setText(long_text_);
  line->setFocus(Qt::OtherFocusReason);

  // End takes the caret to position kLong, past the last character.
  QTest::keyClick(line, Qt::Key_End);
  QCOMPARE(line->cursorPosition(), kLong);
  // The end of the text is in view: less than a box width of it is hidden
  // on the right, and the view starts far into the text.
  QVERIFY(line->firstVisiblePosition() > kLong - 200);
  QVERIFY(line->laidOutLength() < 20000);
  QVERIFY(ShowsText(line));

  // Left moves one character back and the view follows only when needed.
  const qsizetype first = line->firstVisiblePosition();
  QTest::keyClick(line, Qt::Key_Left);
  QCOMPARE(line->cursorPosition(), kLong - 1);
  QCOMPARE(line->firstVisiblePosition(), first);

  QTest::keyClick(line, Qt::Key_Home);
  QCOMPARE(line->cursorPosition(), 0);
  QCOMPARE(line->firstVisiblePosition(), 0);

  // Right past the box's width scrolls by what the caret passes.
  for (int i = 0; i < 300; ++i) QTest::keyClick(line, Qt::Key_Right);
  QCOMPARE(line->cursorPosition(), 300);
  // Three hundred Rights from position 0 must have moved the view, yet it stays below 300 because
  // the caret at 300 has to stay in sight.
  QVERIFY(line->firstVisiblePosition() > 0);
  QVERIFY(line->firstVisiblePosition() < 300);
}

void LineBoxTest::wholeLongTextIsSelectedAndCopied_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("input box") << "编辑框1";
  QTest::newRow("output box") << "编辑框2";
}

void LineBoxTest::wholeLongTextIsSelectedAndCopied() {
  QFETCH(QString, name);
  LineBox* line = box(name);
  line->setText(long_text_);
  line->setFocus(Qt::OtherFocusReason);
  // Ctrl+A selects from 0 to the end, kLong characters.
  QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(line->selectionStart(), 0);
  QCOMPARE(line->selectionLength(), kLong);
  QVERIFY(ShowsSelection(line));
  // The clipboard is emptied first, so what is read back can only come from the Ctrl+C below.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  QCOMPARE(copied.size(), kLong);
  // The strings are compared with == inside QVERIFY, so a failure does not print two texts of
  // eight mebibytes.
  QVERIFY(copied == long_text_);
}

void LineBoxTest::shiftEndSelectsTheRestAndCopiesIt() {
  output()->setText(long_text_);
  output()->setFocus(Qt::OtherFocusReason);
  // kLong / 2 is 4,194,304, so Shift+End selects the other 4,194,304 characters.
  output()->setCursorPosition(kLong / 2);
  QTest::keyClick(output(), Qt::Key_End, Qt::ShiftModifier);
  QCOMPARE(output()->selectionStart(), kLong / 2);
  QCOMPARE(output()->selectionLength(), kLong - kLong / 2);
  // Ctrl+Insert is the second copy key and must copy the same as Ctrl+C.
  QTest::keyClick(output(), Qt::Key_Insert, Qt::ControlModifier);
  QVERIFY(QGuiApplication::clipboard()->text() == long_text_.mid(kLong / 2));
  // Shift+Left gives one character back; Left alone goes to the selection's start.
  QTest::keyClick(output(), Qt::Key_Left, Qt::ShiftModifier);
  QCOMPARE(output()->selectionLength(), kLong - kLong / 2 - 1);
  QTest::keyClick(output(), Qt::Key_Left);
  QVERIFY(!output()->hasSelectedText());
  QCOMPARE(output()->cursorPosition(), kLong / 2);
}

void LineBoxTest::mouseDragSelectsAndScrolls() {
  OutputBox* line = output();
  line->setText(long_text_);
  const int middle = line->height() / 2;
  // Pressing at x = 10 gives the box focus and sets the selection's anchor near the start of the
  // view.
  QTest::mousePress(line, Qt::LeftButton, {}, QPoint(10, middle));
  QCOMPARE(QApplication::focusWidget(), line);
  const qsizetype start = line->cursorPosition();
  // Dragging past the right edge again and again scrolls the text in.
  for (int i = 0; i < 10; ++i) QTest::mouseMove(line, QPoint(line->width() + 60, middle));
  QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(line->width() + 60, middle));
  QVERIFY(line->hasSelectedText());
  QCOMPARE(line->selectionStart(), start);
  QVERIFY(line->firstVisiblePosition() > 0);
  QVERIFY(line->selectedText() == long_text_.mid(start, line->selectionLength()));
  // The primary selection is checked only where the platform's clipboard has one.
  if (QGuiApplication::clipboard()->supportsSelection()) {
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), line->selectedText());
  }
  // Shift+click moves the far end of the selection, from the same anchor.
  const qsizetype in_view = line->firstVisiblePosition();
  QTest::mouseClick(line, Qt::LeftButton, Qt::ShiftModifier, QPoint(8, middle));
  QCOMPARE(line->selectionStart(), start);
  // The click at x = 8 lands within two characters of the first visible position.
  QVERIFY(std::abs(line->cursorPosition() - in_view) <= 2);
}

void LineBoxTest::doubleClickSelectsAWordTripleClickAll() {
  OutputBox* line = output();
  line->setText(QStringLiteral("qqdl://YWJj/ZGVm"));
  const QPoint at(30, line->height() / 2);
  line->setFocus(Qt::OtherFocusReason);
  // The word picked must not hold a slash, so slashes split the text into words.
  QTest::mouseDClick(line, Qt::LeftButton, {}, at);
  QVERIFY(line->hasSelectedText());
  const QString word = line->selectedText();
  QVERIFY2(!word.isEmpty() && !word.contains(u'/') && QStringLiteral("qqdl://YWJj/ZGVm").contains(word), qPrintable(word));
  // A press and release right after the double-click counts as a third click and selects the whole
  // text.
  QTest::mousePress(line, Qt::LeftButton, {}, at);
  QTest::mouseRelease(line, Qt::LeftButton, {}, at);
  QCOMPARE(line->selectedText(), QStringLiteral("qqdl://YWJj/ZGVm"));
}

void LineBoxTest::tabIntoAnOutputBoxSelectsAll() {
  output()->setText(long_text_);
  // Tab from the input box must land on the output box, which then selects its whole text.
  QTest::keyClick(input(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), output());
  QCOMPARE(output()->selectionLength(), kLong);
}

void LineBoxTest::selectionGoesWithTheFocus() {
  output()->setText(long_text_);
  output()->setFocus(Qt::OtherFocusReason);
  // This selects 20 characters from position 3.
  output()->setSelection(3, 20);
  QVERIFY(ShowsSelection(output()));
  input()->setFocus(Qt::OtherFocusReason);
  // Losing focus clears the selection, not only its colour.
  QVERIFY(!output()->hasSelectedText());
  QVERIFY(!ShowsSelection(output()));
}

void LineBoxTest::outputBoxTakesNoTyping() {
  output()->setText(QStringLiteral("qqdl://YWJj"));
  output()->setFocus(Qt::OtherFocusReason);
  // Each way of editing is tried in turn: typing, Backspace, Delete, cut, paste and an
  // input-method commit; none may change the text or add an undo step.
  QTest::keyClicks(output(), "zz");
  QTest::keyClick(output(), Qt::Key_Backspace);
  QTest::keyClick(output(), Qt::Key_Delete);
  QTest::keyClick(output(), Qt::Key_X, Qt::ControlModifier);
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keyClick(output(), Qt::Key_V, Qt::ControlModifier);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(output(), &commit);
  QCOMPARE(output()->text(), QStringLiteral("qqdl://YWJj"));
  QVERIFY(!output()->isUndoAvailable());
}

void LineBoxTest::typingUndoAndRedo() {
  QTest::keyClicks(input(), "abc");
  QCOMPARE(input()->text(), QStringLiteral("abc"));
  QTest::keyClick(input(), Qt::Key_Left);
  // A key event with key 0 and the text 中 is typed text with no key code; it goes in at caret 2,
  // giving ab中c with the caret at 3.
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("中"));
  QApplication::sendEvent(input(), &typed);
  QCOMPARE(input()->text(), QStringLiteral("ab中c"));
  QCOMPARE(input()->cursorPosition(), 3);
  // The first undo takes back only 中; the second takes back the whole typed abc, so those three
  // keys form one step.
  QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(input()->text(), QStringLiteral("abc"));
  QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(input()->text(), QString());
  // Ctrl+Shift+Z and Ctrl+Y both redo: the first brings back abc, the second ab中c.
  QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(input()->text(), QStringLiteral("abc"));
  QTest::keyClick(input(), Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(input()->text(), QStringLiteral("ab中c"));
}

void LineBoxTest::backspaceDeleteAndCut() {
  input()->setText(QStringLiteral("a😀bcd"));
  input()->setCursorPosition(3);  // after the emoji, a surrogate pair
  // Backspace must remove both halves of the pair, leaving abcd with the caret at 1.
  QTest::keyClick(input(), Qt::Key_Backspace);
  QCOMPARE(input()->text(), QStringLiteral("abcd"));
  // Delete at caret 1 removes the b.
  QTest::keyClick(input(), Qt::Key_Delete);
  QCOMPARE(input()->text(), QStringLiteral("acd"));
  QTest::keyClick(input(), Qt::Key_End, Qt::ShiftModifier);
  // Shift+End selected cd, so cut leaves a and puts cd on the clipboard.
  QTest::keyClick(input(), Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(input()->text(), QStringLiteral("a"));
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("cd"));
  QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
  // Each paste puts cd in at the caret, which follows it: a, acd, acdcd.
  QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(input()->text(), QStringLiteral("acdcd"));
}

void LineBoxTest::pastingALongTextKeepsItWhole() {
  QTest::keyClicks(input(), "x");
  QGuiApplication::clipboard()->setText(long_text_);
  QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
  // The x plus the pasted text: 8,388,609 characters, with the caret at the end.
  QCOMPARE(input()->length(), kLong + 1);
  QCOMPARE(input()->cursorPosition(), kLong + 1);
  QVERIFY(input()->firstVisiblePosition() > kLong - 200);
  QVERIFY(input()->laidOutLength() < 20000);
  QVERIFY(ShowsText(input()));
  QVERIFY(input()->text().mid(1) == long_text_);
  // Read as GBK, one byte per character.
  QCOMPARE(input()->readText().length(), kLong + 1);
  // One undo takes back the whole paste as a single step.
  QTest::keyClick(input(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(input()->text(), QStringLiteral("x"));
}

void LineBoxTest::pastedLineBreaksAndTabsAtTheEndStayOut_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("taken");  // what the box takes in after "x"

  // texts and taken are matched by index, so both lists need one entry per case in the same order.
  const QList<std::pair<const char*, QString>> texts{
      {"a link with the line's LF", QStringLiteral("thunder://QUFhYmNaWg==\n")},
      {"an address with CR LF", QStringLiteral("http://a.b/c.zip\r\n")},
      {"a table cell's tab", QStringLiteral("abc\t")},
      {"a run of tabs and breaks after a blank, which stays", QStringLiteral("abc \t\r\n\r\n")},
      {"Unicode line ends: NEL, LS, PS, VT, FF", QStringLiteral("abc\u0085\u2028\u2029\v\f")},
      {"breaks and tabs inside stay", QStringLiteral("a\r\nb\tc")},
      {"a tab at the start stays", QStringLiteral("\tabc")},
      {"only a line break: nothing", QStringLiteral("\r\n")},
  };
  // For example, abc followed by a blank, a tab and two CR LF pairs becomes abc followed by the
  // blank: the tabs and breaks at the end go, the blank before them stays.
  const QStringList taken{"thunder://QUFhYmNaWg==", "http://a.b/c.zip", "abc", "abc ", "abc", "a\r\nb\tc", "\tabc", ""};
  QStringList ways{"Ctrl+V", "Shift+Insert", "drop"};
  if (QGuiApplication::clipboard()->supportsSelection()) ways << "middle button";
  for (const QString& way : ways) {
    // Each way is paired with every text: 3 × 8 = 24 rows, or 32 with the middle button.
    for (qsizetype i = 0; i < texts.size(); ++i) {
      QTest::newRow(qPrintable(way + QStringLiteral(": ") + QLatin1String(texts[i].first)))
          << way << texts[i].second << taken[i];
    }
  }
}

void LineBoxTest::pastedLineBreaksAndTabsAtTheEndStayOut() {
  QFETCH(QString, way);
  QFETCH(QString, pasted);
  QFETCH(QString, taken);
  QTest::keyClicks(input(), "x");
  if (way == QStringLiteral("Ctrl+V") || way == QStringLiteral("Shift+Insert")) {
    QGuiApplication::clipboard()->setText(pasted);
    if (way == QStringLiteral("Ctrl+V")) {
      QTest::keyClick(input(), Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClick(input(), Qt::Key_Insert, Qt::ShiftModifier);
    }
  } else if (way == QStringLiteral("drop")) {
    QMimeData data;
    data.setText(pasted);
    // The drop point is 4 pixels in from the right edge, past the short x, so the drop lands at
    // the end of the text.
    const QPointF at(input()->width() - 4, input()->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input(), &enter);
    // The drag-enter must be accepted, or the drop that follows would not count as taken in.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input(), &drop);
  } else {
    QGuiApplication::clipboard()->setText(pasted, QClipboard::Selection);
    QTest::mouseClick(input(), Qt::MiddleButton, {}, QPoint(input()->width() - 4, input()->height() / 2));
  }
  QCOMPARE(input()->text(), QStringLiteral("x") + taken);
  // The caret ends after what was taken in: the 16-character address with CR LF gives x plus 16,
  // caret at 17.
  QCOMPARE(input()->cursorPosition(), 1 + taken.size());
}

void LineBoxTest::inputMethodCommitsAndShowsItsText() {
  QTest::keyClicks(input(), "ab");
  // A preedit string with no commit is shown in the box but not part of text().
  QInputMethodEvent compose(QStringLiteral("zhong"), {});
  QApplication::sendEvent(input(), &compose);
  QCOMPARE(input()->text(), QStringLiteral("ab"));  // not committed yet
  QVERIFY(ShowsText(input()));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(input(), &commit);
  QCOMPARE(input()->text(), QStringLiteral("ab中"));
  QCOMPARE(input()->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab中"));
  // The input method sees the committed text and the caret after 中, at 3.
  QCOMPARE(input()->inputMethodQuery(Qt::ImCursorPosition).toLongLong(), 3);
  QVERIFY(input()->inputMethodQuery(Qt::ImEnabled).toBool());
  // The output box turns the input method off, matching its refusal of typing.
  QVERIFY(!output()->inputMethodQuery(Qt::ImEnabled).toBool());
}

void LineBoxTest::editKeepsTheViewWhereItWas() {
  input()->setText(long_text_);
  input()->setFocus(Qt::OtherFocusReason);
  input()->setCursorPosition(kLong / 2);
  // The caret away from the edges of the view, then a character typed.
  for (int i = 0; i < 20; ++i) QTest::keyClick(input(), Qt::Key_Left);
  const qsizetype first = input()->firstVisiblePosition();
  QTest::keyClicks(input(), "q");
  // Typing one character with the caret well inside the view must not scroll it.
  QCOMPARE(input()->firstVisiblePosition(), first);
  QCOMPARE(input()->text().at(kLong / 2 - 20), QChar(u'q'));
  QTest::keyClick(input(), Qt::Key_Backspace);
  QCOMPARE(input()->firstVisiblePosition(), first);
}

void LineBoxTest::contextMenuOffersTheCommandsThatApply_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("commands");
  // The counts leave out separators, as the test does.
  QTest::newRow("input box: undo, redo, cut, copy, paste, delete, select all") << "编辑框1" << 7;
  QTest::newRow("output box: copy, select all") << "编辑框2" << 2;
}

void LineBoxTest::contextMenuOffersTheCommandsThatApply() {
  QFETCH(QString, name);
  QFETCH(int, commands);
  LineBox* line = box(name);
  line->setText(QStringLiteral("qqdl://YWJj"));
  // The first four characters are selected, so Copy must put qqdl on the clipboard.
  line->setSelection(0, 4);
  // The menu from createStandardContextMenu is owned here and deleted when the test returns.
  const std::unique_ptr<QMenu> menu(line->createStandardContextMenu());
  QList<QAction*> actions;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) actions << action;
  }
  QCOMPARE(actions.size(), commands);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  // Copy copies the selection; Select All selects the rest.
  for (QAction* action : actions) {
    // Copy is found by its English or Chinese text, so the test holds under either translation.
    if (action->text().contains(QLatin1String("Copy")) || action->text().contains(QStringLiteral("复制"))) {
      QVERIFY(action->isEnabled());
      action->trigger();
    }
  }
  QCOMPARE(clipboard->text(), QStringLiteral("qqdl"));
  // This takes Select All to be the last command in the menu.
  actions.last()->trigger();
  QCOMPARE(line->selectionLength(), line->length());
}

void LineBoxTest::readingALongTextServesTheWindowAndKeepsWhatWasThere_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("closeWindow");
  // Chinese, with U+20000 (a surrogate pair) across each mebibyte's border.
  QString wide(3 << 20, QChar(u'中'));
  const QString pair = QString::fromUcs4(U"\U00020000");
  // Replacing two characters at border − 1 with the pair puts its high half at border − 1 and its
  // low half at border, across 1,048,576 and 2,097,152; the length stays the same.
  for (const qsizetype border : {qsizetype{1} << 20, qsizetype{2} << 20}) wide.replace(border - 1, 2, pair);
  // Each text is read once with the box edited and once with the window closed: four rows.
  for (const bool close : {false, true}) {
    const char* event = close ? "window closed" : "box edited";
    QTest::newRow(qPrintable(QStringLiteral("ASCII, %1").arg(event))) << long_text_ << close;
    QTest::newRow(qPrintable(QStringLiteral("Chinese and surrogate pairs, %1").arg(event))) << wide << close;
  }
}

void LineBoxTest::readingALongTextServesTheWindowAndKeepsWhatWasThere() {
  QFETCH(QString, text);
  QFETCH(bool, closeWindow);
  input()->setText(text);
  const QByteArray utf8 = text.toUtf8();
  // The expected GBK bytes come from the text as it was set, before the timer changes anything.
  const std::string expected = korvel::charset::Utf8ToGbk({utf8.constData(), std::size_t(utf8.size())}).bytes;
  // Every call of the pump dispatches: the first lets the timer in.
  korvel::ui::InstallEventPump(std::chrono::milliseconds(0));
  // The guard removes the pump on every way out of the test, including a failed check that returns
  // early.
  const auto remove_pump = qScopeGuard([] { korvel::ui::RemoveEventPump(); });
  const long long dispatches_before = korvel::ui::EventPumpDispatches();
  bool acted = false;
  // The timer can only fire while readText runs the pump, so the edit or the deletion happens in
  // the middle of the read.
  QTimer::singleShot(0, window_, [this, closeWindow, &acted] {
    acted = true;
    if (closeWindow) {
      delete window_.data();
    } else {
      input()->setText(QStringLiteral("edited"));
    }
  });
  const korvel::Text read = input()->readText();
  QVERIFY(acted);
  QVERIFY(korvel::ui::EventPumpDispatches() - dispatches_before >= 2);
  // Whether the box was edited or the window deleted, the read returns the text as it stood when
  // reading began.
  QVERIFY(read.view() == expected);
  if (closeWindow) {
    QVERIFY(window_.isNull());
  } else {
    QCOMPARE(input()->text(), QStringLiteral("edited"));
  }
}

// QTEST_MAIN makes a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(LineBoxTest)
#include "tst_line_box.moc"
