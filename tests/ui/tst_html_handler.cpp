// SPDX-License-Identifier: MIT
// Finding and calling the program registered for ".htm" documents, the
// hyperlink label's fallback.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "html_handler.h"

using korvel::ui::DesktopEntryFacts;
using korvel::ui::ExpandExecLine;
using korvel::ui::FindHtmlHandler;
using korvel::ui::ProgramCall;

namespace {

const QString kTarget = QStringLiteral("https://www.example.org/");

}  // namespace

class HtmlHandlerTest : public QObject {
  Q_OBJECT

private slots:
  void init();

  void execLine_data();
  void execLine();
  void unescapesDesktopValues();

  void findsTheRegisteredProgram_data();
  void findsTheRegisteredProgram();

private:
  void write(const QString& relative, const QByteArray& content);
  QString program(const QString& name);

  std::unique_ptr<QTemporaryDir> root_;
};

void HtmlHandlerTest::init() {
  root_ = std::make_unique<QTemporaryDir>();
  QVERIFY(root_->isValid());
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_->filePath("config")));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root_->filePath("etc")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root_->filePath("home")));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(root_->filePath("usr")));
  qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
  qputenv("PATH", QFile::encodeName(root_->filePath("bin")));
  program(QStringLiteral("browser"));
  program(QStringLiteral("other-browser"));
}

