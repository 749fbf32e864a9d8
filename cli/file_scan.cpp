// SPDX-License-Identifier: MIT
#include "file_scan.h"

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "archive_scan.h"
#include "found_link.h"
#include "found_queue.h"
#include "result_writer.h"
#include "system.h"

namespace korvel::cli {
namespace {

constexpr std::size_t kReadSize = std::size_t{256} << 10;
constexpr std::size_t kBatchSize = 256;  // links handed over at a time when split
// A link at least this long is not copied to be handed over: the finding
// thread reads it itself, so that it is in memory once, as when not split.
constexpr std::size_t kLongLink = std::size_t{1} << 20;

// Reads each link found as the core decides (found_link.h) and writes its
// result into the file's results.
class LinkWriting {
public:
  LinkWriting(const Options& options, const std::string& name, FileResults& results, ScanCounters& counters,
              FileOutcome& outcome)
      : name_(name),
        results_(results),
        counters_(counters),
        outcome_(outcome),
        reader_({options.charset, true, false}),
        writer_(options.form_given ? options.form : Form::kPlain, options.charset, options.json, results,
                [this](const Note& note) { results_.Warn(line_, note); }) {}

  // What the core decided for the link goes out as it is: a result, or a
  // warning (a link too long, one that reads as nothing useful).
  void Write(const LinkScanner::Link& link, const FoundPlace& place) {
    line_ = link.line;
    in_link_ = true;
    offset_ = link.offset;
    const FoundLink& found = reader_.Read(link);
    for (const Note& note : found.reading->notes) {
      if (note.notice != Notice::kRepaired) results_.Warn(link.line, note);
    }
    if (found.kind == FoundLink::Kind::kRead) {
      ++outcome_.links;
      ++counters_.links;
      writer_.Write(found.text, *found.reading, &place);
    } else {
      ++outcome_.skipped;
    }
    in_link_ = false;
  }

  // Where memory ran out: in the link being read, or elsewhere at `position`.
  void OutOfMemory(std::uint64_t position) {
    outcome_.out_of_memory = true;
    outcome_.memory_ran_out_at = in_link_ ? offset_ : position;
  }

  [[nodiscard]] const std::string& name() const { return name_; }

private:
  const std::string& name_;
  FileResults& results_;
  ScanCounters& counters_;
  FileOutcome& outcome_;
  FoundLinkReader reader_;
  ResultWriter writer_;
  std::uint64_t line_ = 0;
  bool in_link_ = false;      // a link found is being read and written
  std::uint64_t offset_ = 0;  // of the link in hand
};

// Reads the file a piece at a time into the archive scan, which finds its
// links; `events` is told after each piece (PieceDone), and says when to
// stop (stopped).
template <class Events>
void ReadAll(int fd, archive::ArchiveScan& scan, Events& events, FileOutcome& outcome, ScanCounters& counters) {
  std::unique_ptr<char[]> piece(new char[kReadSize]);
  while (!events.stopped()) {
    const std::ptrdiff_t got = system::ReadSome(fd, piece.get(), kReadSize);
    if (got < 0) {
      outcome.opened = false;
      outcome.read_errno = errno;
    }
    if (got <= 0) break;
    counters.bytes += static_cast<std::uint64_t>(got);
    scan.Push({piece.get(), static_cast<std::size_t>(got)});
    events.PieceDone();
  }
  scan.Finish();  // what was read before an error still counts
  outcome.damaged = scan.damaged();
}

// The whole scan on one thread.
class DirectScan final : public archive::ArchiveScan::Events {
public:
  DirectScan(LinkWriting& writing, FileResults& results) : writing_(writing), results_(results), scan_(*this) {}

  void Run(int fd, FileOutcome& outcome, ScanCounters& counters) {
    try {
      ReadAll(fd, scan_, *this, outcome, counters);
    } catch (const std::bad_alloc&) {
      writing_.OutOfMemory(scan_.position());
    } catch (const std::length_error&) {
      writing_.OutOfMemory(scan_.position());
    }
  }

  bool stopped() { return results_.stopped(); }
  void PieceDone() { results_.Hand(); }  // the links of a line typed at a terminal show at once

private:
  void Found(const LinkScanner::Link& link) override {
    writing_.Write(link, archive::PlaceOf(writing_.name(), link, scan_.record()));
  }
  void Damaged(const archive::Damage& damage) override { results_.Damaged(damage.offset, damage.what); }

  LinkWriting& writing_;
  FileResults& results_;
  archive::ArchiveScan scan_;
};

// Finding on a thread of its own, reading and writing on the caller's.
class SplitScan final : public archive::ArchiveScan::Events {
public:
  SplitScan(LinkWriting& writing, FileResults& results) : writing_(writing), results_(results), scan_(*this) {}

