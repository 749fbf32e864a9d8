// SPDX-License-Identifier: MIT
// The converter's mode beside the one that converts addresses
// (converter.cpp): finding links in files (scan_mode.cpp).  It returns the
// exit status, as do the helpers here.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "line_reader.h"
#include "options.h"
#include "output.h"

namespace korvel::cli {

// Where an address came from, for messages: "argument 2" or "line 7".
struct Origin {
  const char* kind;
  std::size_t number;
};

// --scan: the links in the files given, or in `in_fd`.
int RunScan(const Options& options, int in_fd, Output& out, std::FILE* err);

// The message for a failed read or write, naming `what` and errno; returns 1.
int IoError(std::FILE* err, const char* what);

// Hands each line of `in_fd` that is not empty to on_line(reader), until the
// input ends or the output fails, and flushes the output.  `origin` names the
// line being read throughout, reading included (a long line may need memory).
// Returns 0, or 1 with a message when reading or writing fails.
template <class OnLine>
int ForEachLine(int in_fd, Output& out, std::FILE* err, Origin& origin, OnLine on_line) {
  LineReader reader(in_fd);
  for (std::size_t number = 1; !out.failed(); ++number) {
    origin = {"line", number};
    const LineReader::Status status = reader.Next();
    if (status == LineReader::Status::kEnd) break;
    if (status == LineReader::Status::kError) {
      const int read_errno = errno;
      out.Flush();
      errno = read_errno;
      return IoError(err, "read the standard input");
    }
    if (reader.size() > 0) {
      on_line(reader);
      out.ResultDone();
    }
  }
  return out.Flush() ? 0 : IoError(err, "write the output");
}

}  // namespace korvel::cli
