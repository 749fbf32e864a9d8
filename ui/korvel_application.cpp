// SPDX-License-Identifier: MIT
#include "korvel_application.h"

#include <new>

#include "fatal_error.h"

namespace korvel::ui {

KorvelApplication::KorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

KorvelApplication::~KorvelApplication() = default;

bool KorvelApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  try {
    handled = QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    NoteStorageExhausted(0);
  } catch (...) {
    // No handler expects any other exception: it is a fatal error, with its
    // type and what() in the box.
    FatalError(CaughtExceptionMessage());
  }
  LeaveEventLoopsIfStorageExhausted();
  return handled;
}

}  // namespace korvel::ui
