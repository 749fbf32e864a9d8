// SPDX-License-Identifier: MIT
// What screen readers are given of the window, through the toolkit's
// accessibility interfaces: the boxes' roles, names, texts by range and by
// boundary, caret and selection, and edits.  The announcements of changes
// need a real accessibility bridge (the toolkit sends none while no
// assistive technology is active, as offscreen): window_atspi_test.py reads
// them, and the rest again, through AT-SPI on a real display.
#include <QAccessible>
#include <QTest>

#include <memory>

#include "hyperlink_label.h"
#include "line_box.h"
#include "long_address.h"
#include "main_window.h"
#include "recording_desktop.h"

using korvel::ui::LineBox;
using korvel::ui::OutputBox;
using korvel::ui::窗口;
using korvel::ui::testing::LongAddress;
using korvel::ui::testing::RecordingDesktop;

namespace {

// A text piece as the interface gives it: its text and its ends.
struct Piece {
  QString text;
  int start;
  int end;
  friend bool operator==(const Piece&, const Piece&) = default;
};

}  // namespace

// Registering Piece and the boundary enum as metatypes lets them be used as QTest data columns and
// read back with QFETCH in piecesAroundAnOffset.
Q_DECLARE_METATYPE(Piece)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

namespace QTest {
// QTest calls this to print both sides of a failed QCOMPARE on pieces, for example "b" [1, 2) for
// a one-character piece; qstrdup hands QTest a heap copy, since the temporary QString is gone by
// the time it prints.
template <>
char* toString(const Piece& piece) {
  return qstrdup(qPrintable(QStringLiteral("\"%1\" [%2, %3)").arg(piece.text).arg(piece.start).arg(piece.end)));
}
}  // namespace QTest

class LineBoxAccessibleTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void controlsHaveRolesNamesAndStates_data();
  void controlsHaveRolesNamesAndStates();
  void textIsReadByRange();
  void piecesAroundAnOffset_data();
  void piecesAroundAnOffset();
  void aLongWordIsFoundWhole();
  void caretAndSelectionBothWays();
  void editsThroughTheInterface();
  void linkOpensByItsAction();

private:
  // text() dereferences the interface without a null check, so it is only called on boxes whose
  // interface is expected to exist and offer text.
  QAccessibleInterface* accessible(QObject* object) const { return QAccessible::queryAccessibleInterface(object); }
  QAccessibleTextInterface* text(QObject* object) const { return accessible(object)->textInterface(); }

  // Created in init before the window and reset in cleanup after the window is deleted, so the
  // window never outlives the desktop that records its requests.
  std::unique_ptr<RecordingDesktop> desktop_;
  // A QPointer, so it reads null if the window has already been deleted; deleting null in cleanup
  // then does nothing.
  QPointer<窗口> window_;
};

// Runs before every test function and every data row, so each one starts from a newly opened
// window with empty boxes; waiting for exposure makes sure geometry and character positions are
// real before they are queried.
void LineBoxAccessibleTest::init() {
  desktop_ = std::make_unique<RecordingDesktop>();
  window_ = new 窗口;
  window_->Open();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void LineBoxAccessibleTest::cleanup() {
  delete window_.data();
  desktop_.reset();
}

// The text that the interface reports as Name for each control, and whether it should be editable;
// only the input box is editable.
void LineBoxAccessibleTest::controlsHaveRolesNamesAndStates_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("role");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("editable");
  QTest::newRow("input box") << "编辑框1" << int{QAccessible::EditableText} << "需转换地址：" << true;
  QTest::newRow("FlashGet box") << "编辑框2" << int{QAccessible::EditableText} << "快车：" << false;
  QTest::newRow("QQ box") << "编辑框3" << int{QAccessible::EditableText} << "QQ旋风：" << false;
  QTest::newRow("Thunder box") << "编辑框4" << int{QAccessible::EditableText} << "迅雷：" << false;
  QTest::newRow("join button") << "超级按钮1" << int{QAccessible::Button} << "立即加入" << false;
  QTest::newRow("hyperlink label") << "超级链接框1" << int{QAccessible::Link} << "Tumbrix 软件区" << false;
  QTest::newRow("window") << "窗口" << int{QAccessible::Window} << "Korvel" << false;
}

