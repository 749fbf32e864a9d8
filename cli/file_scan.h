// SPDX-License-Identifier: MIT
// --scan of one file (or of standard input), on whichever thread runs it:
// reads it a piece at a time, lets the archive scan (archive_scan.h) find
// its links, reads each as the core decides (found_link.h) and writes the
// results into the file's FileResults for the printing side.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "file_results.h"
#include "options.h"

namespace korvel::cli {

// Counted as the scans go, for --progress.
struct ScanCounters {
  std::atomic<std::uint64_t> bytes{0};  // of input read
  std::atomic<std::uint64_t> links{0};
  std::atomic<std::uint64_t> files{0};  // scanned to the end
};

inline const std::string kStandardInput = "-";

// Scans `name` (kStandardInput: `in_fd`) into `results`, ending them with
// its outcome whatever happens.  `split`: links are found on a thread of
// their own and read and written on this one, two cores for one file.
void ScanFile(const Options& options, const std::string& name, int in_fd, FileResults& results,
              ScanCounters& counters, bool split);

}  // namespace korvel::cli
