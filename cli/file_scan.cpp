// SPDX-License-Identifier: MIT
#include "file_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "archive_scan.h"
#include "found_link.h"
#include "result_writer.h"

namespace korvel::cli {
namespace {

constexpr std::size_t kReadSize = std::size_t{256} << 10;

class FileScan final : public archive::ArchiveScan::Events {
public:
  FileScan(const Options& options, const std::string& name, FileResults& results, ScanCounters& counters)
      : name_(name),
        results_(results),
        counters_(counters),
        reader_({options.charset, true, false}),
        writer_(options.form_given ? options.form : Form::kPlain, options.charset, options.json, results,
                [this](const Note& note) { results_.Warn(line_, note); }),
        scan_(*this) {}

  void Run(int fd) {
    std::unique_ptr<char[]> piece(new char[kReadSize]);
    try {
      while (!results_.stopped()) {
        const ssize_t got = ::read(fd, piece.get(), kReadSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          outcome_.opened = false;
          outcome_.read_errno = errno;
        }
        if (got <= 0) break;
        counters_.bytes += static_cast<std::uint64_t>(got);
        scan_.Push({piece.get(), static_cast<std::size_t>(got)});
        results_.Hand();  // the links of a line typed at a terminal show at once
      }
      scan_.Finish();  // what was read before an error still counts
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    } catch (const std::length_error&) {
      OutOfMemory();
    }
    outcome_.damaged = scan_.damaged();
    results_.End(outcome_);
  }

private:
  // What the core decided for the link goes out as it is: a result, or a
  // warning (a link too long, one that reads as nothing useful).
  void Found(const LinkScanner::Link& link) override {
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
      const archive::WarcRecord* record = scan_.record();
      std::optional<std::string_view> page, record_id;
      if (record != nullptr) {
        if (record->has_target_uri) page = record->target_uri;
        record_id = record->record_id;
      }
      const FoundPlace place{name_, link.line, link.offset, page, record_id};
      writer_.Write(found.text, *found.reading, &place);
    } else {
      ++outcome_.skipped;
    }
    in_link_ = false;
  }

  void Damaged(const archive::Damage& damage) override { results_.Damaged(damage.offset, damage.what); }

  // Memory that runs out is named by the link being read, or by the place
  // in the file that the scan had reached.
  void OutOfMemory() {
    outcome_.out_of_memory = true;
    outcome_.memory_ran_out_at = in_link_ ? offset_ : scan_.position();
  }

  const std::string& name_;
  FileResults& results_;
  ScanCounters& counters_;
  FoundLinkReader reader_;
  ResultWriter writer_;
  archive::ArchiveScan scan_;
  FileOutcome outcome_;
  std::uint64_t line_ = 0;
  bool in_link_ = false;      // a link found is being read and written
  std::uint64_t offset_ = 0;  // of the link in hand
};

}  // namespace

void ScanFile(const Options& options, const std::string& name, int in_fd, FileResults& results,
              ScanCounters& counters) {
  const bool standard_input = name == kStandardInput;
  const int fd = standard_input ? in_fd : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FileOutcome outcome;
    outcome.opened = false;
    outcome.read_errno = errno;
    results.End(outcome);
    return;
  }
  try {
    FileScan scan(options, name, results, counters);
    scan.Run(fd);
  } catch (const std::bad_alloc&) {  // the scan's own buffers
    FileOutcome outcome;
    outcome.out_of_memory = true;
    results.End(outcome);
  } catch (const std::length_error&) {
    FileOutcome outcome;
    outcome.out_of_memory = true;
    results.End(outcome);
  }
  if (!standard_input) close(fd);
  ++counters.files;
}

}  // namespace korvel::cli
