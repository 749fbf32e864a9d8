// SPDX-License-Identifier: MIT
// Start-up without a display: one clear line instead of the toolkit's abort.
//
// While a NoDisplayGuard lives (around the making of the application object),
// the toolkit's messages are held back.  When the toolkit gives up because it
// could not connect to a display, the guard writes one line that says so and
// points to korvel-cli, and ends the process with exit code -1, as any fatal
// start-up error does; the held-back messages are dropped.  When it gives up
// for another reason (a platform plugin that is missing or cannot be loaded,
// a library that the plugin needs), the held-back messages and the toolkit's
// last one go to the standard error stream as they are, since they name the
// cause, and the process ends with -1 too.  Otherwise the messages are passed
// on when the guard ends.
#pragma once

#include <QString>

namespace korvel::ui {

// The line written when no display can be reached, for the value of DISPLAY
// (null when it is not set).
[[nodiscard]] QString NoDisplayLine(const QString& display);

class NoDisplayGuard {
public:
  NoDisplayGuard();
  ~NoDisplayGuard();
  NoDisplayGuard(const NoDisplayGuard&) = delete;
  NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

}  // namespace korvel::ui
