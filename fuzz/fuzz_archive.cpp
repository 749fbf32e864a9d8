// SPDX-License-Identifier: MIT
// Reading crawls on any bytes: compressed or not, archive or not, damaged
// anywhere, the archive scan never fails; input without damage gives the
// same links however it is cut into pieces, and damage is told however it
// is cut (how much of a corrupt stream decodes before its fault shows
// depends on the pieces the decoder was given, and so may what follows it).
//
// The first byte picks the piece size; the rest is the input.  A seed may
// start as a web archive, a gzip member or a zstd frame, so that mutations
// reach each reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_scan.h"
#include "fuzz_check.h"

namespace {

using namespace korvel;

struct Told {
  std::vector<std::string> events;  // each link with its offset, line and record; each damage with its offset
  std::uint64_t scanned = 0;
  bool damaged = false;
  bool operator==(const Told&) const = default;
};

class Collect final : public archive::ArchiveScan::Events {
public:
  void Found(const LinkScanner::Link& link) override {
    const archive::WarcRecord* record = scan->record();
    told.events.push_back(std::string(link.text) + "@" + std::to_string(link.offset) + ":" + std::to_string(link.line) +
                          (record != nullptr ? " " + record->record_id + " " + record->target_uri : ""));
    KORVEL_FUZZ_CHECK(!link.text.empty());
  }
  void Damaged(const archive::Damage& damage) override {
    told.events.push_back("damage@" + std::to_string(damage.offset) + ": " + damage.what);
    told.damaged = true;
    KORVEL_FUZZ_CHECK(damage.offset <= input_size);
  }
  archive::ArchiveScan* scan = nullptr;
  std::size_t input_size = 0;
  Told told;
};

Told Scan(std::string_view input, std::size_t piece) {
  Collect collect;
  collect.input_size = input.size();
  archive::ArchiveScan scan(collect);
  collect.scan = &scan;
  for (std::size_t at = 0; at < input.size(); at += piece) scan.Push(input.substr(at, piece));
  scan.Finish();
  KORVEL_FUZZ_CHECK(scan.bytes_in() == input.size());
  collect.told.scanned = scan.bytes_scanned();
  return collect.told;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Told whole = Scan(input, input.size() + 1);
  const Told pieces = Scan(input, 1 + data[0] % 64);
  KORVEL_FUZZ_CHECK(pieces.damaged == whole.damaged);
  if (!whole.damaged) KORVEL_FUZZ_CHECK(pieces == whole);
  return 0;
}
