// SPDX-License-Identifier: MIT
// --tolerant and --json on addresses given as arguments or lines.
#include <string>

#include "address_charset.h"
#include "address_writer.h"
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

int RunTolerant(const Options& options, int in_fd, Output& out, std::FILE* err, Origin& origin) {
  TolerantConverter converter(options, out, err);
  if (!options.addresses.empty()) {
    for (std::size_t i = 0; i < options.addresses.size() && !out.failed(); ++i) {
      origin = {"argument", i + 1};
      converter.Convert(options.addresses[i], Place{origin.kind, origin.number});
    }
    return out.Flush() ? 0 : IoError(err, "write the output");
  }
  return ForEachLine(in_fd, out, err, origin, [&](const LineReader& line) {
    converter.Convert({line.data(), line.size()}, Place{origin.kind, origin.number});
  });
}

}  // namespace korvel::cli
