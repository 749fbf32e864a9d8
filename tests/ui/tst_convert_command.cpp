// SPDX-License-Identifier: MIT
// The Convert command, driven through real clicks on 按钮1.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

#include "convert_command.h"
#include "line_box.h"
#include "event_pump.h"
#include "main_window.h"
#include "convert_window_test.h"
#include "recording_desktop.h"

using korvel::ui::EditBox;
using korvel::ui::窗口;

namespace {

QString ThunderLinkOf(const QByteArray& address) {
  return QStringLiteral("thunder://") + QString::fromLatin1(("AA" + address + "ZZ").toBase64());
}
QString FlashGetLinkOf(const QByteArray& address) {
  return QStringLiteral("flashget://") + QString::fromLatin1(("[FLASHGET]" + address + "[FLASHGET]").toBase64());
}
QString QqdlLinkOf(const QByteArray& address) {
  return QStringLiteral("qqdl://") + QString::fromLatin1(address.toBase64());
}

}  // namespace

class ConvertCommandTest : public korvel::ui::testing::ConvertWindowTest {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void convertTable_data();
  void convertTable();
  void secondPressWritesTheSameTexts();
  void emptyInputIsRefused();
  void refusalKeepsEarlierResults();
  void spaceOnTheButtonConverts();
  void enterInTheInputDoesNotConvert();
  void millionCharacterAddressConvertsWhole();
  void laterConversionsReadWhatWasTypedMeanwhile();
  void laterClickSupersedesTheInterruptedOne_data();
  void laterClickSupersedesTheInterruptedOne();
  void closingTheWindowDuringADecode();
  void longPlainAddressLetsEventsIn_data();
  void longPlainAddressLetsEventsIn();

private:
  // Pastes and checks that the whole text arrived.
  void pasteWhole(const QString& text);
};

void ConvertCommandTest::initTestCase() {
  // Dispatch on every call from the decoder, so that short decodes let events in too.
  korvel::ui::InstallEventPump(std::chrono::milliseconds(0));
}

void ConvertCommandTest::cleanupTestCase() {
  korvel::ui::RemoveEventPump();
}

void ConvertCommandTest::init() {
  QVERIFY(openWindow());
}

void ConvertCommandTest::cleanup() {
  closeWindow();
}

void ConvertCommandTest::pasteWhole(const QString& text) {
  pasteIntoInput(text);
  QCOMPARE(box("编辑框1")->text().size(), text.size());
}

void ConvertCommandTest::convertTable_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QStringList>("expected");  // 编辑框2, 编辑框3, 编辑框4

  const QStringList abc{"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=", "qqdl://YWJj", "thunder://QUFhYmNaWg=="};
  QTest::newRow("a single blank is converted, not trimmed")
      << " " << QStringList{"flashget://W0ZMQVNIR0VUXSBbRkxBU0hHRVRd", "qqdl://IA==", "thunder://QUEgWlo="};
  QTest::newRow("plain address abc") << "abc" << abc;
  QTest::newRow("thunder link of abc gives abc's forms") << "thunder://QUFhYmNaWg==" << abc;
  QTest::newRow("qqdl link with a blank in its payload") << "qqdl://YW Jj" << abc;
  QTest::newRow("flashget link of abc") << "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=" << abc;
  QTest::newRow("thunder prefix alone, no message box")
      << "thunder://" << QStringList{"flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=", "qqdl://", "thunder://QUFaWg=="};
  // The next rows' links were worked out with Python's base64 and its gbk /
  // gb18030 codecs.
  QTest::newRow("Chinese characters travel as their GBK bytes")
      << "中文" << QStringList{"flashget://W0ZMQVNIR0VUXdbQzsRbRkxBU0hHRVRd", "qqdl://1tDOxA==", "thunder://QUHW0M7EWlo="};
  QTest::newRow("a character GBK lacks travels as GB18030")
      << "😀" << QStringList{"flashget://W0ZMQVNIR0VUXZQ5/DZbRkxBU0hHRVRd", "qqdl://lDn8Ng==", "thunder://QUGUOfw2Wlo="};
  QTest::newRow("thunder link of Chinese text shows the text again")
      << "thunder://QUHW0M7EWlo=" << QStringList{"flashget://W0ZMQVNIR0VUXdbQzsRbRkxBU0hHRVRd", "qqdl://1tDOxA==", "thunder://QUHW0M7EWlo="};
}

