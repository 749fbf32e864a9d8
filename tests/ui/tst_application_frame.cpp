// SPDX-License-Identifier: MIT
// The application frame: start-up, the window's created event, the join
// page, the normal end and the fatal errors.  The ends of the process are
// watched from outside, in a child process (frame_probe.cpp).
#include <QApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "application_frame.h"
#include "line_box.h"
#include "main_window.h"
#include "no_display.h"
#include "picture_button.h"
#include "recording_desktop.h"
#include "visual_style.h"
#include "xp_blue_style.h"
#include "../support/sanitizers.h"

using korvel::ui::EditBox;
using korvel::ui::XpBlueStyle;
using korvel::ui::窗口;
using korvel::ui::testing::RecordingDesktop;

namespace {

// What RunProbe gathers from one run of the probe. exit_code is -1000 when the probe had to be
// killed; a process's own exit code cannot take that value.
struct ProbeRun {
  int exit_code = 0;
  QProcess::ExitStatus status = QProcess::NormalExit;
  QList<QByteArray> lines;
  QByteArray errors;  // the standard error stream
};

// `changes`: variables to set in the child; an empty value unsets one.
ProbeRun RunProbe(const QString& scenario, const QMap<QString, QString>& changes = {}) {
  QProcess probe;
  probe.setProgram(QStringLiteral(KORVEL_FRAME_PROBE));
  probe.setArguments({scenario});
  // Keeps standard error out of `lines`, so that the toolkit's warnings cannot break the
  // comparison of the probe's event lines.
  probe.setProcessChannelMode(QProcess::SeparateChannels);
  // Under AddressSanitizer a request that cannot be met must come back
  // empty, as the C library's does, instead of ending the process.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Appends to any ASAN_OPTIONS already set, joined by a colon, so that options a sanitizer build
  // was run with are kept.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("allocator_may_return_null=1"));
  for (auto change = changes.begin(); change != changes.end(); ++change) {
    // Removing the variable, rather than setting it empty, lets the child see it as absent; the
    // no-display tests depend on this for DISPLAY and the platform variables.
    if (change.value().isEmpty()) {
      environment.remove(change.key());
    } else {
      environment.insert(change.key(), change.value());
    }
  }
  probe.setProcessEnvironment(environment);
  probe.start();
  ProbeRun run;
  // A probe still running after 60 seconds is killed. The run then has no lines and exit code
  // -1000, so every comparison that follows fails.
  if (!probe.waitForFinished(60000)) {
    probe.kill();
    probe.waitForFinished();
    run.exit_code = -1000;
    return run;
  }
  run.exit_code = probe.exitCode();
  run.status = probe.exitStatus();
  // The probe ends each line with '\n', so the split leaves a trailing empty element; removeAll
  // drops it, along with any other empty line.
  run.lines = probe.readAllStandardOutput().split('\n');
  run.errors = probe.readAllStandardError();
  run.lines.removeAll(QByteArray());
  return run;
}

// The text of the fatal-error box. Its lines are broken by "\r\n", and the message sits between
// "错误信息：" and the final "\r\n"; processEnds cuts it out there.
QString FatalText(const QString& message) {
  return QStringLiteral("运行时出错!\r\n\r\n错误信息：") + message + QStringLiteral("\r\n");
}

// The line that ProbeDesktop::ShowMessage prints for a box, built the same way: Base64 title, icon
// number, modality number and Base64 text. The icon is always Critical here.
QByteArray MessageBoxLine(const QString& title, const QString& text, Qt::WindowModality modality) {
  return "message-box " + title.toUtf8().toBase64() + ' ' + QByteArray::number(int(QMessageBox::Critical)) + ' ' +
         QByteArray::number(int(modality)) + ' ' + text.toUtf8().toBase64();
}

}  // namespace

class ApplicationFrameTest : public QObject {
  Q_OBJECT

private slots:
  void styleIsOnBeforeTheWindowIsFirstShown();
  void visualStyleSchemes();
  void joinButtonOpensTheChatGroupPageEachTime();
  void convertButtonRunsTheConvertCommand();

