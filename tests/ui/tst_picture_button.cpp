// SPDX-License-Identifier: MIT
// The picture button 超级按钮1: its drawing at rest, under the pointer and
// pressed, and its clicks.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "main_window.h"
#include "picture_button.h"
#include "recording_desktop.h"

using korvel::ui::Lightened;
using korvel::ui::PictureButton;
using korvel::ui::窗口;
using korvel::ui::testing::RecordingDesktop;

namespace {

// A classic face with room to lighten it by the full step, and edge colours
// that differ from everything else in the picture's corners.
const QColor kFace(212, 208, 200);
const QColor kLightFace(244, 240, 232);
const QColor kHighlight(255, 255, 254);
const QColor kShadow(128, 128, 129);

// A picture's pixel drawn over `under`, by its alpha.
QColor Over(QRgb pixel, const QColor& under) {
  const int alpha = qAlpha(pixel);
  const auto blend = [alpha](int top, int bottom) { return (top * alpha + bottom * (255 - alpha) + 127) / 255; };
  return QColor(blend(qRed(pixel), under.red()), blend(qGreen(pixel), under.green()), blend(qBlue(pixel), under.blue()));
}

// Equal but for rounding.
bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

}  // namespace

class PictureButtonTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void lightenedColour_data();
  void lightenedColour();
  void showsThePictureAtRest();
  void pictureKeepsToItsDocumentedLook();
  void bottomCornersShowTheFaceColour();
  void raisedEdgeUnderThePointer();
  void sunkenAndShiftedWhilePressed();
  void pressedBySpace();
  void clickedOnReleaseOverIt_data();
  void clickedOnReleaseOverIt();
  void takesTheFocusByTab();
  void hoverNeedsTheLeftButtonUp();

private:
  PictureButton* button() const { return window_->findChild<PictureButton*>(QStringLiteral("超级按钮1")); }
  QImage shot() const { return button()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  bool opaque(int x, int y) const { return qAlpha(picture_.pixel(x, y)) == 255; }
  void moveAway() { QTest::mouseMove(window_, QPoint(300, 240)); }

  std::unique_ptr<RecordingDesktop> desktop_;
  QPointer<窗口> window_;
  QImage picture_;
};

void PictureButtonTest::init() {
  // The pointer starts away from where the window will be, so that no
  // pointer left over from an earlier test hovers over a control.
  QCursor::setPos(QPoint(0, 0));
  QCoreApplication::processEvents();
  desktop_ = std::make_unique<RecordingDesktop>();
  window_ = new 窗口;
  QPalette colours = window_->palette();
  colours.setColor(QPalette::Window, kFace);
  colours.setColor(QPalette::Light, kHighlight);
  colours.setColor(QPalette::Dark, kShadow);
  button()->setPalette(colours);
  window_->Open();
  QVERIFY(QTest::qWaitForWindowActive(window_));
  moveAway();
  picture_ = QImage(QStringLiteral(":/korvel/join-button.png")).convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(picture_.size(), QSize(82, 25));
}

void PictureButtonTest::cleanup() {
  delete window_.data();
  desktop_.reset();
}

void PictureButtonTest::lightenedColour_data() {
  QTest::addColumn<QColor>("colour");
  QTest::addColumn<QColor>("lightened");
  QTest::newRow("black rises by the full step") << QColor(0, 0, 0) << QColor(32, 32, 32);
  QTest::newRow("classic face") << QColor(212, 208, 200) << QColor(244, 240, 232);
  QTest::newRow("light grey stops at white") << QColor(240, 240, 240) << QColor(255, 255, 255);
  QTest::newRow("one channel at 255: no step at all") << QColor(255, 0, 0) << QColor(255, 0, 0);
  QTest::newRow("the brightest channel limits the step") << QColor(230, 100, 50) << QColor(255, 125, 75);
  QTest::newRow("white stays white") << QColor(255, 255, 255) << QColor(255, 255, 255);
}

void PictureButtonTest::lightenedColour() {
  QFETCH(QColor, colour);
  QFETCH(QColor, lightened);
  QCOMPARE(Lightened(colour), lightened);
}

