// SPDX-License-Identifier: MIT
#include "found_queue.h"

namespace korvel::cli {
namespace {

// Measures what the batch has allocated, the vector's capacity and each text's capacity, not just
// what it holds, so the byte bound follows real memory.
std::size_t BytesOf(const FoundQueue::Batch& batch) {
  std::size_t bytes = batch.capacity() * sizeof(FoundEvent);
  for (const FoundEvent& event : batch) bytes += event.text.capacity();
  return bytes;
}

}  // namespace

bool FoundQueue::Push(Batch batch) {
  const std::size_t bytes = BytesOf(batch);
  std::unique_lock lock(mutex_);
  // One batch, however large, may always wait: the reading side is behind.
  changed_.wait(lock, [&] {
    // Example: with 3 MiB waiting, a 2 MiB batch waits until Pop takes enough off; an empty queue
    // lets it in whatever its size.
    return stopped_ || batches_.empty() ||
           (batches_.size() < kMostWaiting && waiting_bytes_ + bytes <= kMostWaitingBytes);
  });
  if (stopped_) return false;
  waiting_bytes_ += bytes;
  batches_.emplace_back(std::move(batch), bytes);
  changed_.notify_all();
  return true;
}

bool FoundQueue::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  // Empty alone is not enough: busy_ stays set until the reading side calls Pop again, so the
  // batch it holds is done.
  changed_.wait(lock, [&] { return stopped_ || (batches_.empty() && !busy_); });
  return !stopped_;
}

void FoundQueue::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

std::optional<FoundQueue::Batch> FoundQueue::Pop() {
  std::unique_lock lock(mutex_);
  // Calling Pop marks the batch before as done, which wakes WaitUntilIdle.
  busy_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return closed_ || !batches_.empty(); });
  // Batches pushed before Close still come out; none means closed and drained.
  if (batches_.empty()) return std::nullopt;
  auto [batch, bytes] = std::move(batches_.front());
  batches_.pop_front();
  waiting_bytes_ -= bytes;
  busy_ = true;
  changed_.notify_all();
  return std::move(batch);
}

void FoundQueue::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  // Dropping what waits lets a blocked Push or WaitUntilIdle wake and return false.
  batches_.clear();
  waiting_bytes_ = 0;
  changed_.notify_all();
}

std::size_t FoundQueue::waiting_bytes() {
  const std::lock_guard lock(mutex_);
  return waiting_bytes_;
}

}  // namespace korvel::cli
