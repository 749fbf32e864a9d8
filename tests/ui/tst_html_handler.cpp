// SPDX-License-Identifier: MIT
// The hyperlink label's fallback when the desktop has no default handler:
// the real Desktop starting Debian's alternatives for the web browser,
// x-www-browser then sensible-browser, here stand-ins on PATH that write down
// how they were called.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "desktop.h"

using korvel::ui::Desktop;

class HtmlHandlerTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void startsTheFirstBrowserThatRuns_data();
  void startsTheFirstBrowserThatRuns();
  void addressIsOneArgumentWithoutAShell();

private:
  // A stand-in for `name` that writes its arguments, one a line, to
  // `name`.called; a broken one cannot be executed.
  void install(const QString& name, bool works);
  [[nodiscard]] QStringList callsOf(const QString& name) const;

  std::unique_ptr<QTemporaryDir> root_;
  QByteArray path_;
};

void HtmlHandlerTest::init() {
  root_ = std::make_unique<QTemporaryDir>();
  QVERIFY(root_->isValid());
  path_ = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(root_->path()));
}

void HtmlHandlerTest::cleanup() {
  qputenv("PATH", path_);
  root_.reset();
}

void HtmlHandlerTest::install(const QString& name, bool works) {
  QFile file(root_->filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  const QByteArray log = QFile::encodeName(root_->filePath(name + QStringLiteral(".called")));
  // A working stand-in adds its arguments to what it was called with before,
  // then renames a copy of all into place, so that the log is there whole or
  // not at all (PATH holds the stand-ins alone: cp and mv by their paths).
  // A broken stand-in names an interpreter that does not exist: the start fails.
  file.write(works ? "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + ".all' && /bin/cp '" + log +
                         ".all' '" + log + ".part' && /bin/mv '" + log + ".part' '" + log + "'\n"
                   : QByteArray("#!/nonexistent/interpreter\n"));
  file.close();
  QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList HtmlHandlerTest::callsOf(const QString& name) const {
  QFile log(root_->filePath(name + QStringLiteral(".called")));
  // The browser is started detached: wait for it to have written (long
  // enough for a busy machine; the wait ends when the log is there).
  for (int waited = 0; !log.exists() && waited < 120000; waited += 20) QTest::qWait(20);
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void HtmlHandlerTest::startsTheFirstBrowserThatRuns_data() {
  QTest::addColumn<QStringList>("installed");  // "name" works, "!name" cannot run
  QTest::addColumn<bool>("started");
  QTest::addColumn<QString>("called");         // the browser that got the address

  QTest::newRow("the system's browser first") << QStringList{"x-www-browser", "sensible-browser"} << true
                                              << "x-www-browser";
  QTest::newRow("no system browser: the user's") << QStringList{"sensible-browser"} << true << "sensible-browser";
  QTest::newRow("a system browser that cannot run: the user's")
      << QStringList{"!x-www-browser", "sensible-browser"} << true << "sensible-browser";
  QTest::newRow("none that runs") << QStringList{"!x-www-browser", "!sensible-browser"} << false << "";
  QTest::newRow("none installed") << QStringList{} << false << "";
}

void HtmlHandlerTest::startsTheFirstBrowserThatRuns() {
  QFETCH(QStringList, installed);
  QFETCH(bool, started);
  QFETCH(QString, called);
  for (const QString& entry : installed) install(QString(entry).remove(u'!'), !entry.startsWith(u'!'));

  Desktop desktop;
  QCOMPARE(desktop.StartHtmlHandler(QStringLiteral("https://www.example.org/")), started);
  if (!called.isEmpty()) QCOMPARE(callsOf(called), QStringList{"https://www.example.org/"});
  for (const QString& name : {QStringLiteral("x-www-browser"), QStringLiteral("sensible-browser")}) {
    if (name != called) QVERIFY2(!QFile::exists(root_->filePath(name + QStringLiteral(".called"))), qPrintable(name));
  }
}

void HtmlHandlerTest::addressIsOneArgumentWithoutAShell() {
  install(QStringLiteral("x-www-browser"), true);
  const QString address = QStringLiteral("https://例子.中国/a b;touch '%1'/shell $(id) `id` \"q\"&c=1")
                              .arg(root_->filePath(QStringLiteral("ran")));
  QVERIFY(Desktop().StartHtmlHandler(address));
  QCOMPARE(callsOf(QStringLiteral("x-www-browser")), QStringList{address});
  QVERIFY(!QFile::exists(root_->filePath(QStringLiteral("ran"))));
}

QTEST_GUILESS_MAIN(HtmlHandlerTest)
#include "tst_html_handler.moc"