  void processEnds_data();
  void processEnds();
  void callocWhoseSizeOverflowsIsNamedByItsFactors();
  void terminateKeepsTheExceptionsTypeAndWhat();
  void toolkitStorageRunsOut_data();
  void toolkitStorageRunsOut();
  void noDisplayEndsWithOneLine_data();
  void noDisplayEndsWithOneLine();
  void otherStartupFailuresShowTheToolkitsWords_data();
  void otherStartupFailuresShowTheToolkitsWords();
  void joinButtonWithoutABrowserIsQuiet();
  void pasteAndConvertUntilStorageRunsOut_data();
  void pasteAndConvertUntilStorageRunsOut();

private:
  // Constructing the RecordingDesktop installs it with SetDesktop, and destroying it puts back the
  // previous desktop. It lives as long as the test object, so all in-process tests share it, and a
  // test that fills its lists must clear them. The probe's tests use the probe's own desktop
  // instead.
  std::unique_ptr<RecordingDesktop> desktop_ = std::make_unique<RecordingDesktop>();
};

// Watches the first showing of a window.
class ShowWatcher : public QObject {
public:
  // Acts only on the first Show of the window named 窗口, recording whether the application and two
  // of its controls already carry the XP blue style at that moment. It returns false so that the
  // event still reaches the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("窗口") && !seen) {
      seen = true;
      styled = qobject_cast<XpBlueStyle*>(QApplication::style()) != nullptr;
      auto* window = static_cast<QWidget*>(watched);
      const QWidget* button = window->findChild<QWidget*>(QStringLiteral("按钮1"));
      const QWidget* box = window->findChild<QWidget*>(QStringLiteral("编辑框4"));
      controls_styled = qobject_cast<XpBlueStyle*>(button->style()) != nullptr &&
                        qobject_cast<XpBlueStyle*>(box->style()) != nullptr;
    }
    return false;
  }
  bool seen = false;
  bool styled = false;
  bool controls_styled = false;
};

void ApplicationFrameTest::styleIsOnBeforeTheWindowIsFirstShown() {
  // Precondition: the style must not be on yet, so what the watcher sees comes from
  // LoadMainWindow. This slot therefore has to run before visualStyleSchemes, which turns the
  // style on; slots run in declaration order.
  QVERIFY(qobject_cast<XpBlueStyle*>(QApplication::style()) == nullptr);
  ShowWatcher watcher;
  qApp->installEventFilter(&watcher);
  QPointer<窗口> window = korvel::ui::LoadMainWindow();
  qApp->removeEventFilter(&watcher);
  QVERIFY(window->isVisible());
  QVERIFY(watcher.seen);
  QVERIFY(watcher.styled);
  QVERIFY(watcher.controls_styled);
  // The application may have no focus widget while the window is not active, as on a headless
  // platform; the window's own focus widget is compared then.
  QCOMPARE(QApplication::focusWidget() == nullptr ? window->focusWidget() : QApplication::focusWidget(),
           window->编辑框1());
  // The edit boxes, the output boxes among them, have the XP blue-grey frame
  // around their white panel.
  for (QWidget* box : std::initializer_list<QWidget*>{window->编辑框1(), window->编辑框2(), window->编辑框4()}) {
    // The middle of the left edge and the middle of the top edge show the frame colour. Three
    // pixels in from the right edge lies inside the white panel.
    const QImage image = box->grab().toImage();
    QCOMPARE(image.pixelColor(0, image.height() / 2), QColor(127, 157, 185));
    QCOMPARE(image.pixelColor(image.width() / 2, 0), QColor(127, 157, 185));
    QCOMPARE(image.pixelColor(image.width() - 3, image.height() / 2), QColor(Qt::white));
  }
  // Deleting the window through the QPointer ends this test's window before the next test loads
  // its own.
  delete window.data();
}

void ApplicationFrameTest::visualStyleSchemes() {
  // Asking for scheme 1 twice returns 1 both times. Asking for scheme 2 returns 0 and leaves the
  // XP blue style in place.
  QCOMPARE(korvel::ui::SetVisualStyle(1), 1);
  QCOMPARE(korvel::ui::SetVisualStyle(1), 1);
  QVERIFY(qobject_cast<XpBlueStyle*>(QApplication::style()) != nullptr);
  QCOMPARE(korvel::ui::SetVisualStyle(2), 0);
  QVERIFY(qobject_cast<XpBlueStyle*>(QApplication::style()) != nullptr);
}

