// SPDX-License-Identifier: MIT
// The converter's modes beside the default one (converter.cpp), each in its
// own file: reading addresses tolerantly or writing JSON (tolerant_mode.cpp),
// and finding links in files (scan_mode.cpp).  Each returns the exit status.
#pragma once

#include <cstdio>
#include <string>

#include "options.h"
#include "output.h"

namespace korvel::cli {

// --tolerant and/or --json: the addresses given, or each line of `in_fd`.
int RunTolerant(const Options& options, int in_fd, Output& out, std::FILE* err);

// --scan: the links in the files given, or in `in_fd`.
int RunScan(const Options& options, int in_fd, Output& out, std::FILE* err);

// The message for a failed read or write, naming `what`; returns 1.
int ModeIoError(std::FILE* err, const std::string& what);

}  // namespace korvel::cli
