// SPDX-License-Identifier: MIT
#include "file_results.h"

namespace korvel::cli {
namespace {

// Output handed over in pieces of about this size, and waiting for the
// printing side up to four of them.
constexpr std::size_t kPiece = std::size_t{256} << 10;
constexpr std::size_t kMostWaiting = 4 * kPiece;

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

bool FileResults::stopped() {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

void FileResults::Push(Item item) {
  if (print_) {
    if (!stopped_) print_(item);
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || waiting_bytes_ < kMostWaiting; });
  if (stopped_) return;
  waiting_bytes_ += item.text.size();
  items_.push_back(std::move(item));
  changed_.notify_all();
}

std::optional<FileResults::Item> FileResults::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, wait, [&] { return !items_.empty(); })) return std::nullopt;
  Item item = std::move(items_.front());
  items_.pop_front();
  waiting_bytes_ -= item.text.size();
  changed_.notify_all();
  return item;
}

void FileResults::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  items_.clear();
  waiting_bytes_ = 0;
  changed_.notify_all();
}

}  // namespace korvel::cli