void ApplicationFrameTest::joinButtonOpensTheChatGroupPageEachTime() {
  // With opening failing, the test shows that a failure brings up no message box.
  desktop_->open_succeeds = false;  // no browser: nothing is shown either way
  QPointer<窗口> window = korvel::ui::LoadMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QWidget* join = window->超级按钮1();
  // Clicks at (40, 12), inside the link button. Two clicks must give two identical addresses, so a
  // second click is not swallowed.
  QTest::mouseClick(join, Qt::LeftButton, {}, QPoint(40, 12));
  QTest::mouseClick(join, Qt::LeftButton, {}, QPoint(40, 12));
  QCOMPARE(desktop_->opened_addresses,
           QStringList({"https://www.example.org/join", "https://www.example.org/join"}));
  QVERIFY(desktop_->messages.isEmpty());
  QVERIFY(desktop_->html_handler_addresses.isEmpty());
  for (korvel::ui::OutputBox* box : {window->编辑框2(), window->编辑框3(), window->编辑框4()}) QVERIFY(box->text().isEmpty());
  delete window.data();
  // The desktop is shared with later tests, so its recorded addresses are cleared.
  desktop_->opened_addresses.clear();
}

void ApplicationFrameTest::convertButtonRunsTheConvertCommand() {
  QPointer<窗口> window = korvel::ui::LoadMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QTest::keyClicks(window->编辑框1(), "abc");
  QTest::mouseClick(window->按钮1(), Qt::LeftButton);
  // The input is wrapped as "AA" + "abc" + "ZZ" = "AAabcZZ". In Base64 "AAa" gives QUFh, "bcZ"
  // gives YmNa, and the lone "Z" gives Wg==.
  QCOMPARE(window->编辑框4()->text(), QStringLiteral("thunder://QUFhYmNaWg=="));
  delete window.data();
}

void ApplicationFrameTest::processEnds_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QByteArrayList>("lines");

  // The at-exit line shows that the exit routine ran exactly once and that the codec object was
  // released before the atexit handlers ran.
  const QByteArray shown = "window-shown codec=present";
  const QByteArray orderly = "at-exit exit-routine-runs=1 codec=absent";
  QTest::newRow("closing the window ends with 0 and releases the codec once")
      << "close" << 0 << QByteArrayList{shown, "window-destroyed", orderly};
  QTest::newRow("closing the window during a decode ends normally")
      << "close-during-decode" << 0 << QByteArrayList{shown, "window-destroyed", "press-returned", orderly};
  QTest::newRow("the join page twice, then close")
      << "join-twice" << 0
      << QByteArrayList{shown, "open-web-address https://www.example.org/join",
                        "open-web-address https://www.example.org/join", "window-destroyed", orderly};
  // Fatal rows end with exit code 255 and no at-exit line, because the probe's atexit handler does
  // not run on these ends. 70368744177664 is 2^46, the size the probe's scenario requests.
  QTest::newRow("storage runs out: the box, -1, no exit routine")
      << "out-of-storage" << 255
      << QByteArrayList{shown, MessageBoxLine(QStringLiteral("错误"), FatalText(QStringLiteral("分配 70368744177664 字节内存失败!")),
                                              Qt::ApplicationModal)};
  QTest::newRow("storage runs out where no size is known: the box says what ran out")
      << "unknown-size-out-of-storage" << 255
      << QByteArrayList{shown, MessageBoxLine(QStringLiteral("错误"), FatalText(QStringLiteral("内存不足，分配内存失败!")),
                                              Qt::ApplicationModal)};
  QTest::newRow("an exception that no handler expects: its type and what() in the box")
      << "uncaught-exception" << 255
      << QByteArrayList{shown, MessageBoxLine(QStringLiteral("错误"),
                                              FatalText(QStringLiteral("std::runtime_error: the probe's own failure")),
                                              Qt::ApplicationModal)};
  // No "window-shown" line in these two rows: the probe removes its assets at start-up instead of
  // scheduling Play, and the window never appears.
  QTest::newRow("the window's pictures cannot be read")
      << "missing-template" << 255
      << QByteArrayList{MessageBoxLine(QStringLiteral("错误"), FatalText(QStringLiteral("载入窗口模板数据段出错!")), Qt::ApplicationModal)};
  QTest::newRow("the main window cannot be built")
      << "broken-picture" << 255
      << QByteArrayList{MessageBoxLine(QStringLiteral("错误"), FatalText(QStringLiteral("载入启动窗口失败")), Qt::ApplicationModal)};
}

