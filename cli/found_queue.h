// SPDX-License-Identifier: MIT
// The links that one thread finds in a file, handed to another that reads
// and writes them: a file's scan split over two cores when there are more
// cores than files.  The finding thread copies each link (and each damage
// told) into a batch; batches wait in a bounded queue, so memory stays at a
// few batches.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

  // Hands a batch over, waiting while too many wait; false once stopped.
  bool Push(Batch batch);
  // The finding has ended.
  void Close();
  // The next batch, waiting for it; none once closed and empty.
  [[nodiscard]] std::optional<Batch> Pop();
  // The reading side gives up: pushes no longer wait.
  void Stop();

private:
  static constexpr std::size_t kMostWaiting = 16;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> batches_;
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace korvel::cli
