// SPDX-License-Identifier: MIT
// korvel-cli's messages on standard error, formatted as printf formats and
// written as system.h's WriteMessage writes them (characters, not bytes, on
// a Windows console).
#pragma once

#include <cstdio>

namespace korvel::cli {

// mingw-w64's C++ programs format with its own C99 printf (%zu and all),
// not Microsoft's, which the plain printf check would hold them to.
#if defined(__MINGW32__)
#define KORVEL_PRINTF_CHECK gnu::format(gnu_printf, 2, 3)
#else
#define KORVEL_PRINTF_CHECK gnu::format(printf, 2, 3)
#endif

// Formats the message and writes it to `err`.  A message that fits a few
// kilobytes needs no memory beyond the stack: the one for memory that ran
// out is written this way too.
[[KORVEL_PRINTF_CHECK]] void PrintMessage(std::FILE* err, const char* format, ...);

}  // namespace korvel::cli
