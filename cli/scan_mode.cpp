// SPDX-License-Identifier: MIT
// --scan: every link in text or HTML files, read tolerantly.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "found_link.h"
#include "link_scanner.h"
#include "modes.h"
#include "messages.h"
#include "result_writer.h"
#include "system.h"
#include "warnings.h"

namespace korvel::cli {
namespace {

const std::string kStandardInput = "-";

class Scan {
public:
  Scan(const Options& options, Output& out, std::FILE* err, Warnings& warnings)
      : reader_({options.charset, true, false}),
        writer_(options.form_given ? options.form : Form::kPlain, options.charset, options.json, out,
                [this](const Note& note) { warnings_.Tell(place_, note); }),
        warnings_(warnings),
        out_(out),
        err_(err) {}

  // Scans one file (kStandardInput: `in_fd`); false when it could not be
  // read.  Memory that runs out is thrown on, with out_of_memory_at() set.
  bool File(const std::string& name, int in_fd) {
    const bool standard_input = name == kStandardInput;
    const int fd = standard_input ? in_fd : system::OpenForReading(name);
    if (fd < 0) return Unreadable(name);
    place_.file = &name;
    struct Closer {
      int fd;
      ~Closer() {
        if (fd >= 0) system::Close(fd);
      }
    } closer{standard_input ? -1 : fd};
    LinkScanner scanner;
    const LinkScanner::Found found = [this](const LinkScanner::Link& link) { Found(link); };
    bool read = true;
    try {
      while (!out_.failed()) {
        const std::span<char> space = scanner.Space();
        const std::ptrdiff_t got = system::ReadSome(fd, space.data(), space.size());
        if (got < 0) read = Unreadable(name);
        if (got <= 0) break;
        scanner.Scanned(static_cast<std::size_t>(got), found);
        out_.ResultDone();  // on a terminal, the links of a line typed show at once
      }
      scanner.Finish(found);  // what was read before an error still counts
    } catch (...) {
      // Memory that runs out is named by the link being read, or by the
      // place in the file that the scanner had reached.
      memory_ran_out_at_ = in_link_ ? offset_ : scanner.position();
      throw;
    }
    return read;
  }

  [[nodiscard]] std::uint64_t links() const { return links_; }
  [[nodiscard]] std::uint64_t skipped() const { return skipped_; }

  // Memory ran out in File(): the links found before go out first.  The
  // message needs no memory of its own.
  int OutOfMemory(Output& out, std::FILE* err) const {
    const bool written = out.Flush();
    const bool standard_input = *place_.file == kStandardInput;
    PrintMessage(err, "%s: out of memory scanning %s%s%s at byte offset %llu; the rest of it and the files after it "
                 "were not scanned\n",
                 kProgram.data(), standard_input ? "the standard input" : "'",
                 standard_input ? "" : place_.file->c_str(), standard_input ? "" : "'",
                 static_cast<unsigned long long>(memory_ran_out_at_));
    if (!written) IoError(err, "write the output");
    return 1;
  }

private:
  // What the core decided for the link goes out as it is: a result, or a
  // warning (a link too long, one that reads as nothing useful).
  void Found(const LinkScanner::Link& link) {
    place_.line = link.line;
    in_link_ = true;
    offset_ = link.offset;
    const FoundLink& found = reader_.Read(link);
    for (const Note& note : found.reading->notes) {
      if (note.notice != Notice::kRepaired) warnings_.Tell(place_, note);
    }
    if (found.kind == FoundLink::Kind::kRead) {
      ++links_;
      const FoundPlace place{*place_.file, link.line, link.offset, std::nullopt, std::nullopt};
      writer_.Write(found.text, *found.reading, &place);
    } else {
      ++skipped_;
    }
    in_link_ = false;
  }

  bool Unreadable(const std::string& name) {
    IoError(err_, name == kStandardInput ? "read the standard input" : ("read '" + name + "'").c_str());
    return false;
  }

  FoundLinkReader reader_;
  ResultWriter writer_;
  Warnings& warnings_;
  Output& out_;
  std::FILE* err_;
  Place place_;
  bool in_link_ = false;  // a link found is being read and written
  std::uint64_t offset_ = 0;  // of the link in hand
  std::uint64_t memory_ran_out_at_ = 0;
  std::uint64_t links_ = 0;
  std::uint64_t skipped_ = 0;
};

}  // namespace

int RunScan(const Options& options, int in_fd, Output& out, std::FILE* err) {
  const std::vector<std::string> standard_input{kStandardInput};
  const std::vector<std::string>& files = options.addresses.empty() ? standard_input : options.addresses;
  Warnings warnings(err);
  Scan scan(options, out, err, warnings);
  int status = 0;
  bool any_read = false;
  for (const std::string& file : files) {
    if (out.failed()) break;
    try {
      if (scan.File(file, in_fd)) {
        any_read = true;
      } else {
        status = 1;
      }
    } catch (const std::bad_alloc&) {
      return scan.OutOfMemory(out, err);
    } catch (const std::length_error&) {
      return scan.OutOfMemory(out, err);
    }
  }
  warnings.Finish();
  if (!out.Flush()) return IoError(err, "write the output");
  // "no link found" only where something was read: a file that could not be
  // read has had its message.
  if (scan.links() == 0 && scan.skipped() == 0 && any_read) PrintMessage(err, "%s: no link found\n", kProgram.data());
  return status;
}

}  // namespace korvel::cli