void LineBoxAccessibleTest::controlsHaveRolesNamesAndStates() {
  QFETCH(QString, control);
  QFETCH(int, role);
  QFETCH(QString, name);
  QFETCH(bool, editable);
  // findChild only searches descendants, so the row for the window itself takes the window
  // directly.
  QObject* object = control == QStringLiteral("窗口") ? window_.data() : window_->findChild<QObject*>(control);
  QVERIFY(object != nullptr);
  QAccessibleInterface* iface = accessible(object);
  QCOMPARE(int{iface->role()}, role);
  QCOMPARE(iface->text(QAccessible::Name), name);
  // Rows for the button, the link and the window stop here; only the four boxes check editing
  // states.
  if (role != QAccessible::EditableText) return;
  // Editable and readOnly must be exact opposites, and the box must offer an editable-text
  // interface exactly when it is editable, while every box still offers plain text reading.
  QCOMPARE(iface->state().editable != 0, editable);
  QCOMPARE(iface->state().readOnly != 0, !editable);
  QVERIFY(iface->state().focusable);
  QVERIFY(iface->textInterface() != nullptr);
  QCOMPARE(iface->editableTextInterface() != nullptr, editable);
  // Named by its label, which says so too.
  const auto labelled = iface->relations(QAccessible::Label);
  // relations(Label) yields pairs of the related interface and the relation; exactly one label
  // must point at the box, and its name must equal the box's own name.
  QCOMPARE(labelled.size(), 1);
  QCOMPARE(labelled.first().first->text(QAccessible::Name), name);
}

void LineBoxAccessibleTest::textIsReadByRange() {
  OutputBox* box = window_->编辑框3();
  const QString address = QString::fromLatin1(LongAddress(8 << 20));
  box->setText(address);
  QAccessibleTextInterface* iface = text(box);
  QCOMPARE(iface->characterCount(), address.size());
  // Half the length, so the 100 characters read come from far inside the text rather than its
  // start.
  const int middle = static_cast<int>(address.size() / 2);
  QCOMPARE(iface->text(middle, middle + 100), address.mid(middle, 100));
  QCOMPARE(iface->text(0, 5), QStringLiteral("http:"));
  // Read from three before the end: -1 as the end gives the last three characters.
  QCOMPARE(iface->text(static_cast<int>(address.size()) - 3, -1), address.right(3));  // -1: to the end
  // An end nine past the length is cut to the real end, so the result matches the -1 case.
  QCOMPARE(iface->text(static_cast<int>(address.size()) - 3, static_cast<int>(address.size()) + 9), address.right(3));
  // A start after the end gives an empty string, not an error or a reversed range.
  QCOMPARE(iface->text(20, 10), QString());
}

void LineBoxAccessibleTest::piecesAroundAnOffset_data() {
  QTest::addColumn<QString>("content");
  QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
  QTest::addColumn<int>("offset");
  QTest::addColumn<Piece>("at");
  QTest::addColumn<Piece>("before");
  QTest::addColumn<Piece>("after");

  // The piece with empty text and -1 at both ends stands for "no such piece"; rows use it where
  // the interface must report nothing.
  const Piece none{{}, -1, -1};
  const QString words = QStringLiteral("abc def.ghi");
  // In "abc def.ghi", a..c sit at 0..2, the blank at 3, d..f at 4..6, the dot at 7 and g..i at
  // 8..10, for a length of 11.
  QTest::newRow("character") << words << QAccessible::CharBoundary << 1 << Piece{"b", 1, 2} << Piece{"a", 0, 1}
                             << Piece{"c", 2, 3};
  QTest::newRow("first character") << words << QAccessible::CharBoundary << 0 << Piece{"a", 0, 1} << none
                                   << Piece{"b", 1, 2};
  QTest::newRow("character at the end") << words << QAccessible::CharBoundary << 11 << none << Piece{"i", 10, 11}
                                        << none;
  QTest::newRow("-1 is the end") << words << QAccessible::CharBoundary << -1 << none << Piece{"i", 10, 11} << none;
  // U+1F600 takes two UTF-16 code units, so the character piece spans [1, 3) and b moves to [3,
  // 4).
  QTest::newRow("a surrogate pair is one character")
      << QStringLiteral("a\U0001F600b") << QAccessible::CharBoundary << 1 << Piece{"\U0001F600", 1, 3}
      << Piece{"a", 0, 1} << Piece{"b", 3, 4};
  QTest::newRow("word") << words << QAccessible::WordBoundary << 1 << Piece{"abc", 0, 3} << none << Piece{" ", 3, 4};
  QTest::newRow("word after a blank") << words << QAccessible::WordBoundary << 5 << Piece{"def", 4, 7}
                                      << Piece{" ", 3, 4} << Piece{".", 7, 8};
  // At offset 11, the end of the text, both the piece at and the piece before are the last word.
  QTest::newRow("word at the end") << words << QAccessible::WordBoundary << 11 << Piece{"ghi", 8, 11}
                                   << Piece{"ghi", 8, 11} << none;
  QTest::newRow("Chinese character") << QStringLiteral("下载电影") << QAccessible::CharBoundary << 2
                                     << Piece{"电", 2, 3} << Piece{"载", 1, 2} << Piece{"影", 3, 4};
  const QString sentences = QStringLiteral("One. Two three. Four");
  // The sentence piece keeps its trailing blank: "One. " is [0, 5) and "Two three. " is [5, 16).
  QTest::newRow("sentence") << sentences << QAccessible::SentenceBoundary << 6 << Piece{"Two three. ", 5, 16}
                            << Piece{"One. ", 0, 5} << Piece{"Four", 16, 20};
  // A single-line box has one line, so the line piece is the whole text and there is nothing
  // before or after it.
  QTest::newRow("line: the whole text") << sentences << QAccessible::LineBoundary << 6 << Piece{sentences, 0, 20}
                                        << none << none;
  QTest::newRow("empty text") << QString() << QAccessible::WordBoundary << 0 << none << none << none;
  QTest::newRow("offset past the end") << words << QAccessible::WordBoundary << 12 << none << none << none;
}

