// SPDX-License-Identifier: MIT
#include "found_queue.h"

namespace korvel::cli {

bool FoundQueue::Push(Batch batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || batches_.size() < kMostWaiting; });
  if (stopped_) return false;
  batches_.push_back(std::move(batch));
  changed_.notify_all();
  return true;
}

void FoundQueue::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

std::optional<FoundQueue::Batch> FoundQueue::Pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !batches_.empty(); });
  if (batches_.empty()) return std::nullopt;
  Batch batch = std::move(batches_.front());
  batches_.pop_front();
  changed_.notify_all();
  return batch;
}

void FoundQueue::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  batches_.clear();
  changed_.notify_all();
}

}  // namespace korvel::cli
