// SPDX-License-Identifier: MIT
// The hyperlink label 超级链接框1: its states, colours and the opening of
// its target with the fallback.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "hyperlink_label.h"
#include "main_window.h"
#include "recording_desktop.h"

using korvel::ui::HyperlinkLabel;
using korvel::ui::窗口;
using korvel::ui::testing::RecordingDesktop;

namespace {

const QColor kNormal(0, 0, 255);
const QColor kVisited(128, 0, 0);
const QColor kHover(49, 106, 197);

int Distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The ink of a drawn text: its most covered pixel, the one farthest from the
// background.  Anti-aliasing leaves few pixels at the exact text colour.
QColor Ink(const QImage& image, const QColor& background) {
  QColor ink = background;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (Distance(pixel, background) > Distance(ink, background)) ink = pixel;
    }
  }
  return ink;
}

// The smallest rectangle that holds every pixel not in the background colour.
QRect InkBounds(const QImage& image, const QColor& background) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != background) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

}  // namespace

class HyperlinkLabelTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void startsNormalWithItsLook();
  void hoverComesFirstAndEndsWhenThePointerLeaves();
  void pressOpensTheTarget_data();
  void pressOpensTheTarget();
  void failedOpenEndsAnEarlierVisit();
  void drawsTheColourOfItsState_data();
  void drawsTheColourOfItsState();
  void ampersandIsShownLiterally();
  void emptyTargetDoesNothing();

private:
  HyperlinkLabel* label() const { return window_->findChild<HyperlinkLabel*>(QStringLiteral("超级链接框1")); }
  void hover() { QTest::mouseMove(label(), label()->rect().center()); }
  void leave() { QTest::mouseMove(window_, QPoint(300, 240)); }
  void pressLabel() { QTest::mouseClick(label(), Qt::LeftButton, {}, label()->rect().center()); }

  std::unique_ptr<RecordingDesktop> desktop_;
  QPointer<窗口> window_;
};

void HyperlinkLabelTest::init() {
  // The pointer starts away from where the window will be, so that no
  // pointer left over from an earlier test hovers over a control.
  QCursor::setPos(QPoint(0, 0));
  QCoreApplication::processEvents();
  desktop_ = std::make_unique<RecordingDesktop>();
  window_ = new 窗口;
  window_->Open();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
  leave();
}

void HyperlinkLabelTest::cleanup() {
  delete window_.data();
  desktop_.reset();
}

void HyperlinkLabelTest::startsNormalWithItsLook() {
  QVERIFY(!label()->visited());
  QVERIFY(!label()->hovered());
  QCOMPARE(label()->textColour(), kNormal);
  QCOMPARE(label()->target(), QStringLiteral("https://www.example.org/"));
  QCOMPARE(label()->focusPolicy(), Qt::NoFocus);
  QCOMPARE(label()->cursor().shape(), Qt::PointingHandCursor);
  // Face-colour background, no border.
  const QImage image = label()->grab().toImage();
  const QColor face = label()->palette().color(QPalette::Window);
  for (const QPoint corner : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 15), QPoint(319, 15)}) {
    QCOMPARE(image.pixelColor(corner), face);
  }
}

void HyperlinkLabelTest::hoverComesFirstAndEndsWhenThePointerLeaves() {
  QSignalSpy hovered(label(), &HyperlinkLabel::hoveredChanged);
  hover();
  QVERIFY(label()->hovered());
  QCOMPARE(label()->textColour(), kHover);

  pressLabel();
  QVERIFY(label()->visited());
  QCOMPARE(label()->textColour(), kHover);  // hover before visited

  leave();
  QVERIFY(!label()->hovered());
  QCOMPARE(label()->textColour(), kVisited);
  QCOMPARE(hovered.count(), 2);
}

void HyperlinkLabelTest::pressOpensTheTarget_data() {
  QTest::addColumn<bool>("openSucceeds");
  QTest::addColumn<bool>("handlerSucceeds");
  QTest::addColumn<int>("handlerCalls");
  QTest::addColumn<bool>("visited");

  QTest::newRow("the desktop opens it") << true << true << 0 << true;
  QTest::newRow("the desktop refuses, the .htm program starts") << false << true << 1 << true;
  QTest::newRow("both refuse: nothing shown, stays normal") << false << false << 1 << false;
}

