// SPDX-License-Identifier: MIT
#include "convert_command.h"

#include <QPointer>

#include <utility>

#include "desktop.h"
#include "line_box.h"
#include "event_pump.h"
#include "fatal_error.h"
#include "link.h"
#include "main_window.h"
#include "pending_events.h"

namespace korvel::ui {
namespace {

// Counts the clicks; a conversion whose click is no longer the latest has
// been superseded.
unsigned long long commands_started = 0;
// The click whose conversion is under way, 0 when none is.
unsigned long long converting = 0;

// Thrown by the event check of a conversion that a later click superseded:
// it unwinds the conversion, buffers and all.
struct Superseded {};

// Runs the three conversions of click `command`; returns when they are done
// or the window or storage is gone.
void Convert(MainWindow& window, unsigned long long command) {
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
  // A later click stops this one where events are let in.
  const auto check = [command] {
    ProcessPendingEvents();
    if (command != commands_started) throw Superseded{};
  };
  // The window was served up to the click: conversions that end within one
  // time slice let no events in.
  RestartEventSlice();
  for (const Conversion& conversion : conversions) {
    if (gone()) return;
    Text address = input->readText();
    check();
    if (gone()) return;
    Text result = ConvertLink(std::move(address), conversion.scheme, 1);
    check();
    if (gone() || conversion.box.isNull()) return;
    conversion.box->replaceText(std::move(result));
    check();
  }
}

// Whether the conversion under way was superseded: asked by the event pump
// after each dispatch, so that the decode or encode stops there.
bool ConversionSuperseded() { return converting != 0 && converting != commands_started; }

}  // namespace

void ConvertCommand(MainWindow& window) {
  const unsigned long long command = ++commands_started;
  if (converting != 0) return;  // the conversion under way stops at its next event check, then starts over for this click
  struct Running {
    Running() { SetDispatchCheck([] {
      if (ConversionSuperseded()) throw Superseded{};
    }); }
    ~Running() {
      converting = 0;
      SetDispatchCheck(nullptr);
    }
  } running;
  for (unsigned long long latest = command; ; latest = commands_started) {
    converting = latest;
    try {
      Convert(window, latest);
    } catch (const Superseded&) {
      // Unwound: its buffers are freed before the next click's conversion starts.
    }
    if (latest == commands_started) return;
  }
}

}  // namespace korvel::ui