void PictureButtonTest::showsThePictureAtRest() {
  QVERIFY(!button()->hovered());
  const QImage image = shot();
  QCOMPARE(image.size(), QSize(82, 25));
  // The two black top corners are transparent: the face colour shows.
  QCOMPARE(QColor(picture_.pixel(0, 0)), QColor(0, 0, 0));
  QCOMPARE(image.pixelColor(0, 0), kFace);
  QCOMPARE(image.pixelColor(81, 0), kFace);
  // Everything else is the picture itself, with no edge; its rounded edges
  // are drawn over the face colour.
  int differing = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 82; ++x) {
      if ((x == 0 || x == 81) && y == 0) continue;
      if (opaque(x, y)) {
        differing += image.pixel(x, y) != picture_.pixel(x, y) ? 1 : 0;
      } else {
        differing += Near(image.pixelColor(x, y), Over(picture_.pixel(x, y), kFace)) ? 0 : 1;
      }
    }
  }
  QCOMPARE(differing, 0);
}

void PictureButtonTest::pictureKeepsToItsDocumentedLook() {
  // Only the two top corners are in the transparent colour, black.
  int black = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 82; ++x) black += (picture_.pixel(x, y) & RGB_MASK) == 0 ? 1 : 0;
  }
  QCOMPARE(black, 2);
  QCOMPARE(picture_.pixel(0, 0) & RGB_MASK, 0u);
  QCOMPARE(picture_.pixel(81, 0) & RGB_MASK, 0u);
  // The bottom corners are rounded by alpha, not baked over a grey face.
  for (const QPoint corner : {QPoint(0, 24), QPoint(81, 24)}) {
    QVERIFY(!opaque(corner.x(), corner.y()));
    QVERIFY(QColor(picture_.pixel(corner)).rgb() != QColor(240, 240, 240).rgb());
  }
  // No drop shadow that shows as a darker line: no pixel of the face is much
  // darker than the plain face of its row (the inner column beside the edge).
  const auto luminance = [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel); };
  for (int y = 3; y < 22; ++y) {
    const int face = luminance(picture_.pixel(3, y));
    for (int x = 3; x < 79; ++x) {
      QVERIFY2(luminance(picture_.pixel(x, y)) > face - 60, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
    }
  }
}

void PictureButtonTest::bottomCornersShowTheFaceColour() {
  // Drawn over two faces, the bottom corners follow the face; the middle does not.
  const QColor other(40, 90, 160);
  const QImage on_face = shot();
  QPalette colours = button()->palette();
  colours.setColor(QPalette::Window, other);
  button()->setPalette(colours);
  const QImage on_other = shot();
  for (const QPoint corner : {QPoint(0, 24), QPoint(81, 24), QPoint(1, 24), QPoint(80, 24)}) {
    QVERIFY(on_face.pixel(corner) != on_other.pixel(corner));
    QVERIFY(Near(on_other.pixelColor(corner), Over(picture_.pixel(corner), other)));
  }
  QCOMPARE(on_face.pixel(40, 12), on_other.pixel(40, 12));
}

void PictureButtonTest::raisedEdgeUnderThePointer() {
  QTest::mouseMove(button(), QPoint(40, 12));
  QVERIFY(button()->hovered());
  const QImage image = shot();
  // The corners show the raised edge: highlight top-left, shadow on the
  // right side, which owns the top-right corner.
  QCOMPARE(image.pixelColor(0, 0), kHighlight);
  QCOMPARE(image.pixelColor(81, 0), kShadow);
  // The picture is not moved.
  QCOMPARE(image.pixel(40, 12), picture_.pixel(40, 12));
  QCOMPARE(image.pixel(1, 1), picture_.pixel(1, 1));

  moveAway();
  QVERIFY(!button()->hovered());
  QCOMPARE(shot().pixelColor(0, 0), kFace);
}

