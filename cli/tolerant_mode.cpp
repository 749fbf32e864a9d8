// SPDX-License-Identifier: MIT
// --tolerant and --json on addresses given as arguments or lines.
#include <string>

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

  // The tolerant reader reads the text as typed: a link's prefix and Base64
  // are ASCII in any charset, and a plain address is shown as typed (the
  // writer makes its bytes for the links).
  void Convert(std::string_view typed, const Place& place) {
    typed = writer_.UpToZeroByte(typed, place);
    if (options_.tolerant) {
      reader_.Read(typed, reading_);
    } else if (IsLink(typed)) {
      reading_.address = NormaliseLink(Text(writer_.LinkBytes(typed, place, link_bytes_))).release();
      reading_.repairs = {};
      reading_.links = 1;
    } else {
      reading_.address.assign(typed);
      reading_.repairs = {};
      reading_.links = 0;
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
