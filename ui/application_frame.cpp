#include "application_frame.h"

#include <QApplication>
#include <QScreen>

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
#include "visual_style.h"
#include "web_addresses.h"

namespace korvel::ui {
namespace {

// The program takes no command line: the toolkit sees only the program name.
int argument_count = 1;
char program_name[] = "korvel";
char* arguments[] = {program_name, nullptr};

int RunApplication() {
  // 1. The platform.
  ReserveEmergencyStorage();
  KorvelApplication application(argument_count, arguments);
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
  QApplication::exec();
  RemoveEventPump();
  return 0;
}

}  // namespace

int ApplicationMain() {
  try {
    return RunApplication();
  } catch (const std::bad_alloc&) {
    // The toolkit's own storage ran out outside an event handler.
    OutOfStorage(LastFailedAllocation());
  }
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

窗口* LoadMainWindow() {
  if (QGuiApplication::primaryScreen() == nullptr || JoinButtonPicture().isNull()) {
    FatalError(MainWindowLoadFailedMessage());
  }
  窗口* window = nullptr;
  try {
    window = new 窗口({&MainWindowCreated, &ConvertCommand, &ChatGroupCommand});
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    FatalError(MainWindowLoadFailedMessage());
  }
  window->Open();
  return window;
}

}  // namespace korvel::ui
