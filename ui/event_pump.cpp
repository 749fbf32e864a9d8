// SPDX-License-Identifier: MIT
#include "event_pump.h"

#include <QCoreApplication>

#include "pending_events.h"

namespace korvel::ui {
namespace {

// Time since the steady clock's epoch; only differences of its values are used, to measure time
// slices.
std::chrono::nanoseconds SteadyNow() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

// Tests replace this through SetEventPumpClock; nullptr puts SteadyNow back.
EventPumpClock clock_now = &SteadyNow;
std::chrono::nanoseconds slice_start{0};
std::chrono::nanoseconds slice{0};
long long dispatches = 0;
void (*dispatch_check)() = nullptr;

void DispatchPendingEvents() {
  // With a 15 ms slice started at 100 ms, a call at 110 ms returns here and one at 116 ms
  // dispatches.
  if (clock_now() - slice_start < slice) return;
  ++dispatches;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // The slice restarts after the events are handled, so time spent in handlers does not count
  // toward the next slice.
  slice_start = clock_now();
  // The check may throw, so it runs last, once slice_start is already reset.
  if (dispatch_check != nullptr) dispatch_check();
}

}  // namespace

void InstallEventPump(std::chrono::milliseconds new_slice) {
  slice = new_slice;
  // Installing again also resets the dispatch count and restarts the slice.
  dispatches = 0;
  slice_start = clock_now();
  SetPendingEventsHandler(&DispatchPendingEvents);
}

void RestartEventSlice() {
  slice_start = clock_now();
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

void SetEventPumpClock(EventPumpClock now) {
  clock_now = now != nullptr ? now : &SteadyNow;
}

}  // namespace korvel::ui
