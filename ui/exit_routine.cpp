// SPDX-License-Identifier: MIT
#include "exit_routine.h"

#include <cstdlib>
#include <utility>

namespace korvel::ui {
namespace {

ExitRoutine slot = nullptr;
bool hooked = false;
int runs = 0;

void RunExitRoutine() {
  // The slot is emptied before the call, so a routine runs at most once per registration.
  if (ExitRoutine routine = std::exchange(slot, nullptr)) {
    ++runs;
    routine();
  }
}

}  // namespace

void RegisterExitRoutine(ExitRoutine routine) {
  slot = routine;
  // If atexit fails, hooked stays false and the next registration tries again.
  if (!hooked) hooked = std::atexit(&RunExitRoutine) == 0;
}

int ExitRoutineRuns() {
  return runs;
}

}  // namespace korvel::ui
