// SPDX-License-Identifier: MIT
// korvel-cli's entry point on Windows: the arguments as typed (the wide
// command line, in UTF-8 for the converter, never the ANSI code page),
// standard input and output as bytes (no CR LF translation), and `/?` for
// help as Windows' own programs take it.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter.h"
#include "messages.h"
#include "options.h"
#include "wide_text_windows.h"

namespace {

// The arguments in UTF-8, `/?` before any `--` taken as --help.  A
// surrogate without its pair (no character; Windows lets a program be given
// one) becomes U+FFFD, with a warning.
std::vector<std::string> ArgumentsOf(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    bool replaced = false;
    std::string argument = korvel::cli::windows::Utf8FromWide(argv[i], &replaced);
    if (replaced) {
      korvel::cli::PrintMessage(stderr, "%s: warning: a UTF-16 surrogate without its pair in the command line was "
                                        "read as U+FFFD\n", korvel::cli::kProgram.data());
    }
    if (argument == "--") options_ended = true;
    if (argument == "/?" && !options_ended) argument = "--help";
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace

int wmain(int argc, wchar_t** argv) try {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);  // messages end in LF, as on Linux
  const std::vector<std::string> arguments = ArgumentsOf(argc, argv);
  return korvel::cli::RunConverter(arguments, _fileno(stdin), _fileno(stdout), stderr);
} catch (const std::bad_alloc&) {  // RunConverter handles its own; these are for the arguments' copy
  std::fputs("korvel-cli: out of memory\n", stderr);
  return 1;
} catch (const std::length_error&) {
  std::fputs("korvel-cli: out of memory\n", stderr);
  return 1;
}
