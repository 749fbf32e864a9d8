// SPDX-License-Identifier: MIT
// What the scan of one file gives, handed from the thread that scans it to
// the one that prints, in the order it was made: output bytes, warnings,
// and at last how the scan ended.  Files scan at once, and print one after
// another as if scanned one by one.
//
// Memory stays bounded: once a fixed amount waits to be printed (for one
// file, or for all files together: WaitingBudget), a scan whose file is
// being printed waits, and one whose file is not (it comes after the file
// being printed) goes on into a temporary file, read back when its turn
// comes.  So files scan at once at full speed, whatever their output's size
// and however many finish before the first.  Where no temporary file can be
// written (the folder is full), a scan whose file is not being printed
// waits too, and what it had written there still comes back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "notice.h"
#include "result_writer.h"

namespace korvel::cli {

// How the scan of one file ended.
struct FileOutcome {
  bool opened = true;         // false: it could not be opened or read (read_errno says why)
  int read_errno = 0;
  bool out_of_memory = false;  // memory ran out at byte offset memory_ran_out_at
  std::uint64_t memory_ran_out_at = 0;
  std::uint64_t links = 0;
  std::uint64_t skipped = 0;  // links too long
  std::uint64_t damaged = 0;  // damaged parts passed over
};

// The memory that results waiting to be printed may take, all files'
// together; past it, a file not being printed goes to its temporary file.
class WaitingBudget {
public:
  explicit WaitingBudget(std::size_t most) : most_(most) {}
  [[nodiscard]] bool Fits(std::size_t bytes) const { return used_.load() + bytes <= most_; }
  void Take(std::size_t bytes) { used_ += bytes; }
  void Give(std::size_t bytes) { used_ -= bytes; }
  [[nodiscard]] std::size_t used() const { return used_.load(); }

private:
  const std::size_t most_;
  std::atomic<std::size_t> used_{0};
};

class FileResults final : public ResultSink {
public:
  struct Item {
    // kSpillFailed: no temporary file could be written (number: errno);
    // the results wait in memory instead.
    enum class Kind : std::uint8_t { kBytes, kNote, kDamage, kEnd, kSpillFailed };
    Kind kind;
    std::string text;           // kBytes: output; kDamage: what was damaged
    std::uint64_t number = 0;   // kNote: the line; kDamage: the byte offset; kSpillFailed: errno
    Note note{};                // kNote
    FileOutcome outcome{};      // kEnd
  };

  // Without a printing thread: each item goes to `print` at once, on the
  // scanning thread.
  // What one file's results may take in memory while they wait.
  static constexpr std::size_t kMostWaiting = std::size_t{1} << 20;

  using Print = std::function<void(Item&)>;
  // `budget`, shared by the files of one scan, may be null: this file's own
  // bound alone.
  explicit FileResults(WaitingBudget* budget = nullptr) : budget_(budget) {}
  explicit FileResults(Print print) : print_(std::move(print)) {}

  // The scanning side.
  [[nodiscard]] std::string& buffer() override { return pending_; }
  void Commit() override;
  // Hands what is made so far to the printing side now.
  void Hand();
  void Warn(std::uint64_t line, const Note& note);
  void Damaged(std::uint64_t offset, std::string what);
  void End(const FileOutcome& outcome);
  // The same when End itself failed (the temporary file could not be
  // written): the end goes ahead of whatever waits.
  void EndAfterFault(const FileOutcome& outcome);
  // Whether the printing side has stopped (output failed, memory ran out):
  // the scan may stop too.
  [[nodiscard]] bool stopped();

  // The printing side: the next item, waiting up to `wait` for one; none
  // when nothing came in that time.
  [[nodiscard]] std::optional<Item> Next(std::chrono::milliseconds wait);
  // No more will be taken: a scanning side that waits goes on, and drops;
  // what waits, in memory or in the temporary file, is let go.
  void Stop();

  FileResults(const FileResults&) = delete;
  FileResults& operator=(const FileResults&) = delete;
  ~FileResults();

  // Memory that this file's results take while they wait.
  [[nodiscard]] std::size_t waiting_bytes();

private:
  void Push(Item item);
  // Queues `item` in memory (before or after what went to the temporary
  // file), waiting while too much waits.
  void Queue(std::unique_lock<std::mutex>& lock, Item item, std::deque<Item>& queue);
  [[nodiscard]] Item Pop(std::deque<Item>& queue);
  // The temporary file's side: items written in order and read back; false
  // when it cannot be written.
  [[nodiscard]] bool Spill(const Item& item);
  [[nodiscard]] Item Unspill();

  Print print_;
  WaitingBudget* budget_ = nullptr;
  std::string pending_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;        // in memory, before what went to the temporary file
  std::deque<Item> after_spill_;  // in memory, after it: it could not be written to
  std::size_t waiting_bytes_ = 0;  // the memory of both
  bool stopped_ = false;
  bool printing_ = false;  // the printing side has begun on this file
  int spill_ = -1;         // the temporary file, once items go there
  bool spill_failed_ = false;
  std::uint64_t spilled_ = 0;  // bytes written to it
  std::uint64_t unspilled_ = 0;  // and read back
};

}  // namespace korvel::cli
