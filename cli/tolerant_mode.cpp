// SPDX-License-Identifier: MIT
// --tolerant and --json on addresses given as arguments or lines.
#include <cerrno>
#include <cstring>
#include <string>

#include "address_charset.h"
#include "address_writer.h"
#include "line_reader.h"
#include "link.h"
#include "modes.h"
#include "tolerant_link.h"

namespace korvel::cli {
namespace {

class TolerantConverter {
public:
  TolerantConverter(const Options& options, Output& out, std::FILE* err)
      : options_(options), writer_(options, options.form, options.tolerant, out, err) {}

  void Convert(std::string_view typed, const Place& place) {
    if (const std::size_t zero = typed.find('\0'); zero != std::string_view::npos) {
      writer_.Warn(place, "holds a zero byte; the address ends there");
      typed = typed.substr(0, zero);
    }
    std::size_t passed_through = 0;
    const std::string_view bytes = LinkBytesOf(typed, options_.charset, link_bytes_, passed_through);
    if (passed_through > 0) {
      writer_.Warn(place, std::to_string(passed_through) + " byte(s) are not valid UTF-8 and went into the link unchanged");
    }
    if (options_.tolerant) {
      reader_.Read(bytes, reading_);
    } else {
      reading_.address = NormaliseLink(Text(bytes)).release();
      reading_.repairs = {};
    }
    writer_.Write(typed, reading_, place);
  }

private:
  const Options& options_;
  AddressWriter writer_;
  tolerant::TolerantReader reader_;
  tolerant::Reading reading_;
  std::string link_bytes_;
};

}  // namespace

int ModeIoError(std::FILE* err, const std::string& what) {
  std::fprintf(err, "korvel-cli: cannot %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

int RunTolerant(const Options& options, int in_fd, Output& out, std::FILE* err) {
  TolerantConverter converter(options, out, err);
  if (!options.addresses.empty()) {
    for (std::size_t i = 0; i < options.addresses.size() && !out.failed(); ++i) {
      converter.Convert(options.addresses[i], Place{"argument", i + 1});
    }
    return out.Flush() ? 0 : ModeIoError(err, "write the output");
  }
  LineReader reader(in_fd);
  for (std::size_t number = 1; !out.failed(); ++number) {
    const LineReader::Status status = reader.Next();
    if (status == LineReader::Status::kEnd) break;
    if (status == LineReader::Status::kError) {
      const int read_errno = errno;
      out.Flush();
      errno = read_errno;
      return ModeIoError(err, "read the standard input");
    }
    if (reader.size() > 0) converter.Convert({reader.data(), reader.size()}, Place{"line", number});
  }
  return out.Flush() ? 0 : ModeIoError(err, "write the output");
}

}  // namespace korvel::cli
