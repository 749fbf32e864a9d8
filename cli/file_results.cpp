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

void FileResults::EndAfterFault(const FileOutcome& outcome) {
  Item end{Item::Kind::kEnd, {}, 0, {}, outcome};
  if (print_) {
    print_(end);
    return;
  }
  const std::lock_guard lock(mutex_);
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

void FileResults::Push(Item item) {
  if (print_) {
    if (!stopped_) print_(item);
    return;
  }
  std::unique_lock lock(mutex_);
  if (spill_ < 0 && waiting_bytes_ >= kMostWaiting && !printing_ && !stopped_) {
    spill_ = system::OpenTemporaryFile();
  }
  if (spill_ >= 0) {
    if (!stopped_) Spill(item);
    changed_.notify_all();
    return;
  }
  changed_.wait(lock, [&] { return stopped_ || waiting_bytes_ < kMostWaiting; });
  if (stopped_) return;
  waiting_bytes_ += item.text.size();
  items_.push_back(std::move(item));
  changed_.notify_all();
}

std::optional<FileResults::Item> FileResults::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  printing_ = true;
  if (!changed_.wait_for(lock, wait, [&] { return !items_.empty() || unspilled_ < spilled_; })) return std::nullopt;
  if (items_.empty()) return Unspill();  // what went to the file comes after what is in memory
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

// A temporary folder that is full is memory that ran out, for the scan.
void WriteAll(int fd, const void* bytes, std::size_t size, std::uint64_t at) {
  if (!system::WriteAt(fd, bytes, size, at)) throw std::bad_alloc();
}

void ReadAll(int fd, void* bytes, std::size_t size, std::uint64_t at) {
  if (!system::ReadAt(fd, bytes, size, at)) throw std::bad_alloc();
}

}  // namespace

void FileResults::Spill(const Item& item) {
  const SpilledItem head{item.kind, item.number, item.note, item.outcome, item.text.size()};
  WriteAll(spill_, &head, sizeof head, spilled_);
  WriteAll(spill_, item.text.data(), item.text.size(), spilled_ + sizeof head);
  spilled_ += sizeof head + item.text.size();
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
