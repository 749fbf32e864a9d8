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

// Counts the commands started; a command whose number is no longer the
// latest has been superseded by a click served inside it.
unsigned long long commands_started = 0;

}  // namespace

void ConvertCommand(MainWindow& window) {
  const unsigned long long command = ++commands_started;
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
  // A later click supersedes this command in the same places.
  const auto gone = [&input, command] {
    return input.isNull() || StorageExhausted() || command != commands_started;
  };
  // The window was served up to the click: conversions that end within one
  // time slice let no events in.
  RestartEventSlice();
  for (const Conversion& conversion : conversions) {
    if (gone()) return;
    Text address = input->readText();
    // Between the steps of a long conversion the window is served too, as
    // inside a decode, once a time slice has passed since it last was.
    ProcessPendingEvents();
    if (gone()) return;
    Text result = ConvertLink(std::move(address), conversion.scheme, 1);
    ProcessPendingEvents();
    if (gone() || conversion.box.isNull()) return;
    conversion.box->replaceText(std::move(result));
    ProcessPendingEvents();
  }
}

}  // namespace korvel::ui