// The status is checked before the lines, and the lines before the exit code, so a crash is
// reported as a crash and not as a wrong line.
void ApplicationFrameTest::processEnds() {
  QFETCH(QString, scenario);
  QFETCH(int, exitCode);
  QFETCH(QByteArrayList, lines);
  const ProbeRun run = RunProbe(scenario);
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.lines, lines);
  QCOMPARE(run.exit_code, exitCode);
  // The box's message is on the standard error stream too, in case the box
  // cannot be shown.
  const QList<QByteArray> fields = lines.last().split(' ');
  if (fields.first() == "message-box") {
    const QString text = QString::fromUtf8(QByteArray::fromBase64(fields[4]));
    // Takes the text after "错误信息：" and chops its trailing "\r\n". That part must appear on
    // standard error followed by a plain '\n'.
    const QString message = text.section(QStringLiteral("错误信息："), 1).chopped(2);
    QVERIFY2(QString::fromUtf8(run.errors).contains(QStringLiteral("错误信息：") + message + QLatin1Char('\n')),
             run.errors.constData());
  }
}

// The probe asks calloc for SIZE_MAX / 2 elements of 4 bytes each, a product that overflows
// size_t. The box must name both factors rather than one product.
void ApplicationFrameTest::callocWhoseSizeOverflowsIsNamedByItsFactors() {
#if defined(KORVEL_ADDRESS_SANITIZER)
  QSKIP("AddressSanitizer brings its own calloc, whose failures the program cannot size");
#endif
  const ProbeRun run = RunProbe(QStringLiteral("calloc-overflow"));
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exit_code, 255);
  QCOMPARE(run.lines.last(),
           MessageBoxLine(QStringLiteral("错误"),
                          FatalText(QStringLiteral("分配 %1 × 4 字节内存失败：所需大小超出地址范围!").arg(SIZE_MAX / 2)),
                          Qt::ApplicationModal));
}

void ApplicationFrameTest::terminateKeepsTheExceptionsTypeAndWhat() {
  const ProbeRun run = RunProbe(QStringLiteral("terminate"));
  // An exception escaping a thread goes straight to std::terminate, so the probe aborts. The check
  // is on the default terminate handler's wording, which keeps the exception's type and what().
  QCOMPARE(run.status, QProcess::CrashExit);  // std::abort, as the C++ runtime ends it
  QVERIFY2(run.errors.contains("terminate called after throwing an instance of 'std::logic_error'\n"
                               "  what():  thrown on a thread of its own\n"),
           run.errors.constData());
}

// Each row gives the range that the byte count in the box must fall in.
void ApplicationFrameTest::toolkitStorageRunsOut_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<qint64>("least");  // bytes that the failed request asked for at least
  QTest::addColumn<qint64>("most");
  // 2^45 bytes for the data of a QByteArray, and its bookkeeping.
  QTest::newRow("the toolkit's own storage") << "toolkit-out-of-storage" << (qint64{1} << 45) << (qint64{1} << 45) + 4096;
  // 500 Mi characters pasted with 1.5 GB of room: the box's copy does not fit.
  QTest::newRow("a huge paste into the input box") << "huge-paste" << qint64{1} << (qint64{1} << 40);
}

