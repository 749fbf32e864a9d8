// SPDX-License-Identifier: MIT
// The page's table of found links: the same scan as `korvel-cli --scan`
// (the core's LinkScanner, each link read by the tolerant reader, shown as
// korvel-cli's JSON shows them), written lean for the table: per link, the
// link as found and its plain address, nothing else.  The JSON Lines are
// made by korvel-cli itself when the user downloads them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "json_text.h"
#include "link_scanner.h"
#include "modes.h"
#include "tolerant_link.h"

namespace {

using korvel::LinkScanner;
namespace cli = korvel::cli;
namespace tolerant = korvel::tolerant;

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// Each text goes out as its length in UTF-16 units (what a JavaScript string
// counts), a colon, and its UTF-8 bytes, so that the page decodes the whole
// output once and cuts it without looking for separators.
void AppendField(std::string_view utf8, std::string& out) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // beyond the BMP: two units
  }
  out += std::to_string(units);
  out += ':';
  out += utf8;
}

class RowWriter {
public:
  explicit RowWriter(int out_fd) : out_fd_(out_fd) {}

  void Found(const LinkScanner::Link& link) {
    ++links_;
    reader_.Read(link.text, reading_);
    bool exact = true;
    AppendField(cli::ShowableText(link.text, cli::Charset::kAuto, shown_, exact), out_);
    AppendField(cli::ShowableText(reading_.address, cli::Charset::kAuto, shown_, exact), out_);
    if (out_.size() >= kFlushSize) Flush();
  }

  bool Flush() {
    std::string_view rest = out_;
    while (!rest.empty() && !failed_) {
      const ssize_t wrote = ::write(out_fd_, rest.data(), rest.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) failed_ = true;
      else rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    out_.clear();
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
  std::uint64_t links_ = 0;
  bool failed_ = false;
};

// Scans `fd` to its end; returns 0, or the errno of a read that failed
// (what was read before it still counts).
int ScanFd(int fd, RowWriter& rows) {
  LinkScanner scanner;
  const LinkScanner::Found found = [&rows](const LinkScanner::Link& link) { rows.Found(link); };
  int read_errno = 0;
  while (!rows.failed()) {
    const std::span<char> space = scanner.Space();
    const ssize_t got = ::read(fd, space.data(), space.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_errno = errno;
    if (got <= 0) break;
    scanner.Scanned(static_cast<std::size_t>(got), found);
  }
  scanner.Finish(found);
  return read_errno;
}

}  // namespace

// Scans the file at `in_path` (named `name` in messages, as korvel-cli names
// a file it is given, or the standard input when `name` is "-") and writes
// its links' rows to `out_path`, messages to `err_path` as korvel-cli words
// them.  Returns korvel-cli --scan's exit status.
extern "C" int korvel_scan_rows(const char* in_path, const char* name, const char* out_path, const char* err_path) {
  std::FILE* err = std::fopen(err_path, "w");
  if (err == nullptr) return 1;
  int status = 1;
  const int in_fd = open(in_path, O_RDONLY);
  const int open_errno = errno;
  const int out_fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string shown_name = name;
  const std::string reading = shown_name == "-" ? "read the standard input" : "read '" + shown_name + "'";
  try {
    RowWriter rows(out_fd);
    if (out_fd < 0) {
      std::fprintf(err, "korvel-cli: cannot open the run's files\n");
    } else if (in_fd < 0) {
      errno = open_errno;
      cli::IoError(err, reading.c_str());
    } else {
      const int read_errno = ScanFd(in_fd, rows);
      status = 0;
      if (read_errno != 0) {
        errno = read_errno;
        status = cli::IoError(err, reading.c_str());
      }
      if (!rows.Flush()) status = cli::IoError(err, "write the output");
      if (rows.links() == 0) std::fprintf(err, "%s: no link found\n", cli::kProgram.data());
    }
  } catch (const std::bad_alloc&) {
    std::fputs("korvel-cli: out of memory\n", err);
    status = 1;
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  std::fclose(err);
  return status;
}
