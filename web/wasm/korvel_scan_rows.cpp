// SPDX-License-Identifier: MIT
// The page's table of found links: the same scan as `korvel-cli --scan`
// (the core's LinkScanner, each link read by the tolerant reader, shown as
// korvel-cli's JSON shows them), written lean for the table: per link, the
// link as found and its plain address, as a table row's markup, nothing else.
// The JSON Lines are made by korvel-cli itself when the user downloads them.
//
// The scan is fed a piece at a time (the JavaScript reads a File
// asynchronously, the next piece while this one is scanned):
//   scan = korvel_rows_begin(rows_path)
//   korvel_rows_room(scan, &size) -> room for `size` bytes,
//   korvel_rows_scanned(scan, count) after writing `count` bytes there,
//   and korvel_rows_end(scan, ...) at the end of the input, which frees it.
// The rows go to `rows_path` in blocks of kRowsPerBlock, one write each.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "address_text.h"
#include "link_scanner.h"
#include "modes.h"
#include "tolerant_link.h"

namespace {

using korvel::LinkScanner;
namespace cli = korvel::cli;
namespace tolerant = korvel::tolerant;

// Rows in one block (tbody) of the page's table.
constexpr std::size_t kRowsPerBlock = 2000;

// Text as the content of an HTML element, as it is.
void AppendEscaped(std::string_view text, std::string& out) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* escape = nullptr;
    switch (text[i]) {
      case '&': escape = "&amp;"; break;
      case '<': escape = "&lt;"; break;
      case '>': escape = "&gt;"; break;
      case '\r': escape = "&#13;"; break;  // the parser would read a bare CR as a line feed
      default: continue;
    }
    out.append(text.substr(plain, i - plain));
    out += escape;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

class RowWriter {
public:
  explicit RowWriter(int out_fd) : out_fd_(out_fd) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter() {
    if (out_fd_ >= 0) close(out_fd_);
  }

  void Found(const LinkScanner::Link& link) {
    ++links_;
    reader_.Read(link.text, reading_);
    bool exact = true;
    out_ += R"(<tr role="row"><td role="cell">)";
    AppendEscaped(korvel::ShowableText(link.text, korvel::Charset::kAuto, shown_, exact), out_);
    out_ += R"(</td><td role="cell">)";
    AppendEscaped(korvel::ShowableText(reading_.address, korvel::Charset::kAuto, shown_, exact), out_);
    out_ += "</td></tr>";
    if (++rows_in_block_ == kRowsPerBlock) Flush();
  }

  // Writes the block so far; false once a write has failed.
  bool Flush() {
    std::string_view rest = out_;
    while (!rest.empty() && !failed_) {
      const ssize_t wrote = ::write(out_fd_, rest.data(), rest.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) failed_ = true;
      else rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    out_.clear();
    rows_in_block_ = 0;
    return !failed_;
  }

  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] std::uint64_t links() const { return links_; }

private:
  int out_fd_;
  tolerant::TolerantReader reader_;
  tolerant::Reading reading_;
  std::string shown_;
  std::string out_;
  std::size_t rows_in_block_ = 0;
  std::uint64_t links_ = 0;
  bool failed_ = false;
};

}  // namespace

struct KorvelRowScan {
  explicit KorvelRowScan(int out_fd) : rows(out_fd) {}

  void Scanned(std::size_t size) {
    if (out_of_memory) return;
    try {
      scanner.Scanned(size, found);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  }

  void Finish() {
    if (out_of_memory) return;
    try {
      scanner.Finish(found);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  }

  RowWriter rows;
  LinkScanner scanner;
  LinkScanner::Found found = [this](const LinkScanner::Link& link) { rows.Found(link); };
  bool out_of_memory = false;
};

// A scan whose rows go to `rows_path`; null when that cannot be opened or
// there is no memory for the scan.
extern "C" KorvelRowScan* korvel_rows_begin(const char* rows_path) {
  const int out_fd = open(rows_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0) return nullptr;
  try {
    return new KorvelRowScan(out_fd);
  } catch (const std::bad_alloc&) {
    close(out_fd);
    return nullptr;
  }
}

// Room for the next piece of input, `*size` bytes; none (size 0) once the
// scan is out of memory, which korvel_rows_end reports.
extern "C" char* korvel_rows_room(KorvelRowScan* scan, std::size_t* size) {
  *size = 0;
  if (scan->out_of_memory) return nullptr;
  try {
    const std::span<char> room = scan->scanner.Space();
    *size = room.size();
    return room.data();
  } catch (const std::bad_alloc&) {
    scan->out_of_memory = true;
    return nullptr;
  }
}

// `size` bytes were written at korvel_rows_room: scans them.
extern "C" void korvel_rows_scanned(KorvelRowScan* scan, std::size_t size) {
  scan->Scanned(size);
}

// Ends the scan of the input named `name` (as korvel-cli names a file it is
// given, "-" for the standard input): reports the links still open, writes
// the last rows, and writes korvel-cli's messages to `err_path`, with
// `read_errno` (0 if none) as the error of a read that failed, after which
// the input was not read on.  Sets `*links` to the number of links found (a
// double holds it exactly, and JavaScript reads it as it is).  Frees `scan`;
// returns korvel-cli --scan's exit status.
extern "C" int korvel_rows_end(KorvelRowScan* scan, const char* name, int read_errno, const char* err_path,
                               double* links_found) {
  scan->Finish();
  const bool wrote = !scan->out_of_memory && scan->rows.Flush();
  const std::uint64_t links = scan->rows.links();
  *links_found = static_cast<double>(links);
  const bool out_of_memory = scan->out_of_memory;
  delete scan;

  std::FILE* err = std::fopen(err_path, "w");
  if (err == nullptr) return 1;
  const std::string shown_name = name;
  const std::string reading = shown_name == "-" ? "read the standard input" : "read '" + shown_name + "'";
  int status = 0;
  if (out_of_memory) {
    std::fputs("korvel-cli: out of memory\n", err);
    status = 1;
  }
  if (read_errno != 0) {
    errno = read_errno;
    status = cli::IoError(err, reading.c_str());
  }
  if (!wrote && !out_of_memory) status = cli::IoError(err, "write the output");
  if (links == 0) std::fprintf(err, "%s: no link found\n", cli::kProgram.data());
  std::fclose(err);
  return status;
}