void ApplicationFrameTest::toolkitStorageRunsOut() {
  QFETCH(QString, scenario);
  QFETCH(qint64, least);
  QFETCH(qint64, most);
#if defined(KORVEL_ADDRESS_SANITIZER)
  QSKIP("AddressSanitizer brings its own malloc, whose failures the program cannot size, and its shadow memory "
        "does not fit under an address-space limit");
#endif
  const ProbeRun run = RunProbe(scenario);
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exit_code, 255);
  // The work under way may finish before the box: the paste, say.
  QVERIFY(run.lines.size() >= 2);
  QCOMPARE(run.lines.first(), QByteArray("window-shown codec=present"));
  // Lines between the first and the last may only report work finished before storage ran out.
  for (qsizetype i = 1; i + 1 < run.lines.size(); ++i) {
    QVERIFY2(run.lines[i].startsWith("pasted ") || run.lines[i].startsWith("converted "), run.lines[i]);
  }
  const QList<QByteArray> fields = run.lines.last().split(' ');
  QCOMPARE(fields.size(), 5);
  QCOMPARE(fields[0], QByteArray("message-box"));
  QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(fields[1])), QStringLiteral("错误"));
  QCOMPARE(fields[2].toInt(), int(QMessageBox::Critical));
  QCOMPARE(fields[3].toInt(), int(Qt::ApplicationModal));
  const QString text = QString::fromUtf8(QByteArray::fromBase64(fields[4]));
  // The anchored pattern makes the whole text match, and its group captures the byte count, which
  // is then checked against the row's bounds.
  const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("运行时出错!\\r\\n\\r\\n错误信息：分配 (\\d+) 字节内存失败!\\r\\n")));
  const QRegularExpressionMatch match = pattern.match(text);
  QVERIFY2(match.hasMatch(), qPrintable(text));
  const qint64 bytes = match.captured(1).toLongLong();
  QVERIFY2(bytes >= least && bytes <= most, qPrintable(match.captured(1)));
}

void ApplicationFrameTest::noDisplayEndsWithOneLine_data() {
  QTest::addColumn<QString>("display");  // empty: not set
  QTest::newRow("DISPLAY not set") << QString();
  // A display number that no server listens on.
  QTest::newRow("DISPLAY that nothing answers") << QStringLiteral(":7919");
}