void LineBoxAccessibleTest::piecesAroundAnOffset() {
  QFETCH(QString, content);
  QFETCH(QAccessible::TextBoundaryType, boundary);
  QFETCH(int, offset);
  QFETCH(Piece, at);
  QFETCH(Piece, before);
  QFETCH(Piece, after);
  // The same in a read-only box, in a long text, far from its start.
  for (const QString& prefix : {QString(), QString::fromLatin1(LongAddress(3 << 20)) + QStringLiteral(". ")}) {
    // The second pass puts a long prefix ending in ". " in front of the content. It is skipped for
    // empty content, for -1 (which means the end and cannot be shifted), and for lines, whose
    // single piece would then take in the prefix.
    if (!prefix.isEmpty() && (content.isEmpty() || offset < 0 || boundary == QAccessible::LineBoundary)) continue;
    window_->编辑框4()->setText(prefix + content);
    QAccessibleTextInterface* iface = text(window_->编辑框4());
    const int shift = static_cast<int>(prefix.size());
    // Moves real pieces by the prefix length and leaves the -1 of "none" alone; with a prefix of P
    // characters, "def" [4, 7) becomes [4+P, 7+P).
    const auto shifted = [shift](Piece piece) {
      if (piece.start >= 0) {
        piece.start += shift;
        piece.end += shift;
      }
      return piece;
    };
    Piece got;
    // The interface writes the piece's ends through the two out pointers and returns its text,
    // filling all three fields of got.
    got.text = iface->textAtOffset(offset + shift, boundary, &got.start, &got.end);
    QCOMPARE(got, shifted(at));
    // With a prefix, a "none" before the content is really the tail of the prefix, so the before
    // piece is compared only on the unprefixed pass or when the content itself has a piece there.
    got.text = iface->textBeforeOffset(offset + shift, boundary, &got.start, &got.end);
    // Before the first piece of the content comes the end of the prefix.
    if (shift == 0 || before.start >= 0) QCOMPARE(got, shifted(before));
    got.text = iface->textAfterOffset(offset + shift, boundary, &got.start, &got.end);
    QCOMPARE(got, shifted(after));
  }
}

void LineBoxAccessibleTest::aLongWordIsFoundWhole() {
  // A word longer than the stretch first looked at, in a long text: found
  // whole, and in the time of a few stretches, not of the text.
  const QString word = QString::fromLatin1(LongAddress(300000)).replace(u'/', u'x').replace(u'.', u'x')
                           .replace(u'%', u'x').replace(u'?', u'x').replace(u'&', u'x').replace(u'=', u'x')
                           .replace(u'-', u'x').replace(u'~', u'x').replace(u':', u'x');
  // Replacing the address's punctuation with x turns it into one unbroken word, which starts at 6
  // after the six characters of "front ".
  const QString content = QStringLiteral("front ") + word + QStringLiteral(" back");
  window_->编辑框2()->setText(content);
  Piece got;
  // Offset 150000 lands well inside the word, far from both of its ends.
  got.text = text(window_->编辑框2())->textAtOffset(150000, QAccessible::WordBoundary, &got.start, &got.end);
  QCOMPARE(got.start, 6);
  QCOMPARE(got.end, 6 + word.size());
  // QVERIFY rather than QCOMPARE, so a failure does not print a string of this size.
  QVERIFY(got.text == word);
}

