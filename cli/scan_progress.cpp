// SPDX-License-Identifier: MIT
#include "scan_progress.h"

#include <algorithm>

#include "messages.h"
#include "options.h"
#include "system.h"

namespace korvel::cli {
namespace {

// On a terminal the line is redrawn every quarter second; elsewhere each draw adds a new line, so
// a log gets one only every five seconds.
constexpr auto kTerminalEvery = std::chrono::milliseconds(250);
constexpr auto kLogEvery = std::chrono::seconds(5);

}  // namespace

// Whether err is a terminal is judged once, from its descriptor; last_ starts equal to start_, so
// the first Tick draws only after a full interval has passed.
ScanProgress::ScanProgress(bool shown, std::FILE* err, std::size_t files, std::uint64_t total_bytes,
                           const ScanCounters& counters)
    : shown_(shown),
      terminal_(system::IsTerminal(fileno(err))),
      err_(err),
      files_(files),
      total_bytes_(total_bytes),
      counters_(counters),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void ScanProgress::Tick() {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // Calls between intervals return at once, so a caller may Tick after every item or timed-out
  // wait without flooding err.
  if (now - last_ < (terminal_ ? kTerminalEvery : kLogEvery)) return;
  last_ = now;
  Draw();
}

// A line is taken back by writing spaces over it, not by an escape
// sequence: a Windows console shows those as text unless told otherwise.
void ScanProgress::Clear() {
  if (!shown_ || !terminal_ || drawn_width_ == 0) return;
  // With an empty string, "%*s" prints drawn_width_ spaces, and the carriage returns before and
  // after leave the cursor at the line's start: a 60-character line becomes 60 spaces.
  PrintMessage(err_, "\r%*s\r", static_cast<int>(drawn_width_), "");
  drawn_width_ = 0;
}

void ScanProgress::Finish() {
  if (!shown_) return;
  // Draws even when not due so the final counts show; setting drawn_width_ to 0 afterwards keeps a
  // later Clear from blanking that last line.
  Draw();
  if (terminal_) std::fputc('\n', err_);
  drawn_width_ = 0;
}

void ScanProgress::Draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double mb = static_cast<double>(counters_.bytes.load()) / 1e6;
  char total[48] = "";
  // Left empty when the total is unknown (0), so the line reads "12.3 MB" rather than "12.3 of
  // 40.0 MB".
  if (total_bytes_ > 0) std::snprintf(total, sizeof total, " of %.1f", static_cast<double>(total_bytes_) / 1e6);
  char line[256];
  const int width = std::snprintf(line, sizeof line, "%s: %llu/%zu files, %.1f%s MB, %.1f MB/s, %llu links",
                                  kProgram.data(), static_cast<unsigned long long>(counters_.files.load()), files_,
                                  mb, total, seconds > 0 ? mb / seconds : 0.0,
                                  static_cast<unsigned long long>(counters_.links.load()));
  // snprintf returns the length it wanted, or a negative value on error; clamping to 255 keeps
  // drawn_width_ equal to what was really printed.
  const std::size_t shown = std::min(static_cast<std::size_t>(std::max(width, 0)), sizeof line - 1);
  if (!terminal_) {
    PrintMessage(err_, "%s\n", line);
  } else {
    // Over the line drawn before: spaces where the new one is shorter.
    const int padding = static_cast<int>(drawn_width_ > shown ? drawn_width_ - shown : 0);
    // Example: a 70-character line redrawn as a 64-character one gets 6 trailing spaces, which
    // hide its old tail.
    PrintMessage(err_, "\r%s%*s", line, padding, "");
    drawn_width_ = shown;
  }
  std::fflush(err_);
}

}  // namespace korvel::cli
