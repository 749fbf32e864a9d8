// SPDX-License-Identifier: MIT
// --scan: every link in text or HTML files, read tolerantly.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "address_writer.h"
#include "link_scanner.h"
#include "modes.h"
#include "tolerant_link.h"

namespace korvel::cli {
namespace {

const std::string kStandardInput = "-";

class Scan {
public:
  Scan(const Options& options, Output& out, std::FILE* err)
      : writer_(options, options.form_given ? options.form : Form::kPlain, false, out, err), out_(out), err_(err) {}

  // Scans one file (kStandardInput: `in_fd`); false when it could not be read.
  bool File(const std::string& name, int in_fd) {
    const bool standard_input = name == kStandardInput;
    const int fd = standard_input ? in_fd : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Unreadable(name);
    place_.file = &name;
    LinkScanner scanner;
    const LinkScanner::Found found = [this](const LinkScanner::Link& link) { Found(link); };
    bool read = true;
    while (!out_.failed()) {
      const std::span<char> space = scanner.Space();
      const ssize_t got = ::read(fd, space.data(), space.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read = Unreadable(name);
      if (got <= 0) break;
      scanner.Scanned(static_cast<std::size_t>(got), found);
      out_.ResultDone();  // on a terminal, the links of a line typed show at once
    }
    scanner.Finish(found);  // what was read before an error still counts
    if (!standard_input) close(fd);
    return read;
  }

  [[nodiscard]] std::uint64_t links() const { return links_; }

private:
  void Found(const LinkScanner::Link& link) {
    ++links_;
    reader_.Read(link.text, reading_);
    place_.line = link.line;
    place_.offset = link.offset;
    writer_.Write(link.text, reading_, place_);
  }

  bool Unreadable(const std::string& name) {
    IoError(err_, name == kStandardInput ? "read the standard input" : ("read '" + name + "'").c_str());
    return false;
  }

  AddressWriter writer_;
  Output& out_;
  std::FILE* err_;
  tolerant::TolerantReader reader_;
  tolerant::Reading reading_;
  Place place_;
  std::uint64_t links_ = 0;
};

}  // namespace

int RunScan(const Options& options, int in_fd, Output& out, std::FILE* err) {
  const std::vector<std::string> standard_input{kStandardInput};
  const std::vector<std::string>& files = options.addresses.empty() ? standard_input : options.addresses;
  Scan scan(options, out, err);
  int status = 0;
  for (const std::string& file : files) {
    if (out.failed()) break;
    if (!scan.File(file, in_fd)) status = 1;
  }
  if (!out.Flush()) return IoError(err, "write the output");
  if (scan.links() == 0) std::fprintf(err, "%s: no link found\n", kProgram.data());
  return status;
}

}  // namespace korvel::cli
