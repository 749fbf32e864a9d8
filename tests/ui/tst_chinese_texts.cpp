// SPDX-License-Identifier: MIT
// Qt's own texts in the window are Chinese once its translations are loaded,
// whatever the desktop's language: the edit boxes' context menus and the
// message boxes' button.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "desktop.h"
#include "line_box.h"
#include "main_window.h"
#include "translations.h"

using korvel::ui::LineBox;
using korvel::ui::MessageBoxRequest;
using korvel::ui::窗口;

namespace {

// A command's words, without its mnemonic "(&C)" and its keys after a tab.
QString Words(QString text) {
  text = text.section(QLatin1Char('\t'), 0, 0);
  text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
  return text.remove(QLatin1Char('&'));
}

bool IsChinese(const QString& words) {
  static const QRegularExpression han(QStringLiteral("\\p{Han}"));
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  return words.contains(han) && !words.contains(latin);
}

}  // namespace

class ChineseTextsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void contextMenus_data();
  void contextMenus();
  void messageBoxButton();
};

void ChineseTextsTest::initTestCase() {
  // As the application does at start, here under an English locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QVERIFY2(korvel::ui::InstallToolkitTranslations(*qApp), "qtbase_zh_CN.qm is missing (qt6-translations-l10n)");
}

void ChineseTextsTest::contextMenus_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("commands");
  QTest::newRow("input box") << "编辑框1" << 7;
  QTest::newRow("output box") << "编辑框2" << 2;
}

void ChineseTextsTest::contextMenus() {
  QFETCH(QString, name);
  QFETCH(int, commands);
  窗口 window;
  auto* box = window.findChild<LineBox*>(name);
  QVERIFY(box != nullptr);
  const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
  int seen = 0;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ++seen;
    QVERIFY2(IsChinese(Words(action->text())), qPrintable(action->text()));
  }
  QCOMPARE(seen, commands);
}

void ChineseTextsTest::messageBoxButton() {
  const std::unique_ptr<QMessageBox> box = korvel::ui::MakeMessageBox(
      {QStringLiteral("请输入需下载的地址"), QStringLiteral("信息："), QMessageBox::Critical, Qt::ApplicationModal});
  const QList<QAbstractButton*> buttons = box->buttons();
  QCOMPARE(buttons.size(), 1);
  QVERIFY2(IsChinese(Words(buttons.first()->text())), qPrintable(buttons.first()->text()));
  QVERIFY(buttons.first()->icon().isNull());
  QCOMPARE(box->windowModality(), Qt::ApplicationModal);

  // Ctrl+C copies the box whole, so that a user can paste it into a report.
  box->show();
  QVERIFY(QTest::qWaitForWindowActive(box.get()));
  QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
  const QString line = QStringLiteral("---------------------------\n");
  QCOMPARE(QGuiApplication::clipboard()->text(), line + QStringLiteral("信息：\n") + line +
                                                     QStringLiteral("请输入需下载的地址\n") + line +
                                                     Words(buttons.first()->text()) + QLatin1Char('\n') + line);
}

QTEST_MAIN(ChineseTextsTest)
#include "tst_chinese_texts.moc"
