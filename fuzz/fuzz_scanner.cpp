// SPDX-License-Identifier: MIT
// The link scanner on any text: the links it finds do not depend on how the
// text is cut into chunks, each is where its offset and line say, starts
// with a scheme (its "://" perhaps escaped) and holds more than it; and korvel-cli --scan --json writes
// one valid JSON object in valid UTF-8 per link, whatever the bytes.
//
// The first byte picks the chunk size; the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "escaped_link.h"
#include "fuzz_check.h"
#include "json_check.h"
#include "link_scanner.h"
#include "memory_file.h"
#include "tolerant_link.h"

namespace {

using namespace korvel;

struct Found {
  std::string text;
  std::uint64_t offset;
  std::uint64_t line;
  bool operator==(const Found&) const = default;
};

std::vector<Found> Scan(std::string_view text, std::size_t chunk, std::size_t buffer) {
  LinkScanner scanner(buffer);
  std::vector<Found> found;
  const LinkScanner::Found collect = [&](const LinkScanner::Link& link) {
    found.push_back({std::string(link.text), link.offset, link.line});
  };
  for (std::size_t at = 0; at < text.size(); at += chunk) scanner.Scan(text.substr(at, chunk), collect);
  scanner.Finish(collect);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::size_t all = std::max<std::size_t>(text.size(), 1);
  const std::vector<Found> whole = Scan(text, all, all);
  KORVEL_FUZZ_CHECK(Scan(text, 1 + data[0] % 32, 1 + data[0] / 32) == whole);
  std::uint64_t after_last = 0;
  for (const Found& link : whole) {
    KORVEL_FUZZ_CHECK(link.offset >= after_last);
    KORVEL_FUZZ_CHECK(text.substr(link.offset, link.text.size()) == link.text);
    const auto lines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(link.offset), '\n');
    KORVEL_FUZZ_CHECK(link.line == static_cast<std::uint64_t>(lines) + 1);
    std::string scratch;
    tolerant::Repairs repairs;
    const std::string_view readable = escaped::Unescaped(link.text, scratch, repairs);  // "://" as it is
    KORVEL_FUZZ_CHECK(tolerant::StartsLikeALink(readable));
    KORVEL_FUZZ_CHECK(readable.find("://") + 3 < readable.size());
    after_last = link.offset + link.text.size();
  }

  const fuzz::MemoryFile in(text), out;
  fuzz::MemoryStream err;
  const int status = cli::RunConverter({"--scan", "--json"}, in.fd(), out.fd(), err.stream());
  KORVEL_FUZZ_CHECK(status == 0);
  std::size_t lines = 0;
  KORVEL_FUZZ_CHECK(fuzz::AllLinesAreJsonObjects(out.Content(), &lines));
  KORVEL_FUZZ_CHECK(lines == whole.size());
  if (whole.empty()) KORVEL_FUZZ_CHECK(err.Text() == "korvel-cli: no link found\n");
  return 0;
}
