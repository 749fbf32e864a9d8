#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return korvel::cli::RunConverter(arguments, STDIN_FILENO, STDOUT_FILENO, stderr);
}
