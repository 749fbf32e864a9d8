// SPDX-License-Identifier: MIT
#include "event_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "pending_events.h"

namespace korvel::ui {
namespace {

QElapsedTimer since_dispatch;
qint64 slice_ns = 0;
long long dispatches = 0;
void (*dispatch_check)() = nullptr;

void DispatchPendingEvents() {
  if (since_dispatch.nsecsElapsed() < slice_ns) return;
  ++dispatches;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  since_dispatch.start();
  if (dispatch_check != nullptr) dispatch_check();
}

}  // namespace

void InstallEventPump(std::chrono::milliseconds slice) {
  slice_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count();
  dispatches = 0;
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

void SetDispatchCheck(void (*check)()) {
  dispatch_check = check;
}

}  // namespace korvel::ui
