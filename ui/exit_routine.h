// SPDX-License-Identifier: MIT
// The process's exit-routine slot.
//
// The slot holds one routine.  It runs exactly once at the orderly end of the
// process (when main returns or exit is called), and never when the process
// is ended at once, as a fatal error does.
#pragma once

namespace korvel::ui {

using ExitRoutine = void (*)();

// Puts `routine` into the slot, replacing what was there.
void RegisterExitRoutine(ExitRoutine routine);
// How many times a routine from the slot has run; read by checks that run
// after it at the end of the process.
[[nodiscard]] int ExitRoutineRuns();

}  // namespace korvel::ui
