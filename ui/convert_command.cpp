#include "convert_command.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "desktop.h"
#include "edit_box.h"
#include "event_pump.h"
#include "fatal_error.h"
#include "link.h"
#include "main_window.h"
#include "output_box.h"
#include "pending_events.h"

namespace korvel::ui {
namespace {

// ConvertLink on a text this long would keep the window from its events for
// longer than a user notices (about 7 ms per MiB, nearly all of it in
// fetching fresh memory, and an encode does not let events in).
constexpr Count kLongConversion = Count{4} << 20;

// Converts `address` as ConvertLink does.  A long text is converted on a
// worker thread while this thread serves the window, so that it can be used
// and closed in the middle; the call returns when the conversion is done, and
// nested commands that ran meanwhile have ended.  The codec keeps no state,
// so conversions on two threads do not disturb each other.
Text ConvertServingTheWindow(Text address, LinkScheme scheme) {
  if (address.length() < kLongConversion) return ConvertLink(std::move(address), scheme, 1);
  std::atomic<bool> done{false};
  Text result;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      result = ConvertLink(std::move(address), scheme, 1);
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    // Wakes the loop below.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
  });
  // Not an event loop of its own: a quit request waits for the main loop.
  while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace

void ConvertCommand(MainWindow& window) {
  const QPointer<EditBox> input = window.编辑框1();
  struct Conversion {
    LinkScheme scheme;
    QPointer<OutputBox> box;
  };
  const Conversion conversions[] = {
      {kFlashGet, window.编辑框2()},
      {kQqWhirlwind, window.编辑框3()},
      {kThunder, window.编辑框4()},
  };

  if (input.isNull()) return;
  if (input->readsAsEmptyText()) {
    CurrentDesktop().ShowMessage({QStringLiteral("请输入需下载的地址"), QStringLiteral("信息："),
                                  QMessageBox::Critical, Qt::ApplicationModal});
    return;
  }

  // The window may be closed, and storage may run out, whenever events are
  // let in: after each step the boxes are looked for again.
  const auto gone = [&input] { return input.isNull() || StorageExhausted(); };
  for (const Conversion& conversion : conversions) {
    if (gone()) return;
    // The window was served up to here (the click, the last box): a
    // conversion that ends within one time slice lets no events in.
    RestartEventSlice();
    Text address = input->readText();
    // Between the steps of a long conversion the window is served too, as
    // inside a decode, once a time slice has passed.
    ProcessPendingEvents();
    if (gone()) return;
    Text result = ConvertServingTheWindow(std::move(address), conversion.scheme);
    ProcessPendingEvents();
    if (gone() || conversion.box.isNull()) return;
    conversion.box->replaceText(std::move(result));
  }
}

}  // namespace korvel::ui
