// SPDX-License-Identifier: MIT
// A child process for the frame's tests: runs the real ApplicationMain with a
// desktop that writes its message boxes to the standard output instead of
// showing them, and plays the scenario named by its first argument once the
// event loop runs.
//
// Output, one line per event:
//   window-shown codec=present|absent
//   window-destroyed
//   press-returned
//   pasted <characters>, allocated <address>: a step that should not be reached
//   converted <characters>: a round of pasting and converting
//   message-box <title base64> <icon> <modality> <text base64>
//   at-exit exit-routine-runs=<n> codec=present|absent
// The last line comes from a routine registered before ApplicationMain, so
// it runs after the exit routine, and only on an orderly end.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QResource>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "application_frame.h"
#include "codec_object.h"
#include "desktop.h"
#include "line_box.h"
#include "event_pump.h"
#include "exit_routine.h"
#include "main_window.h"
#include "picture_button.h"

// The resource's clean-up function lives in the global namespace.
static void RemoveAssets() {
  Q_CLEANUP_RESOURCE(korvel_assets);
}

namespace {

using korvel::ui::窗口;

std::string scenario;

void Say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class ProbeDesktop : public korvel::ui::Desktop {
public:
  bool OpenWebAddress(const QString& address) override {
    Say("open-web-address " + address.toUtf8());
    return false;
  }
  bool StartHtmlHandler(const QString&) override { return false; }
  void ShowMessage(const korvel::ui::MessageBoxRequest& request) override {
    Say("message-box " + request.title.toUtf8().toBase64() + ' ' + QByteArray::number(int(request.icon)) + ' ' +
        QByteArray::number(int(request.modality)) + ' ' + request.text.toUtf8().toBase64());
  }
  bool StartWindowMove(QWidget*) override { return true; }
};

// Lets the process grow by `more` bytes of address space from now on.
void LimitAddressSpace(std::size_t more) {
  std::size_t pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + more;
  const rlimit bounds{limit, limit};
  setrlimit(RLIMIT_AS, &bounds);
}

const char* CodecState() {
  return korvel::CodecObject != nullptr ? "present" : "absent";
}

void ReportAtExit() {
  Say(QByteArray("at-exit exit-routine-runs=") + QByteArray::number(korvel::ui::ExitRoutineRuns()) +
      " codec=" + CodecState());
}

窗口* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("窗口")) return static_cast<窗口*>(widget);
  }
  return nullptr;
}

// A real-looking address of `size` characters, not one repeated letter.
QString AddressOf(qsizetype size) {
  static constexpr char kUrlCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/%?&=";
  QString address = QStringLiteral("http://example.org/");
  address.reserve(size);
  std::uint32_t state = 12345;
  while (address.size() < size) {
    state = state * 1103515245u + 12345u;
    address += QChar(kUrlCharacters[(state >> 16) % (sizeof kUrlCharacters - 1)]);
  }
  return address;
}

// One round: an address of `size` characters pasted into 编辑框1 and
// converted; the next round doubles it.  The rounds end with the event loop.
void PasteAndConvert(窗口* window, qsizetype size) {
  QGuiApplication::clipboard()->setText(AddressOf(size));
  window->编辑框1()->setFocus();
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_V}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(window->编辑框1(), &press);
  }
  window->按钮1()->click();
  Say(QByteArray("converted ") + QByteArray::number(size));
  QTimer::singleShot(0, window, [window, size] { PasteAndConvert(window, size * 2); });
}

void Play() {
  窗口* window = MainWindow();
  if (window == nullptr) {
    Say("no-window");
    std::_Exit(3);
  }
  Say(QByteArray("window-shown codec=") + CodecState());
  QObject::connect(window, &QObject::destroyed, [] { Say("window-destroyed"); });

  if (scenario == "close") {
    window->close();
  } else if (scenario == "close-during-decode") {
    korvel::ui::InstallEventPump(std::chrono::milliseconds(0));
    const QByteArray address = "http://example.org/" + QByteArray(2000000, 'd');
    window->编辑框1()->setText(QStringLiteral("thunder://") + QString::fromLatin1(("AA" + address + "ZZ").toBase64()));
    QTimer::singleShot(0, window, [window] { window->close(); });
    window->按钮1()->click();
    Say("press-returned");
  } else if (scenario == "join-without-browser") {
    korvel::ui::SetDesktop(nullptr);  // the real one
    window->超级按钮1()->click();
    window->close();
  } else if (scenario == "join-twice") {
    window->超级按钮1()->click();
    window->超级按钮1()->click();
    window->close();
  } else if (scenario == "out-of-storage") {
    // More than any machine has: the allocation fails.
    volatile std::size_t size = std::size_t{1} << 46;
    char* block = new char[size];
    Say(QByteArray("allocated ") + QByteArray::number(reinterpret_cast<quintptr>(block)));
  } else if (scenario == "unknown-size-out-of-storage") {
    // What a library's own allocator throws: no size to tell.
    throw std::bad_alloc();
  } else if (scenario == "calloc-overflow") {
    // A count and a size whose product does not fit in a number.
    volatile std::size_t count = SIZE_MAX / 2;
    void* block = std::calloc(count, 4);
    Say(QByteArray("allocated ") + QByteArray::number(reinterpret_cast<quintptr>(block)));
  } else if (scenario == "uncaught-exception") {
    throw std::runtime_error("the probe's own failure");
  } else if (scenario == "terminate") {
    // Where no handler of the program can catch it.
    std::thread([] { throw std::logic_error("thrown on a thread of its own"); }).join();
  } else if (scenario == "toolkit-out-of-storage") {
    volatile qsizetype size = qsizetype{1} << 45;
    QByteArray block(size, 'x');
    Say(QByteArray("allocated ") + QByteArray::number(block.size()));
  } else if (scenario == "huge-paste") {
    // Storage is limited to what the process has now and 1.5 GB more; the
    // clipboard holds an address that fits, but not the box's copies of it.
    LimitAddressSpace(std::size_t{1536} << 20);
    QGuiApplication::clipboard()->setText(QString(qsizetype{500} << 20, u'a'));
    window->编辑框1()->setFocus();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(window->编辑框1(), &paste);
    Say(QByteArray("pasted ") + QByteArray::number(window->编辑框1()->text().size()));
  } else if (scenario.rfind("fill-", 0) == 0) {
    // Storage is limited to what the process has now and the given number
    // of megabytes more; addresses twice as long each round are pasted and
    // converted until storage runs out.
    LimitAddressSpace(std::stoul(scenario.substr(5)) << 20);
    PasteAndConvert(window, qsizetype{1} << 20);
  } else {
    Say("unknown-scenario");
    std::_Exit(4);
  }
}

void AtApplicationStart() {
  if (scenario == "missing-template") {
    RemoveAssets();
    return;
  }
  if (scenario == "broken-picture") {
    // The pictures are there, but the button's picture is not a picture.
    RemoveAssets();
    QResource::registerResource(QStringLiteral(KORVEL_BROKEN_PICTURE_RCC));
    return;
  }
  QTimer::singleShot(0, &Play);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(AtApplicationStart)

int main(int argc, char** argv) {
  if (argc > 1) scenario = argv[1];
  static ProbeDesktop desktop;
  korvel::ui::SetDesktop(&desktop);
  std::atexit(&ReportAtExit);
  return korvel::ui::ApplicationMain();
}