  void Run(int fd, FileOutcome& outcome, ScanCounters& counters) {
    FileOutcome found_outcome;
    std::uint64_t memory_ran_out_at = 0;
    bool out_of_memory = false;
    std::jthread finder([&] {
      try {
        ReadAll(fd, scan_, *this, found_outcome, counters);
        PieceDone();
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
        memory_ran_out_at = scan_.position();
      } catch (const std::length_error&) {
        out_of_memory = true;
        memory_ran_out_at = scan_.position();
      }
      queue_.Close();
    });
    try {
      while (std::optional<FoundQueue::Batch> batch = queue_.Pop()) {
        for (const FoundEvent& event : *batch) Write(event);
        results_.Hand();
        if (results_.stopped()) break;
      }
    } catch (const std::bad_alloc&) {
      writing_.OutOfMemory(0);
    } catch (const std::length_error&) {
      writing_.OutOfMemory(0);
    }
    queue_.Stop();
    finder.join();
    outcome.opened = found_outcome.opened;
    outcome.read_errno = found_outcome.read_errno;
    outcome.damaged = found_outcome.damaged;
    if (out_of_memory && !outcome.out_of_memory) writing_.OutOfMemory(memory_ran_out_at);
  }

  bool stopped() { return stopped_; }
  void PieceDone() {
    if (!batch_.empty() && !queue_.Push(std::move(batch_))) stopped_ = true;
    batch_ = {};
    batch_bytes_ = 0;
  }

private:
  void Found(const LinkScanner::Link& link) override {
    const archive::WarcRecord* record = scan_.record();
    if (link.text.size() >= kLongLink) {
      PieceDone();
      if (stopped_ || !queue_.WaitUntilIdle()) {
        stopped_ = true;
        return;
      }
      // The reading side waits for the next batch: the writing is this thread's until then.
      writing_.Write(link, archive::PlaceOf(writing_.name(), link, record));
      results_.Hand();
      return;
    }
    if (scan_.payloads() != payload_seen_) {
      // One copy of the page and record for all the links of a payload.
      payload_seen_ = scan_.payloads();
      const FoundPlace place = archive::PlaceOf({}, link, record);
      record_ = record == nullptr ? nullptr
                                  : std::make_shared<const FoundRecord>(FoundRecord{
                                        place.page ? std::optional<std::string>(*place.page) : std::nullopt,
                                        place.record ? std::optional<std::string>(*place.record) : std::nullopt});
    }
    batch_.push_back({FoundEvent::Kind::kLink, std::string(link.text), link.offset, link.line, link.too_long, record_});
    batch_bytes_ += link.text.size();
    if (batch_.size() >= kBatchSize || batch_bytes_ >= kLongLink) PieceDone();
  }

  void Damaged(const archive::Damage& damage) override {
    batch_.push_back({FoundEvent::Kind::kDamage, damage.what, damage.offset, 0, false, nullptr});
  }

  void Write(const FoundEvent& event) {
    if (event.kind == FoundEvent::Kind::kDamage) {
      results_.Damaged(event.offset, event.text);
      return;
    }
    const LinkScanner::Link link{event.text, event.offset, event.line, event.too_long};
    FoundPlace place{writing_.name(), link.line, link.offset, std::nullopt, std::nullopt};
    if (event.record) {
      if (event.record->page) place.page = *event.record->page;
      if (event.record->record) place.record = *event.record->record;
    }
    writing_.Write(link, place);
  }

  LinkWriting& writing_;
  FileResults& results_;
  archive::ArchiveScan scan_;
  FoundQueue queue_;
  FoundQueue::Batch batch_;
  std::size_t batch_bytes_ = 0;  // of its links' texts
  std::uint64_t payload_seen_ = 0;
  std::shared_ptr<const FoundRecord> record_;
  bool stopped_ = false;
};

}  // namespace

void ScanFile(const Options& options, const std::string& name, int in_fd, FileResults& results,
              ScanCounters& counters, bool split) {
  const bool standard_input = name == kStandardInput;
  const int fd = standard_input ? in_fd : system::OpenForReading(name);
  FileOutcome outcome;
  if (fd < 0) {
    outcome.opened = false;
    outcome.read_errno = errno;
    results.EndAfterFault(outcome);  // nothing can wait before it
    return;
  }
  try {
    LinkWriting writing(options, name, results, counters, outcome);
    if (split) {
      SplitScan scan(writing, results);
      scan.Run(fd, outcome, counters);
    } else {
      DirectScan scan(writing, results);
      scan.Run(fd, outcome, counters);
    }
  } catch (const std::bad_alloc&) {  // the scan's own buffers
    outcome.out_of_memory = true;
  } catch (const std::length_error&) {
    outcome.out_of_memory = true;
  }
  if (!standard_input) system::Close(fd);
  ++counters.files;
  try {
    results.End(outcome);
  } catch (const std::bad_alloc&) {
    outcome.out_of_memory = true;
    results.EndAfterFault(outcome);
  }
}

}  // namespace korvel::cli
