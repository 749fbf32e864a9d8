// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter.h"

int main(int argc, char** argv) try {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return korvel::cli::RunConverter(arguments, STDIN_FILENO, STDOUT_FILENO, stderr);
} catch (const std::bad_alloc&) {  // RunConverter handles its own; these are for the arguments' copy
  std::fputs("korvel-cli: out of memory\n", stderr);
  return 1;
} catch (const std::length_error&) {
  std::fputs("korvel-cli: out of memory\n", stderr);
  return 1;
}
