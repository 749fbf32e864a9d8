// SPDX-License-Identifier: MIT
// The converter's work: addresses in, links or plain addresses out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvel::cli {

// Runs the converter on `arguments` (without the program name), reading
// standard input from `in_fd` when no address is given, writing results to
// `out_fd` and messages to `err`.  Returns the exit status: 0 on success,
// 1 on an input or output error or when memory runs out, 2 on a usage error.
// Memory that runs out ends the run with a message that names the address in
// hand; the results of the addresses before it are written first.
int RunConverter(const std::vector<std::string>& arguments, int in_fd, int out_fd, std::FILE* err);

}  // namespace korvel::cli