void ApplicationFrameTest::noDisplayEndsWithOneLine() {
  QFETCH(QString, display);
  // The platform and Wayland variables are unset so that only DISPLAY decides. The process must
  // end by itself with 255, print no event line, and write exactly the no-display line to standard
  // error.
  const ProbeRun run = RunProbe(QStringLiteral("close"), {{QStringLiteral("QT_QPA_PLATFORM"), QString()},
                                                          {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                                          {QStringLiteral("XDG_SESSION_TYPE"), QString()},
                                                          {QStringLiteral("DISPLAY"), display}});
  QCOMPARE(run.status, QProcess::NormalExit);  // not Qt's abort
  QCOMPARE(run.exit_code, 255);
  QVERIFY(run.lines.isEmpty());
  const QString errors = QString::fromLocal8Bit(run.errors);
  QCOMPARE(errors, korvel::ui::NoDisplayLine(display) + QLatin1Char('\n'));
  QVERIFY(errors.contains(QLatin1String("korvel-cli")));
}

void ApplicationFrameTest::otherStartupFailuresShowTheToolkitsWords_data() {
  QTest::addColumn<QString>("platform");  // empty: not set
  QTest::addColumn<QString>("display");
  QTest::addColumn<bool>("brokenLibrary");  // a library of the X11 plugin that cannot be loaded
  QTest::addColumn<QString>("cause");       // what the toolkit says went wrong
  QTest::newRow("a platform plugin that does not exist")
      << "nonexistent-plugin" << QString() << false
      << R"(Could not find the Qt platform plugin "nonexistent-plugin")";
  QTest::newRow("a DISPLAY set, but a library of the X11 plugin cannot be loaded")
      << QString() << ":7919" << true << R"(Could not load the Qt platform plugin "xcb")";
}

void ApplicationFrameTest::otherStartupFailuresShowTheToolkitsWords() {
  QFETCH(QString, platform);
  QFETCH(QString, display);
  QFETCH(bool, brokenLibrary);
  QFETCH(QString, cause);
  QTemporaryDir libraries;
  QVERIFY(libraries.isValid());
  // LD_LIBRARY_PATH points at the temporary directory, so the dynamic loader finds this text file
  // first under a library's name and the X11 plugin fails to load. The directory outlives the
  // probe and is removed at the end of this test.
  if (brokenLibrary) {
    // As when the library is missing or damaged: the X11 plugin does not load.
    QFile library(libraries.filePath(QStringLiteral("libxcb-icccm.so.4")));
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.write("not a library");
  }
  const ProbeRun run = RunProbe(QStringLiteral("close"),
                                {{QStringLiteral("QT_QPA_PLATFORM"), platform},
                                 {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                 {QStringLiteral("XDG_SESSION_TYPE"), QString()},
                                 {QStringLiteral("DISPLAY"), display},
                                 {QStringLiteral("LD_LIBRARY_PATH"), brokenLibrary ? libraries.path() : QString()}});
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exit_code, 255);
  QVERIFY(run.lines.isEmpty());
  const QString errors = QString::fromLocal8Bit(run.errors);
  // The toolkit's own cause and its general line must both appear, and the no-display wording must
  // not, since a display was named or a platform forced.
  QVERIFY2(errors.contains(cause), qPrintable(errors));
  QVERIFY2(errors.contains(QLatin1String("no Qt platform plugin could be initialized")), qPrintable(errors));
  QVERIFY2(!errors.contains(QLatin1String("no display")), qPrintable(errors));
}

// PATH leads nowhere and the browser and desktop-session variables are unset, so the real desktop
// can find no browser to start.
void ApplicationFrameTest::joinButtonWithoutABrowserIsQuiet() {
  // The real desktop, with no browser to be found: the page does not open,
  // and nothing is said about it.
  const ProbeRun run = RunProbe(QStringLiteral("join-without-browser"),
                                {{QStringLiteral("PATH"), QStringLiteral("/nonexistent")},
                                 {QStringLiteral("BROWSER"), QString()},
                                 {QStringLiteral("DEFAULT_BROWSER"), QString()},
                                 {QStringLiteral("XDG_CURRENT_DESKTOP"), QString()},
                                 {QStringLiteral("DESKTOP_SESSION"), QString()}});
  QCOMPARE(run.exit_code, 0);
  // The process still ends in order: the at-exit line is the last one, with one run of the exit
  // routine and the codec released.
  QCOMPARE(run.lines.last(), QByteArray("at-exit exit-routine-runs=1 codec=absent"));
  // On X11 the toolkit would say "Unable to detect a web browser to launch",
  // on the headless platform that it cannot open addresses at all.
  QVERIFY2(!run.errors.contains("browser") && !run.errors.contains("openUrl"), run.errors.constData());
}

void ApplicationFrameTest::pasteAndConvertUntilStorageRunsOut_data() {
  QTest::addColumn<int>("megabytes");  // room beyond what the program has at start
  // Each row lets the probe grow by this many megabytes. The probe doubles the address from 1 Mi
  // characters each round until an allocation fails.
  for (const int megabytes : {200, 450, 700, 1000}) {
    QTest::newRow(qPrintable(QStringLiteral("%1 MB of room").arg(megabytes))) << megabytes;
  }
}

void ApplicationFrameTest::pasteAndConvertUntilStorageRunsOut() {
  QFETCH(int, megabytes);
#if defined(KORVEL_ADDRESS_SANITIZER)
  QSKIP("AddressSanitizer's shadow memory does not fit under an address-space limit");
#endif
  const ProbeRun run = RunProbe(QStringLiteral("fill-%1").arg(megabytes));
  QCOMPARE(run.status, QProcess::NormalExit);
  QCOMPARE(run.exit_code, 255);
  QVERIFY(run.lines.size() >= 2);
  QCOMPARE(run.lines.first(), QByteArray("window-shown codec=present"));
  // Whatever ran out, the box says so: its size where it is known.
  const QList<QByteArray> fields = run.lines.last().split(' ');
  QCOMPARE(fields.size(), 5);
  QCOMPARE(fields[0], QByteArray("message-box"));
  QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(fields[1])), QStringLiteral("错误"));
  QCOMPARE(fields[3].toInt(), int(Qt::ApplicationModal));
  const QString text = QString::fromUtf8(QByteArray::fromBase64(fields[4]));
  // Storage may run out where the size is known or where it is not, so either message is accepted.
  const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("运行时出错!\\r\\n\\r\\n错误信息：(分配 \\d+ 字节内存失败!|内存不足，分配内存失败!)\\r\\n")));
  QVERIFY2(pattern.match(text).hasMatch(), qPrintable(text));
  // Only "converted" lines may come between the first line and the box: rounds that finished
  // before storage ran out.
  for (qsizetype i = 1; i + 1 < run.lines.size(); ++i) QVERIFY2(run.lines[i].startsWith("converted "), run.lines[i]);
}

// QTEST_MAIN creates the QApplication and runs the slots in their declaration order, which the
// style test relies on.
QTEST_MAIN(ApplicationFrameTest)
#include "tst_application_frame.moc"
