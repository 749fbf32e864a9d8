#include "event_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

#include "pending_events.h"

namespace korvel::ui {
namespace {

QElapsedTimer since_dispatch;
qint64 slice_ns = 0;
long long dispatches = 0;
std::thread::id user_interface_thread;

void DispatchPendingEvents() {
  // A conversion on a worker thread (convert_command.h) dispatches nothing:
  // the user-interface thread serves the window while it waits.
  if (std::this_thread::get_id() != user_interface_thread) return;
  if (since_dispatch.nsecsElapsed() < slice_ns) return;
  ++dispatches;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  since_dispatch.start();
}

}  // namespace

void InstallEventPump(std::chrono::milliseconds slice) {
  slice_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
  dispatches = 0;
  user_interface_thread = std::this_thread::get_id();
  since_dispatch.start();
  SetPendingEventsHandler(&DispatchPendingEvents);
}

void RestartEventSlice() {
  since_dispatch.start();
}

void RemoveEventPump() {
  SetPendingEventsHandler(nullptr);
}

long long EventPumpDispatches() {
  return dispatches;
}

}  // namespace korvel::ui
