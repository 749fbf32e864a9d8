// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstdarg>
#include <string>
#include <string_view>

#include "system.h"

namespace korvel::cli {

// Formats into a 4096-byte stack buffer first, so that a message that fits needs no memory from
// the heap, which matters when the message reports memory running out.
void PrintMessage(std::FILE* err, const char* format, ...) {
  char text[4096];
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  // vsnprintf uses up the argument list, so a second formatting pass needs its own copy, taken
  // before the first pass.
  va_copy(again, arguments);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  // length leaves out the terminating zero: a length of 4096 or more means the text was cut.
  if (static_cast<std::size_t>(length) < sizeof text) {
    va_end(again);
    system::WriteMessage(err, std::string_view(text, static_cast<std::size_t>(length)));
    return;
  }
  // A long one (a long file name): on the heap, or cut to what fits.
  try {
    // One byte more for the zero vsnprintf writes; pop_back drops it again.
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    longer.pop_back();
    va_end(again);
    system::WriteMessage(err, longer);
  } catch (...) {
    va_end(again);
    // When the heap fails, the first pass's text is written instead, cut to its 4095 bytes before
    // the zero.
    system::WriteMessage(err, std::string_view(text, sizeof text - 1));
  }
}

}  // namespace korvel::cli
