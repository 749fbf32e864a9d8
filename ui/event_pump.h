// SPDX-License-Identifier: MIT
// Keeps the window live while a long conversion runs on the user-interface
// thread.
//
// The codec calls the core's pending-events hook every few thousand bytes
// that it decodes or encodes.  The handler installed here dispatches the
// toolkit's pending events, but only when a time slice has passed since it
// last did, so that a fast conversion pays one clock read per call and
// nothing more.  Event handlers can therefore run nested inside a
// conversion; the Convert command's own click only marks itself the latest
// there, and the dispatch check stops the conversion it supersedes.
#pragma once

#include <chrono>

namespace korvel::ui {

inline constexpr std::chrono::milliseconds kEventSlice{15};

// Installs the handler with time slice `slice`; a zero slice dispatches on
// every call.  Installing again only changes the slice.
void InstallEventPump(std::chrono::milliseconds slice = kEventSlice);
// Starts a new time slice now: the next dispatch comes a whole slice later.
// Called where a long piece of work begins right after the window has been
// served, so that a short decode dispatches nothing.
void RestartEventSlice();
// Removes the handler.
void RemoveEventPump();
// How many times the handler has dispatched events since it was installed.
[[nodiscard]] long long EventPumpDispatches();
// A check run after each dispatch (nullptr: none), which may throw to stop
// the work that let the events in: a conversion that a click made while it
// ran has superseded.
void SetDispatchCheck(void (*check)());

// The clock that time slices are measured by (nullptr: the steady clock):
// tests set their own, so that what a slice lets through does not hang on
// how fast the machine happens to be.
using EventPumpClock = std::chrono::nanoseconds (*)();
void SetEventPumpClock(EventPumpClock now);

}  // namespace korvel::ui
