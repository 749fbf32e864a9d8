// SPDX-License-Identifier: MIT
// --scan: every link in the files given, read tolerantly.  Up to --jobs
// files scan at once, each on a thread of its own (file_scan.h); this
// thread prints their results file by file, in the order given, so that the
// output is what scanning them one by one would give.
#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__GLIBC__)  // defined by the C library's headers, included above
#include <malloc.h>
#endif
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file_results.h"
#include "file_scan.h"
#include "messages.h"
#include "modes.h"
#include "scan_progress.h"
#include "system.h"
#include "warnings.h"

namespace korvel::cli {
namespace {

constexpr auto kProgressWait = std::chrono::milliseconds(100);

// The files' sizes added up, for --progress; 0 when one is no regular file.
std::uint64_t TotalSize(const std::vector<std::string>& files) {
  std::uint64_t total = 0;
  for (const std::string& file : files) {
    const std::int64_t size = file == kStandardInput ? -1 : system::RegularFileSize(file);
    if (size < 0) return 0;
    total += static_cast<std::uint64_t>(size);
  }
  return total;
}

// Prints one file's results as they come.
class Printer {
public:
  Printer(Output& out, std::FILE* err, Warnings& warnings, ScanProgress& progress)
      : out_(out), err_(err), warnings_(warnings), progress_(progress) {}

  // Starts on the file `name`.
  void Start(const std::string& name) {
    name_ = &name;
    ended_ = false;
    outcome_ = {};
  }

  // Prints `item`; stops `results` when the output fails.
  void Print(FileResults::Item& item, FileResults& results) {
    switch (item.kind) {
      case FileResults::Item::Kind::kBytes:
        out_.Write(item.text);
        out_.ResultDone();  // on a terminal, the links of a line typed show at once
        if (out_.failed()) {
          results.Stop();
          ended_ = true;
        }
        break;
      case FileResults::Item::Kind::kNote: {
        progress_.Clear();
        Place place;
        place.file = name_;
        place.line = item.number;
        warnings_.Tell(place, item.note);
        break;
      }
      case FileResults::Item::Kind::kDamage:
        progress_.Clear();
        PrintMessage(err_, "%s: warning: %s: byte offset %llu: %s\n", kProgram.data(),
                     *name_ == kStandardInput ? "standard input" : name_->c_str(),
                     static_cast<unsigned long long>(item.number), item.text.c_str());
        break;
      case FileResults::Item::Kind::kEnd:
        outcome_ = item.outcome;
        ended_ = true;
        break;
      case FileResults::Item::Kind::kSpillFailed:
        if (spill_failure_told_) break;
        spill_failure_told_ = true;
        progress_.Clear();
        PrintMessage(err_, "%s: warning: cannot write a temporary file in %s (%s); the files scanned ahead of the "
                     "output wait for their turn instead\n",
                     kProgram.data(), system::TemporaryFolder().c_str(), std::strerror(static_cast<int>(item.number)));
        break;
    }
  }

  // Prints the results of a scan on another thread until it ends.
  FileOutcome PrintAll(const std::string& name, FileResults& results) {
    Start(name);
    while (!ended_) {
      std::optional<FileResults::Item> item = results.Next(kProgressWait);
      if (item) Print(*item, results);
      progress_.Tick();  // as often as it redraws, whether output comes or not
    }
    return outcome_;
  }

