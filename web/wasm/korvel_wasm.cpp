// SPDX-License-Identifier: MIT
// korvel-cli's entry point for the browser: one run of RunConverter over
// files in Emscripten's file system, which the JavaScript wrapper fills and
// reads (web/common/korvel.js).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter.h"

namespace {

int Run(int argc, const char* const* argv, const char* in_path, const char* out_path, std::FILE* err) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const int in_fd = open(in_path, O_RDONLY);
  const int out_fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int status = 1;
  if (in_fd < 0 || out_fd < 0) {
    std::fprintf(err, "korvel-cli: cannot open the run's files\n");
  } else {
    status = korvel::cli::RunConverter(arguments, in_fd, out_fd, err);
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  return status;
}

}  // namespace

// Runs korvel-cli with `argc` arguments (without the program name), standard
// input read from `in_path`, standard output written to `out_path` and
// standard error to `err_path`.  Returns korvel-cli's exit status.
extern "C" int korvel_run(int argc, const char* const* argv, const char* in_path, const char* out_path,
                          const char* err_path) {
  std::FILE* err = std::fopen(err_path, "w");
  if (err == nullptr) return 1;
  int status = 1;
  try {
    status = Run(argc, argv, in_path, out_path, err);
  } catch (const std::bad_alloc&) {  // RunConverter handles its own; these are for the arguments' copy
    std::fputs("korvel-cli: out of memory\n", err);
  } catch (const std::length_error&) {
    std::fputs("korvel-cli: out of memory\n", err);
  }
  std::fclose(err);
  return status;
}