void LineBoxAccessibleTest::caretAndSelectionBothWays() {
  LineBox* box = window_->编辑框1();
  box->setText(QStringLiteral("http://a.b/c"));
  QAccessibleTextInterface* iface = text(box);
  box->setSelection(2, 5);
  QCOMPARE(iface->selectionCount(), 1);
  int start = 0;
  int end = 0;
  iface->selection(0, &start, &end);
  QCOMPARE(std::pair(start, end), std::pair(2, 7));
  QCOMPARE(iface->cursorPosition(), 7);
  // Offset -2 stands for the caret, at 7, where the character is a.
  QCOMPARE(iface->textAtOffset(-2, QAccessible::CharBoundary, &start, &end), QStringLiteral("a"));  // -2: at the caret

  // Through the interface, selection 0 is set by its ends: [7, 12) is "a.b/c".
  iface->setSelection(0, 7, 12);
  QCOMPARE(box->selectedText(), QStringLiteral("a.b/c"));
  iface->removeSelection(0);
  QVERIFY(!box->hasSelectedText());
  QCOMPARE(iface->selectionCount(), 0);
  iface->addSelection(0, 4);
  QCOMPARE(box->selectedText(), QStringLiteral("http"));
  // Moving the caret through the interface also drops the selection.
  iface->setCursorPosition(3);
  QCOMPARE(box->cursorPosition(), 3);
  QVERIFY(!box->hasSelectedText());

  // Where a character is drawn, and which character is at a point.
  const QRect rect = iface->characterRect(3);
  // The rectangle is in global coordinates, so it is mapped back to check that it lies inside the
  // box.
  QVERIFY(rect.isValid());
  QVERIFY(box->rect().contains(box->mapFromGlobal(rect.center())));
  // One pixel either side of the centre of character 3 (the p of "http") is still that character.
  QCOMPARE(iface->offsetAtPoint(rect.center() + QPoint(1, 0)), 3);
  QCOMPARE(iface->offsetAtPoint(rect.center() - QPoint(1, 0)), 3);
  // A point left of the box hits no character and gives -1.
  QCOMPARE(iface->offsetAtPoint(box->mapToGlobal(QPoint(-5, 5))), -1);
}

void LineBoxAccessibleTest::editsThroughTheInterface() {
  LineBox* box = window_->编辑框1();
  box->setText(QStringLiteral("http://a.b/c"));
  QAccessibleEditableTextInterface* iface = accessible(box)->editableTextInterface();
  iface->insertText(7, QStringLiteral("www."));
  QCOMPARE(box->text(), QStringLiteral("http://www.a.b/c"));
  iface->deleteText(0, 7);
  QCOMPARE(box->text(), QStringLiteral("www.a.b/c"));
  iface->replaceText(4, 7, QStringLiteral("例子.中国"));
  QCOMPARE(box->text(), QStringLiteral("www.例子.中国/c"));
  // Undone as the user's own edits are.
  box->undo();
  // One undo brings back the text from before the replace only, so each call through the interface
  // is its own step on the box's undo stack.
  QCOMPARE(box->text(), QStringLiteral("www.a.b/c"));
  // An output box is read-only, so it offers no editable-text interface at all.
  QVERIFY(accessible(window_->编辑框2())->editableTextInterface() == nullptr);
}

void LineBoxAccessibleTest::linkOpensByItsAction() {
  QAccessibleInterface* link = accessible(window_->超级链接框1());
  QAccessibleActionInterface* actions = link->actionInterface();
  QVERIFY(actions != nullptr);
  // The press action is how assistive tools follow the link in place of a click.
  QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  QVERIFY(!link->state().traversed);
  actions->doAction(QAccessibleActionInterface::pressAction());
  // RecordingDesktop records the addresses that were asked to open, so opening the link is checked
  // without launching a browser.
  QCOMPARE(desktop_->opened_addresses, QStringList{"https://www.example.org/"});
  QVERIFY(link->state().traversed);
  // The description gives the link's target address.
  QCOMPARE(link->text(QAccessible::Description), QStringLiteral("https://www.example.org/"));
}

QTEST_MAIN(LineBoxAccessibleTest)
#include "tst_line_box_accessible.moc"
