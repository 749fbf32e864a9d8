// SPDX-License-Identifier: MIT
#include "application_frame.h"

#include <QApplication>
#include <QScreen>

#include <memory>
#include <new>

#include "assets.h"
#include "base64.h"
#include "codec_object.h"
#include "convert_command.h"
#include "desktop.h"
#include "event_pump.h"
#include "exit_routine.h"
#include "fatal_error.h"
#include "gbk_text.h"
#include "korvel_application.h"
#include "main_window.h"
#include "heap_reuse.h"
#include "no_display.h"
#include "translations.h"
#include "visual_style.h"
#include "web_addresses.h"

namespace korvel::ui {
namespace {

// The program takes no command line: the toolkit sees only the program name.
int argument_count = 1;
char program_name[] = "korvel";
char* arguments[] = {program_name, nullptr};

std::unique_ptr<KorvelApplication> MakeApplication() {
  const NoDisplayGuard guard;
  return std::make_unique<KorvelApplication>(argument_count, arguments);
}

// Runs an event handler; storage that runs out inside it ends the event loop
// once the handler has unwound (fatal_error.h).
template <typename Handler>
void Guarded(Handler handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    NoteStorageExhausted(0);
  }
  LeaveEventLoopsIfStorageExhausted();
}

// Steps 1 (after the application object exists) to 5.
void StartAndRun() {
  InstallToolkitTranslations(*QCoreApplication::instance());
  QApplication::setQuitOnLastWindowClosed(true);
  QGuiApplication::setDesktopFileName(QStringLiteral("korvel"));
  if (!AssetsPresent()) FatalError(TemplateLoadFailedMessage());
  QApplication::setWindowIcon(ApplicationIcon());
  InstallEventPump();

  // 2. The codec object, before any event of the window can run.
  CodecObject = new BASE64类;

  // 3.
  RegisterExitRoutine(&ReleaseCodec);

  // 4.
  LoadMainWindow();

  // 5.  The quit request comes when the window is gone; its code is 0.
  if (!StorageExhausted()) QApplication::exec();
}

void RunApplication() {
  // 1. The platform.
  ReuseHeapForLongTexts();
  ReserveEmergencyStorage();
  const std::unique_ptr<KorvelApplication> application = MakeApplication();
  try {
    StartAndRun();
  } catch (const std::bad_alloc&) {
    NoteStorageExhausted(0);
  }
  RemoveEventPump();
  if (StorageExhausted()) EndForExhaustedStorage();
}

}  // namespace

int ApplicationMain() {
  RunApplication();
  // 6.
  return 0;
}

void ReleaseCodec() {
  delete CodecObject;  // the destroy operation, then the storage
  CodecObject = nullptr;
}

void MainWindowCreated() {
  static_cast<void>(SetVisualStyle(1));
}

void ChatGroupCommand() {
  OpenWebPage(ChatGroupPageAddress);
}

void OpenWebPage(const Text& address) {
  static_cast<void>(CurrentDesktop().OpenWebAddress(QStringFromText(address)));
}

MainWindow* LoadMainWindow() {
  if (QGuiApplication::primaryScreen() == nullptr || JoinButtonPicture().isNull()) {
    FatalError(MainWindowLoadFailedMessage());
  }
  MainWindow* window = nullptr;
  try {
    window = new MainWindow;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    FatalError(MainWindowLoadFailedMessage());
  }
  QObject::connect(window, &MainWindow::created, window, [] { Guarded(&MainWindowCreated); });
  QObject::connect(window, &MainWindow::convertClicked, window, [window] { Guarded([window] { ConvertCommand(*window); }); });
  QObject::connect(window, &MainWindow::joinClicked, window, [] { Guarded(&ChatGroupCommand); });
  window->Open();
  return window;
}

}  // namespace korvel::ui
