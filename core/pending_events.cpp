// SPDX-License-Identifier: MIT
#include "pending_events.h"

namespace korvel {
namespace {

// Null until a handler is set; shared by the whole program.
PendingEventsHandler installed = nullptr;

}  // namespace

// Returns the handler it replaces, so that a caller can set it back.
PendingEventsHandler SetPendingEventsHandler(PendingEventsHandler handler) {
  PendingEventsHandler previous = installed;
  installed = handler;
  return previous;
}

// Does nothing while no handler is set.
void ProcessPendingEvents() {
  if (installed != nullptr) installed();
}

}  // namespace korvel