void ConvertCommandTest::convertTable() {
  QFETCH(QString, input);
  QFETCH(QStringList, expected);
  pasteWhole(input);
  press();
  QCOMPARE(outputs(), expected);
  QVERIFY(desktop_->messages.isEmpty());
  QCOMPARE(box("编辑框1")->text(), input);
  // The caret and view of each result are at its start.
  QCOMPARE(output("编辑框4")->cursorPosition(), 0);
}

void ConvertCommandTest::secondPressWritesTheSameTexts() {
  QTest::keyClicks(box("编辑框1"), "abc");
  press();
  const QStringList first = outputs();
  output("编辑框2")->setText(QStringLiteral("changed"));
  press();
  QCOMPARE(outputs(), first);
}

void ConvertCommandTest::emptyInputIsRefused() {
  press();
  QCOMPARE(desktop_->messages.size(), 1);
  const korvel::ui::MessageBoxRequest& message = desktop_->messages.first();
  QCOMPARE(message.text, QStringLiteral("请输入需下载的地址"));
  QCOMPARE(message.title, QStringLiteral("信息："));
  QCOMPARE(message.icon, QMessageBox::Critical);
  QCOMPARE(message.modality, Qt::ApplicationModal);
  QCOMPARE(outputs(), QStringList({"", "", ""}));
}

void ConvertCommandTest::refusalKeepsEarlierResults() {
  QTest::keyClicks(box("编辑框1"), "abc");
  press();
  const QStringList results = outputs();
  box("编辑框1")->clear();
  press();
  QCOMPARE(desktop_->messages.size(), 1);
  QCOMPARE(outputs(), results);
}

void ConvertCommandTest::spaceOnTheButtonConverts() {
  QTest::keyClicks(box("编辑框1"), "abc");
  convertButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(convertButton(), Qt::Key_Space);
  QCOMPARE(outputs().last(), QStringLiteral("thunder://QUFhYmNaWg=="));
}

void ConvertCommandTest::enterInTheInputDoesNotConvert() {
  QTest::keyClicks(box("编辑框1"), "abc");
  QTest::keyClick(box("编辑框1"), Qt::Key_Return);
  QCOMPARE(outputs(), QStringList({"", "", ""}));
  QVERIFY(desktop_->messages.isEmpty());
}

void ConvertCommandTest::millionCharacterAddressConvertsWhole() {
  QByteArray address = "http://example.org/";
  address += QByteArray(1000000 - address.size(), 'a');
  QCOMPARE(address.size(), 1000000);
  const QStringList expected{FlashGetLinkOf(address), QqdlLinkOf(address), ThunderLinkOf(address)};

  pasteWhole(QString::fromLatin1(address));
  press();
  QCOMPARE(outputs(), expected);

  // And back: the thunder link decodes to the whole address again.
  pasteWhole(expected.last());
  press();
  QCOMPARE(outputs(), expected);
}

void ConvertCommandTest::laterConversionsReadWhatWasTypedMeanwhile() {
  QByteArray address = "http://example.org/";
  address += QByteArray(200000, 'b');
  pasteWhole(ThunderLinkOf(address));

  // While the first conversion decodes, the user replaces the input.
  QTimer::singleShot(0, box("编辑框1"), [this] { box("编辑框1")->setText(QStringLiteral("abc")); });
  press();
  QCOMPARE(outputs(), QStringList({FlashGetLinkOf(address), "qqdl://YWJj", "thunder://QUFhYmNaWg=="}));
}

void ConvertCommandTest::laterClickSupersedesTheInterruptedOne_data() {
  QTest::addColumn<int>("interrupted");  // the conversion under way at the second click
  QTest::newRow("during the FlashGet conversion") << 0;
  QTest::newRow("during the QQ Whirlwind conversion") << 1;
  QTest::newRow("during the Thunder conversion") << 2;
}