void PictureButtonTest::sunkenAndShiftedWhilePressed() {
  QTest::mouseMove(button(), QPoint(40, 12));
  QTest::mousePress(button(), Qt::LeftButton, {}, QPoint(40, 12));
  QVERIFY(button()->isDown());
  const QImage image = shot();

  // Top row and left column are uncovered: the sunken edge's shadow, except
  // the top-right and bottom-left corners, which belong to the highlighted
  // right and bottom sides.
  for (int x = 0; x < 81; ++x) QCOMPARE(image.pixelColor(x, 0), kShadow);
  for (int y = 0; y < 24; ++y) QCOMPARE(image.pixelColor(0, y), kShadow);
  QCOMPARE(image.pixelColor(81, 0), kHighlight);
  QCOMPARE(image.pixelColor(0, 24), kHighlight);
  // The picture at (1, 1): its transparent top-left pixel shows the
  // lightened face; its own pixels follow, cut off at the button's edge.
  QCOMPARE(image.pixelColor(1, 1), kLightFace);
  for (int y = 1; y < 25; ++y) {
    for (int x = 1; x < 82; ++x) {
      if (x == 1 && y == 1) continue;
      if (opaque(x - 1, y - 1)) {
        QCOMPARE(image.pixel(x, y), picture_.pixel(x - 1, y - 1));
      } else {
        // The rounded edges over what lies under them: the highlighted right
        // and bottom sides, or the lightened face.
        const QColor under = x == 81 || y == 24 ? kHighlight : kLightFace;
        QVERIFY(Near(image.pixelColor(x, y), Over(picture_.pixel(x - 1, y - 1), under)));
      }
    }
  }
  QTest::mouseRelease(button(), Qt::LeftButton, {}, QPoint(40, 12));
  QVERIFY(!button()->isDown());
  QCOMPARE(shot().pixelColor(0, 0), kHighlight);  // under the pointer again
}

void PictureButtonTest::pressedBySpace() {
  QSignalSpy clicked(button(), &PictureButton::clicked);
  QVERIFY(!button()->hovered());
  button()->setFocus(Qt::TabFocusReason);
  QTest::keyPress(button(), Qt::Key_Space);
  QVERIFY(button()->isDown());
  const QImage image = shot();
  QCOMPARE(image.pixelColor(0, 0), kShadow);
  QCOMPARE(image.pixelColor(1, 1), kLightFace);
  QCOMPARE(image.pixel(41, 13), picture_.pixel(40, 12));
  QCOMPARE(clicked.count(), 0);
  QTest::keyRelease(button(), Qt::Key_Space);
  QCOMPARE(clicked.count(), 1);
  // No focus mark: at rest with the focus it looks as at rest without it.
  QVERIFY(button()->hasFocus());
  QVERIFY(!button()->hovered());
  QCOMPARE(shot().pixelColor(0, 0), kFace);
  QCOMPARE(shot().pixel(2, 2), picture_.pixel(2, 2));
}

void PictureButtonTest::clickedOnReleaseOverIt_data() {
  QTest::addColumn<QPoint>("releaseAt");  // in button coordinates
  QTest::addColumn<int>("clicks");
  QTest::newRow("release over the button") << QPoint(70, 20) << 1;
  QTest::newRow("release after moving off it") << QPoint(120, 40) << 0;
}

void PictureButtonTest::clickedOnReleaseOverIt() {
  QFETCH(QPoint, releaseAt);
  QFETCH(int, clicks);
  QSignalSpy clicked(button(), &PictureButton::clicked);
  QTest::mousePress(button(), Qt::LeftButton, {}, QPoint(10, 10));
  QCOMPARE(clicked.count(), 0);
  QTest::mouseMove(button(), releaseAt);
  QTest::mouseRelease(button(), Qt::LeftButton, {}, releaseAt);
  QCOMPARE(clicked.count(), clicks);
}

void PictureButtonTest::takesTheFocusByTab() {
  QWidget* convert = window_->findChild<QWidget*>(QStringLiteral("按钮1"));
  convert->setFocus(Qt::TabFocusReason);
  QTest::keyClick(convert, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), button());
}

void PictureButtonTest::hoverNeedsTheLeftButtonUp() {
  // Pressed elsewhere and dragged onto the button: no hover.
  QTest::mousePress(window_, Qt::LeftButton, {}, QPoint(300, 80));
  QMouseEvent drag(QEvent::MouseMove, QPointF(40, 12), button()->mapToGlobal(QPointF(40, 12)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button(), &drag);
  QVERIFY(!button()->hovered());
  QTest::mouseRelease(window_, Qt::LeftButton, {}, QPoint(300, 80));
  // Moving over it with the button up: hover.
  QMouseEvent move(QEvent::MouseMove, QPointF(41, 12), button()->mapToGlobal(QPointF(41, 12)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button(), &move);
  QVERIFY(button()->hovered());
}

QTEST_MAIN(PictureButtonTest)
#include "tst_picture_button.moc"
