// SPDX-License-Identifier: MIT
// The links that one thread finds in a file, handed to another that reads
// and writes them: a file's scan split over two cores when there are more
// cores than files.  The finding thread copies each link (and each damage
// told) into a batch; batches wait in a queue bounded by their bytes, so
// memory stays at a few MiB whatever the links' lengths.  A link too long to
// copy is not handed over: once the reading side has done with all before
// it (WaitUntilIdle), the finding thread reads it itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::cli {

// Where the links of one payload were: its page and record, shared by them.
struct FoundRecord {
  std::optional<std::string> page;
  std::optional<std::string> record;
};

struct FoundEvent {
  enum class Kind : std::uint8_t { kLink, kDamage };
  Kind kind = Kind::kLink;
  std::string text;           // the link as found, or what was damaged
  std::uint64_t offset = 0;   // the link's, or the damage's
  std::uint64_t line = 0;
  bool too_long = false;
  std::shared_ptr<const FoundRecord> record;  // null outside an archive
};

class FoundQueue {
public:
  using Batch = std::vector<FoundEvent>;

  // Hands a batch over, waiting while too much waits; false once stopped.
  bool Push(Batch batch);
  // Waits until every batch handed over has been taken and done with;
  // false once stopped.
  bool WaitUntilIdle();
  // The finding has ended.
  void Close();
  // The next batch, waiting for it; none once closed and empty.  Calling
  // it again says the batch before is done with.
  [[nodiscard]] std::optional<Batch> Pop();
  // The reading side gives up: pushes no longer wait.
  void Stop();

  [[nodiscard]] std::size_t waiting_bytes();

  static constexpr std::size_t kMostWaiting = 16;                     // batches
  static constexpr std::size_t kMostWaitingBytes = std::size_t{4} << 20;  // their memory

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Batch, std::size_t>> batches_;  // and the memory of each
  std::size_t waiting_bytes_ = 0;
  bool busy_ = false;  // the reading side has a batch in hand
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace korvel::cli
