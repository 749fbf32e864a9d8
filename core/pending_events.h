// SPDX-License-Identifier: MIT
// A hook through which a long decode or encode lets the host keep its user
// interface live.
//
// The codec calls ProcessPendingEvents() while it works through a long text.
// A host with an event loop installs a handler that dispatches what is pending
// and returns; with no handler installed the call does nothing.
#pragma once

namespace korvel {

using PendingEventsHandler = void (*)();

// Installs `handler` (nullptr removes it) and returns the previous one.
PendingEventsHandler SetPendingEventsHandler(PendingEventsHandler handler);

void ProcessPendingEvents();

}  // namespace korvel