  [[nodiscard]] const FileOutcome& outcome() const { return outcome_; }

private:
  Output& out_;
  std::FILE* err_;
  Warnings& warnings_;
  ScanProgress& progress_;
  const std::string* name_ = nullptr;
  bool ended_ = false;
  bool spill_failure_told_ = false;  // once for the run
  FileOutcome outcome_;
};

// Runs the scans: one file at a time on this thread, each file's results
// printed as they are made; or several at once on threads of their own.
// With at least two jobs per file, each file's scan is split over two
// threads (file_scan.h).  Calls `done(i, outcome)` for each file in order
// until it returns false.
template <class Done>
void ScanAll(const Options& options, const std::vector<std::string>& files, int in_fd, std::size_t jobs,
             Printer& printer, ScanProgress& progress, ScanCounters& counters, Done done) {
  const bool split = jobs >= 2 * files.size();
  // Standard input named twice is read once, by the first: one after the
  // other, as without -j (two threads would take its bytes in turns).
  const bool standard_input_twice = std::count(files.begin(), files.end(), kStandardInput) > 1;
  const std::size_t at_once = standard_input_twice ? 1 : std::min(jobs, files.size());
  if (at_once == 1) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      printer.Start(files[i]);
      FileResults results([&](FileResults::Item& item) {
        printer.Print(item, results);
        progress.Tick();
      });
      ScanFile(options, files[i], in_fd, results, counters, split);
      if (!done(i, printer.outcome())) return;
    }
    return;
  }
  // What waits to be printed, all files together: what one file may hold,
  // for each file scanning at once.
  WaitingBudget budget(at_once * FileResults::kMostWaiting);
  std::vector<std::unique_ptr<FileResults>> results;
  results.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) results.push_back(std::make_unique<FileResults>(&budget));
  // Each scanning thread takes the next file not yet taken.
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> scanners;
  // Whatever ends the printing, the scans still running stop and are joined.
  struct StopAll {
    std::vector<std::unique_ptr<FileResults>>& results;
    std::vector<std::jthread>& scanners;
    ~StopAll() {
      for (auto& file : results) {
        if (file) file->Stop();
      }
      scanners.clear();
    }
  } stop_all{results, scanners};
  for (std::size_t j = 0; j < at_once; ++j) {
    scanners.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        if (results[i]->stopped()) continue;
        ScanFile(options, files[i], in_fd, *results[i], counters, split);
      }
    });
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const FileOutcome outcome = printer.PrintAll(files[i], *results[i]);
    results[i]->Stop();  // its memory goes back at once
    if (!done(i, outcome)) return;
  }
}

int OutOfMemory(Output& out, std::FILE* err, const std::string& name, const FileOutcome& outcome) {
  const bool written = out.Flush();
  const bool standard_input = name == kStandardInput;
  PrintMessage(err, "%s: out of memory scanning %s%s%s at byte offset %llu; the rest of it and the files after it "
               "were not scanned\n",
               kProgram.data(), standard_input ? "the standard input" : "'", standard_input ? "" : name.c_str(),
               standard_input ? "" : "'", static_cast<unsigned long long>(outcome.memory_ran_out_at));
  if (!written) IoError(err, "write the output");
  return 1;
}

}  // namespace

int RunScan(const Options& options, int in_fd, Output& out, std::FILE* err) {
  const std::vector<std::string> standard_input{kStandardInput};
  const std::vector<std::string>& files = options.addresses.empty() ? standard_input : options.addresses;
  const std::size_t jobs = std::max<std::size_t>(options.jobs, 1);
#if defined(__GLIBC__)
  // One heap for every thread: glibc would reserve 64 MiB of address space
  // for each thread's own heap, which a cap on the address space counts as
  // memory.  Each thread's cache of small blocks keeps them apart.
  if (jobs > 1) mallopt(M_ARENA_MAX, 1);
#endif
  ScanCounters counters;
  Warnings warnings(err);
  ScanProgress progress(options.progress, err, files.size(), TotalSize(files), counters);
  Printer printer(out, err, warnings, progress);
  int status = 0;
  bool any_read = false;
  bool out_of_memory = false;
  std::uint64_t found = 0;
  ScanAll(options, files, in_fd, jobs, printer, progress, counters, [&](std::size_t i, const FileOutcome& outcome) {
    if (outcome.out_of_memory) {
      progress.Clear();
      status = OutOfMemory(out, err, files[i], outcome);
      out_of_memory = true;
      return false;
    }
    if (!outcome.opened) {
      progress.Clear();
      errno = outcome.read_errno;
      IoError(err, files[i] == kStandardInput ? "read the standard input" : ("read '" + files[i] + "'").c_str());
      status = 1;
    } else {
      any_read = true;
    }
    if (outcome.damaged > 0) status = 1;  // a part of the input was passed over
    found += outcome.links + outcome.skipped;
    return !out.failed();
  });
  if (out_of_memory) return status;
  progress.Finish();
  warnings.Finish();
  if (!out.Flush()) return IoError(err, "write the output");
  // "no link found" only where something was read: a file that could not be
  // read has had its message.
  if (found == 0 && any_read) PrintMessage(err, "%s: no link found\n", kProgram.data());
  return status;
}

}  // namespace korvel::cli
