// SPDX-License-Identifier: MIT
#include "file_results.h"

#include <cstring>
#include <new>

#include "system.h"

namespace korvel::cli {
namespace {

// Output handed over in pieces of about this size, and waiting for the
// printing side up to four of them.
constexpr std::size_t kPiece = std::size_t{256} << 10;
constexpr std::size_t kMostWaiting = FileResults::kMostWaiting;
static_assert(kMostWaiting >= 4 * kPiece);

// What an item waiting in memory takes.
std::size_t CostOf(const FileResults::Item& item) { return sizeof item + item.text.capacity(); }

}  // namespace

void FileResults::Commit() {
  if (pending_.size() >= kPiece) Hand();
}

void FileResults::Hand() {
  if (pending_.empty()) return;
  Item item{Item::Kind::kBytes, std::move(pending_)};
  pending_ = std::string();
  Push(std::move(item));
}

void FileResults::Warn(std::uint64_t line, const Note& note) {
  Hand();
  Push({Item::Kind::kNote, {}, line, note});
}

void FileResults::Damaged(std::uint64_t offset, std::string what) {
  Hand();
  Push({Item::Kind::kDamage, std::move(what), offset});
}

void FileResults::End(const FileOutcome& outcome) {
  Hand();
  Push({Item::Kind::kEnd, {}, 0, {}, outcome});
}

void FileResults::EndAfterFault(const FileOutcome& outcome) {
  Item end{Item::Kind::kEnd, {}, 0, {}, outcome};
  if (print_) {
    print_(end);
    return;
  }
  const std::lock_guard lock(mutex_);
  waiting_bytes_ += CostOf(end);
  if (budget_ != nullptr) budget_->Take(CostOf(end));
  items_.push_front(std::move(end));
  changed_.notify_all();
}

bool FileResults::stopped() {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

FileResults::~FileResults() {
  if (spill_ >= 0) system::Close(spill_);
}

std::size_t FileResults::waiting_bytes() {
  const std::lock_guard lock(mutex_);
  return waiting_bytes_;
}

void FileResults::Push(Item item) {
  if (print_) {
    if (!stopped_) print_(item);
    return;
  }
  std::unique_lock lock(mutex_);
  if (stopped_) return;
  const std::size_t cost = CostOf(item);
  const bool too_much = waiting_bytes_ >= kMostWaiting || (budget_ != nullptr && !budget_->Fits(cost));
  if (spill_ < 0 && !spill_failed_ && too_much && !printing_) {
    spill_ = system::OpenTemporaryFile();
    if (spill_ < 0) {
      spill_failed_ = true;
      Queue(lock, {Item::Kind::kSpillFailed, {}, static_cast<std::uint64_t>(errno)}, items_);
    }
  }
  if (spill_ >= 0 && !spill_failed_) {
    if (Spill(item)) {
      changed_.notify_all();
      return;
    }
    // The folder is full: what went there comes back, and what follows waits in memory.
    spill_failed_ = true;
    Queue(lock, {Item::Kind::kSpillFailed, {}, static_cast<std::uint64_t>(errno)}, after_spill_);
  }
  Queue(lock, std::move(item), spill_ >= 0 ? after_spill_ : items_);
}

void FileResults::Queue(std::unique_lock<std::mutex>& lock, Item item, std::deque<Item>& queue) {
  // The file being printed waits for its own bound; one that is not waits
  // for the budget too, or for its turn.
  changed_.wait(lock, [&] {
    return stopped_ || (waiting_bytes_ < kMostWaiting && (printing_ || budget_ == nullptr || budget_->Fits(CostOf(item))));
  });
  if (stopped_) return;
  const std::size_t cost = CostOf(item);
  waiting_bytes_ += cost;
  if (budget_ != nullptr) budget_->Take(cost);
  queue.push_back(std::move(item));
  changed_.notify_all();
}

FileResults::Item FileResults::Pop(std::deque<Item>& queue) {
  Item item = std::move(queue.front());
  queue.pop_front();
  const std::size_t cost = CostOf(item);
  waiting_bytes_ -= cost;
  if (budget_ != nullptr) budget_->Give(cost);
  changed_.notify_all();
  return item;
}

std::optional<FileResults::Item> FileResults::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!printing_) {
    printing_ = true;
    changed_.notify_all();  // a scan that waited for its turn goes on
  }
  if (!changed_.wait_for(lock, wait, [&] { return !items_.empty() || unspilled_ < spilled_ || !after_spill_.empty(); })) {
    return std::nullopt;
  }
  // What went to the file comes after what is in memory before it, and
  // before what could not go there.
  if (!items_.empty()) return Pop(items_);
  if (unspilled_ < spilled_) return Unspill();
  return Pop(after_spill_);
}

void FileResults::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  items_.clear();
  after_spill_.clear();
  if (budget_ != nullptr) budget_->Give(waiting_bytes_);
  waiting_bytes_ = 0;
  // The temporary file goes now, with its space: a scan of thousands of
  // files would otherwise hold one descriptor for each that spilled.
  if (spill_ >= 0) system::Close(spill_);
  spill_ = -1;
  spilled_ = unspilled_ = 0;
  changed_.notify_all();
}

namespace {

// An item in the temporary file: this, then its text.
struct SpilledItem {
  FileResults::Item::Kind kind;
  std::uint64_t number;
  Note note;
  FileOutcome outcome;
  std::uint64_t size;
};

// What was written to the temporary file and cannot be read back is
// memory that ran out, for the scan.
void ReadAll(int fd, void* bytes, std::size_t size, std::uint64_t at) {
  if (!system::ReadAt(fd, bytes, size, at)) throw std::bad_alloc();
}

}  // namespace

bool FileResults::Spill(const Item& item) {
  const SpilledItem head{item.kind, item.number, item.note, item.outcome, item.text.size()};
  // An item written in part is not counted: it waits in memory instead.
  if (!system::WriteAt(spill_, &head, sizeof head, spilled_) ||
      !system::WriteAt(spill_, item.text.data(), item.text.size(), spilled_ + sizeof head)) {
    return false;
  }
  spilled_ += sizeof head + item.text.size();
  return true;
}

FileResults::Item FileResults::Unspill() {
  SpilledItem head;
  ReadAll(spill_, &head, sizeof head, unspilled_);
  Item item{head.kind, std::string(head.size, '\0'), head.number, head.note, head.outcome};
  ReadAll(spill_, item.text.data(), item.text.size(), unspilled_ + sizeof head);
  unspilled_ += sizeof head + head.size;
  return item;
}

}  // namespace korvel::cli