void HtmlHandlerTest::write(const QString& relative, const QByteArray& content) {
  const QString path = root_->filePath(relative);
  QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QString HtmlHandlerTest::program(const QString& name) {
  const QString path = root_->filePath(QStringLiteral("bin/") + name);
  write(QStringLiteral("bin/") + name, "#!/bin/sh\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

void HtmlHandlerTest::execLine_data() {
  QTest::addColumn<QString>("exec");
  QTest::addColumn<QStringList>("words");  // empty: refused

  // Field codes that stand for the target.
  QTest::newRow("%u is the target") << "browser %u" << QStringList{"browser", kTarget};
  QTest::newRow("%U is the target") << "browser --new-window %U" << QStringList{"browser", "--new-window", kTarget};
  QTest::newRow("%f and %F too") << "browser %F" << QStringList{"browser", kTarget};
  QTest::newRow("no field code: the target goes last") << "browser --private" << QStringList{"browser", "--private", kTarget};
  QTest::newRow("target glued to an option") << "browser --url=%u" << QStringList{"browser", "--url=" + kTarget};
  // The other field codes.
  QTest::newRow("%i gives --icon and the icon") << "browser %i %u" << QStringList{"browser", "--icon", "browser-icon", kTarget};
  QTest::newRow("%c is the name, one word") << "browser --class %c %u" << QStringList{"browser", "--class", "Web Browser", kTarget};
  QTest::newRow("%k is the entry's file") << "browser %k %u" << QStringList{"browser", "/apps/browser.desktop", kTarget};
  QTest::newRow("%% is a percent sign") << "browser 100%% %u" << QStringList{"browser", "100%", kTarget};
  QTest::newRow("obsolete codes vanish") << "browser %d %m %u" << QStringList{"browser", kTarget};
  // Quoting: blanks and escapes inside double quotes.
  QTest::newRow("quoted program with a blank") << "\"/opt/my browser/run\" %u" << QStringList{"/opt/my browser/run", kTarget};
  QTest::newRow("escapes inside quotes") << R"(browser "a\"b\\c\$d\`e" %u)" << QStringList{"browser", R"(a"b\c$d`e)", kTarget};
  QTest::newRow("empty quoted word is kept") << "browser \"\" %u" << QStringList{"browser", "", kTarget};
  QTest::newRow("runs of blanks separate once") << "  browser    %u  " << QStringList{"browser", kTarget};
  // Refused lines.
  QTest::newRow("empty line") << "" << QStringList{};
  QTest::newRow("unterminated quote") << "\"browser %u" << QStringList{};
  QTest::newRow("field code inside quotes") << "browser \"%u\"" << QStringList{};
  QTest::newRow("unknown field code") << "browser %z" << QStringList{};
  QTest::newRow("percent at the end") << "browser %" << QStringList{};
}

void HtmlHandlerTest::execLine() {
  QFETCH(QString, exec);
  QFETCH(QStringList, words);
  const DesktopEntryFacts facts{"Web Browser", "browser-icon", "/apps/browser.desktop"};
  const std::optional<QStringList> expanded = ExpandExecLine(exec, kTarget, facts);
  if (words.isEmpty()) {
    QVERIFY(!expanded.has_value());
  } else {
    QVERIFY(expanded.has_value());
    QCOMPARE(*expanded, words);
  }
}

void HtmlHandlerTest::unescapesDesktopValues() {
  QCOMPARE(korvel::ui::UnescapeDesktopValue(QStringLiteral(R"(a\sb\tc\\d\ne\rf\qg)")),
           QStringLiteral("a b\tc\\d\ne\rf\\qg"));
}

void HtmlHandlerTest::findsTheRegisteredProgram_data() {
  QTest::addColumn<QByteArrayList>("files");  // "path=content" pairs, content after the first '='
  QTest::addColumn<QString>("program");       // empty: nothing found
  QTest::addColumn<QStringList>("arguments");

  const QByteArray browser = "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser --new %U\n";
  const QByteArray other = "[Desktop Entry]\nType=Application\nName=Other\nExec=other-browser\n";

  QTest::newRow("default application of the user")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=browser.desktop\n",
                        "home/applications/browser.desktop=" + browser}
      << "browser" << QStringList{"--new", kTarget};
  QTest::newRow("the desktop's own list comes first")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=browser.desktop\n",
                        "config/test-mimeapps.list=[Default Applications]\ntext/html=other.desktop\n",
                        "usr/applications/browser.desktop=" + browser, "usr/applications/other.desktop=" + other}
      << "other-browser" << QStringList{kTarget};
  QTest::newRow("a default that is not installed is passed over")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=gone.desktop;other.desktop;\n",
                        "usr/applications/other.desktop=" + other}
      << "other-browser" << QStringList{kTarget};
  QTest::newRow("added association of the system")
      << QByteArrayList{"etc/mimeapps.list=[Added Associations]\ntext/html=browser.desktop;\n",
                        "usr/applications/browser.desktop=" + browser}
      << "browser" << QStringList{"--new", kTarget};
  QTest::newRow("the MIME cache when no list names one")
      << QByteArrayList{"usr/applications/mimeinfo.cache=[MIME Cache]\ntext/html=other.desktop;\n",
                        "usr/applications/other.desktop=" + other}
      << "other-browser" << QStringList{kTarget};
  QTest::newRow("removed association is not taken from the cache")
      << QByteArrayList{"config/mimeapps.list=[Removed Associations]\ntext/html=other.desktop;\n",
                        "usr/applications/mimeinfo.cache=[MIME Cache]\ntext/html=other.desktop;browser.desktop;\n",
                        "usr/applications/other.desktop=" + other, "usr/applications/browser.desktop=" + browser}
      << "browser" << QStringList{"--new", kTarget};
  QTest::newRow("entry id with a dash found in a subdirectory")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=vendor-browser.desktop\n",
                        "usr/applications/vendor/browser.desktop=" + browser}
      << "browser" << QStringList{"--new", kTarget};
  QTest::newRow("hidden entry is passed over")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=browser.desktop;other.desktop\n",
                        "usr/applications/browser.desktop=" + browser + "Hidden=true\n",
                        "usr/applications/other.desktop=" + other}
      << "other-browser" << QStringList{kTarget};
  QTest::newRow("missing TryExec program is passed over")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=browser.desktop;other.desktop\n",
                        "usr/applications/browser.desktop=" + browser + "TryExec=not-installed\n",
                        "usr/applications/other.desktop=" + other}
      << "other-browser" << QStringList{kTarget};
  QTest::newRow("program not on PATH is passed over")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/html=a.desktop;other.desktop\n",
                        "usr/applications/a.desktop=[Desktop Entry]\nExec=not-installed %u\n",
                        "usr/applications/other.desktop=" + other}
      << "other-browser" << QStringList{kTarget};
  QTest::newRow("another type's handler is not taken")
      << QByteArrayList{"config/mimeapps.list=[Default Applications]\ntext/plain=browser.desktop\n",
                        "usr/applications/browser.desktop=" + browser}
      << "" << QStringList{};
  QTest::newRow("nothing registered") << QByteArrayList{} << "" << QStringList{};
}

void HtmlHandlerTest::findsTheRegisteredProgram() {
  QFETCH(QByteArrayList, files);
  QFETCH(QString, program);
  QFETCH(QStringList, arguments);
  for (const QByteArray& file : files) {
    const qsizetype equals = file.indexOf('=');
    write(QString::fromUtf8(file.left(equals)), file.mid(equals + 1));
  }
  const std::optional<ProgramCall> call = FindHtmlHandler(kTarget);
  if (program.isEmpty()) {
    QVERIFY(!call.has_value());
    return;
  }
  QVERIFY(call.has_value());
  QCOMPARE(call->program, root_->filePath(QStringLiteral("bin/") + program));
  QCOMPARE(call->arguments, arguments);
}

QTEST_GUILESS_MAIN(HtmlHandlerTest)
#include "tst_html_handler.moc"