void HyperlinkLabelTest::pressOpensTheTarget() {
  QFETCH(bool, openSucceeds);
  QFETCH(bool, handlerSucceeds);
  QFETCH(int, handlerCalls);
  QFETCH(bool, visited);
  desktop_->open_succeeds = openSucceeds;
  desktop_->html_handler_succeeds = handlerSucceeds;

  // On the press, before any release.
  QTest::mousePress(label(), Qt::LeftButton, {}, label()->rect().center());
  QCOMPARE(desktop_->opened_addresses, QStringList{"https://www.example.org/"});
  QCOMPARE(desktop_->html_handler_addresses.size(), handlerCalls);
  if (handlerCalls > 0) QCOMPARE(desktop_->html_handler_addresses.first(), QStringLiteral("https://www.example.org/"));
  QTest::mouseRelease(label(), Qt::LeftButton, {}, label()->rect().center());

  QCOMPARE(label()->visited(), visited);
  QVERIFY(desktop_->messages.isEmpty());
  QVERIFY(desktop_->moved_windows.isEmpty());
  QVERIFY(QApplication::focusWidget() != label());
  leave();
  QCOMPARE(label()->textColour(), visited ? kVisited : kNormal);
}

void HyperlinkLabelTest::failedOpenEndsAnEarlierVisit() {
  pressLabel();
  QVERIFY(label()->visited());
  desktop_->open_succeeds = false;
  desktop_->html_handler_succeeds = false;
  pressLabel();
  QVERIFY(!label()->visited());
  leave();
  QCOMPARE(label()->textColour(), kNormal);
  desktop_->html_handler_succeeds = true;
  pressLabel();
  QVERIFY(label()->visited());
  QCOMPARE(desktop_->opened_addresses.size(), 3);
}

void HyperlinkLabelTest::drawsTheColourOfItsState_data() {
  QTest::addColumn<bool>("visit");
  QTest::addColumn<bool>("hovering");
  QTest::addColumn<QColor>("drawn");
  QTest::newRow("normal") << false << false << kNormal;
  QTest::newRow("visited") << true << false << kVisited;
  QTest::newRow("hover") << false << true << kHover;
  QTest::newRow("hover over visited") << true << true << kHover;
}

void HyperlinkLabelTest::drawsTheColourOfItsState() {
  QFETCH(bool, visit);
  QFETCH(bool, hovering);
  QFETCH(QColor, drawn);
  if (visit) pressLabel();
  if (hovering) {
    hover();
  } else {
    leave();
  }
  const QImage image = label()->grab().toImage();
  const QColor face = label()->palette().color(QPalette::Window);
  const QColor ink = Ink(image, face);
  // The ink is the state's colour, and nearer to it than to the others.
  QVERIFY2(Distance(ink, drawn) < 60, qPrintable(ink.name()));
  for (const QColor& other : {kNormal, kVisited, kHover}) {
    if (other != drawn) QVERIFY2(Distance(ink, drawn) < Distance(ink, other), qPrintable(ink.name()));
  }
  // Centred: as much room on the left of the text as on the right (the
  // text begins and ends with a blank, and glyphs have side bearings).
  const QRect ink_bounds = InkBounds(image, face);
  const int left = ink_bounds.left();
  const int right = ink_bounds.right();
  QVERIFY(right > left);
  QVERIFY2(std::abs(left - (image.width() - 1 - right)) <= 4, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
  const int top = ink_bounds.top();
  const int bottom = ink_bounds.bottom();
  QVERIFY(top > 0);
  QVERIFY(bottom < image.height() - 1);  // no underline at the foot of the label
}

void HyperlinkLabelTest::ampersandIsShownLiterally() {
  // Width of the ink of a text as the label draws it.
  const auto inkWidth = [](const QString& text) {
    HyperlinkLabel drawn;
    drawn.resize(300, 16);
    drawn.setText(text);
    const QImage image = drawn.grab().toImage();
    const QColor face = drawn.palette().color(QPalette::Window);
    return InkBounds(image, face).width();
  };
  // As a mnemonic, "A&B" would come out as "AB" and "A&&B" as "A&B".
  const int ab = inkWidth(QStringLiteral("AB"));
  const int one = inkWidth(QStringLiteral("A&B"));
  const int two = inkWidth(QStringLiteral("A&&B"));
  QVERIFY2(one > ab + 3, qPrintable(QStringLiteral("%1 vs %2").arg(one).arg(ab)));
  QVERIFY2(two > one + 3, qPrintable(QStringLiteral("%1 vs %2").arg(two).arg(one)));
}

void HyperlinkLabelTest::emptyTargetDoesNothing() {
  label()->setTarget(QString());
  pressLabel();
  QVERIFY(desktop_->opened_addresses.isEmpty());
  QVERIFY(!label()->visited());
}

QTEST_MAIN(HyperlinkLabelTest)
#include "tst_hyperlink_label.moc"
