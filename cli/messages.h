// SPDX-License-Identifier: MIT
// korvel-cli's messages on standard error, formatted as printf formats and
// written as system.h's WriteMessage writes them (characters, not bytes, on
// a Windows console).
#pragma once

#include <cstdio>

namespace korvel::cli {

// Formats the message and writes it to `err`.  A message that fits a few
// kilobytes needs no memory beyond the stack: the one for memory that ran
// out is written this way too.
[[gnu::format(printf, 2, 3)]] void PrintMessage(std::FILE* err, const char* format, ...);

}  // namespace korvel::cli