void ConvertCommandTest::laterClickSupersedesTheInterruptedOne() {
  QFETCH(int, interrupted);
  QByteArray address = "http://example.org/";
  address += QByteArray(200000, 'e');
  pasteWhole(ThunderLinkOf(address));
  // Every result written, in order: the box's number and its text.
  QList<std::pair<int, QString>> writes;
  for (int i = 0; i < 3; ++i) {
    connect(output(i == 0 ? "编辑框2" : i == 1 ? "编辑框3" : "编辑框4"), &korvel::ui::OutputBox::textChanged, this,
            [&writes, i](const QString& text) { writes.append({i, text}); });
  }
  QSignalSpy clicks(convertButton(), &QPushButton::clicked);

  // Once the first command has written `interrupted` results, a few turns of
  // the event loop later it is decoding the link for the next box: then the
  // user types "abc" and clicks again.
  int turns = 0;
  bool clicked = false;
  QTimer ticks;
  connect(&ticks, &QTimer::timeout, this, [&] {
    if (clicked || writes.size() != interrupted || ++turns < 3) return;
    clicked = true;
    box("编辑框1")->setText(QStringLiteral("abc"));
    convertButton()->click();
  });
  ticks.start(0);
  press();
  ticks.stop();

  QVERIFY(clicked);
  QCOMPARE(clicks.count(), 2);
  // The later command wrote all three boxes; the interrupted one wrote
  // nothing after it, so the boxes show the forms of "abc" alone.
  const QStringList abc{"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=", "qqdl://YWJj", "thunder://QUFhYmNaWg=="};
  QCOMPARE(writes.size(), interrupted + 3);
  for (int i = 0; i < 3; ++i) QCOMPARE(writes[interrupted + i], std::make_pair(i, abc[i]));
  QCOMPARE(outputs(), abc);
}

void ConvertCommandTest::closingTheWindowDuringADecode() {
  QByteArray address = "http://example.org/";
  address += QByteArray(300000, 'c');
  pasteWhole(ThunderLinkOf(address));
  const QPointer<korvel::ui::OutputBox> flashGetBox = output("编辑框2");
  QSignalSpy destroyed(window_.data(), &QObject::destroyed);

  // The window closes while the first conversion is decoding; the rest of
  // the command must not touch the destroyed boxes.
  QTimer::singleShot(0, window_, [this] { window_->close(); });
  const long long dispatches_before = korvel::ui::EventPumpDispatches();
  convertButton()->click();

  QVERIFY(korvel::ui::EventPumpDispatches() > dispatches_before);
  QCOMPARE(destroyed.count(), 1);
  QVERIFY(window_.isNull());
  QVERIFY(flashGetBox.isNull());
}

void ConvertCommandTest::longPlainAddressLetsEventsIn_data() {
  QTest::addColumn<bool>("close");
  QTest::newRow("a timer fires in the middle of the press") << false;
  QTest::newRow("the window closes in the middle of the press") << true;
}

void ConvertCommandTest::longPlainAddressLetsEventsIn() {
  QFETCH(bool, close);
  // Not a link, so no decode lets events in: the encode of a long address
  // does, a slice at a time.
  QByteArray address = "http://example.org/";
  for (int i = 0; address.size() < (6 << 20); ++i) address += "abcdefghijklmnopqrstuvwxyz0123456789-_/"[i % 39];
  pasteWhole(QString::fromLatin1(address));
  // Every call of the pump dispatches; the steps between the conversions
  // call it three times each, the encodes many times more.
  korvel::ui::InstallEventPump(std::chrono::milliseconds(0));
  constexpr long long kInsideAnEncode = 20;
  long long seen = 0;
  QTimer ticks;
  connect(&ticks, &QTimer::timeout, window_, [this, &seen, close] {
    seen = korvel::ui::EventPumpDispatches();
    if (close && seen >= kInsideAnEncode) window_->close();
  });
  ticks.start(0);
  convertButton()->click();
  ticks.stop();
  QVERIFY2(seen >= kInsideAnEncode, qPrintable(QStringLiteral("%1 dispatches").arg(seen)));
  if (close) {
    QVERIFY(window_.isNull() || !window_->isVisible());
  } else {
    QCOMPARE(outputs(), QStringList({FlashGetLinkOf(address), QqdlLinkOf(address), ThunderLinkOf(address)}));
  }
}

QTEST_MAIN(ConvertCommandTest)
#include "tst_convert_command.moc"
