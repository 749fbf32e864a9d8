// SPDX-License-Identifier: MIT
// --progress: files, bytes, MB/s and links on standard error while a scan
// runs.  On a terminal one line is redrawn in place (and cleared before a
// warning is printed); elsewhere a line is added every few seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "file_scan.h"

namespace korvel::cli {

class ScanProgress {
public:
  // `total_bytes`: the files' sizes added up, 0 when unknown (a pipe).
  ScanProgress(bool shown, std::FILE* err, std::size_t files, std::uint64_t total_bytes, const ScanCounters& counters);

  // Draws the line when it is due.
  void Tick();
  // Clears the line on a terminal, before something else is printed.
  void Clear();
  // The last line, left standing.
  void Finish();

private:
  void Draw();

  bool shown_;
  bool terminal_;
  std::FILE* err_;
  std::size_t files_;
  std::uint64_t total_bytes_;
  const ScanCounters& counters_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  std::size_t drawn_width_ = 0;  // of the line standing on the terminal, 0 for none
};

}  // namespace korvel::cli
