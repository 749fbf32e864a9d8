// SPDX-License-Identifier: MIT
// korvel.h's archive scanner: korvel-cli --scan --json's lines for a crawl given a
// piece at a time.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive_scan.h"
#include "found_link.h"
#include "korvel.h"
#include "result_object.h"
#include "result_writer.h"

using namespace korvel;
using namespace korvel::c_api;

namespace {
constexpr std::size_t kArchivePiece = std::size_t{1} << 20;  // input taken by one feed at most
}  // namespace

struct korvel_archive_scanner final : archive::ArchiveScan::Events {
  korvel_archive_scanner(Charset charset, std::string input_name)
      : name(std::move(input_name)),
        reader({charset, true, false}),
        writer(Form::kPlain, charset, true, lines, [](const Note&) {}) {
    scan.emplace(*this);
  }

  void Found(const LinkScanner::Link& link) override {
    const FoundLink& found = reader.Read(link);
    if (found.kind != FoundLink::Kind::kRead) return;
    ++links;
    const FoundPlace place = archive::PlaceOf(name, link, scan->record());
    writer.Write(found.text, *found.reading, &place);
  }

  void Damaged(const archive::Damage& damage) override {
    damage_messages.push_back("byte offset " + std::to_string(damage.offset) + ": " + damage.what);
  }

  // Runs `work` on the scan; memory that runs out leaves it broken.
  template <class Work>
  korvel_status Run(Work work) {
    if (broken) return KORVEL_OUT_OF_MEMORY;
    const korvel_status status = Guarded([&] {
      work();
      return KORVEL_OK;
    });
    if (status == KORVEL_OUT_OF_MEMORY) broken = true;
    return status;
  }

  std::string name;
  FoundLinkReader reader;
  StringSink lines;
  ResultWriter writer;
  std::optional<archive::ArchiveScan> scan;  // of the input in hand
  std::vector<std::string> damage_messages;
  std::uint64_t links = 0;
  bool finished = false;  // the next feed starts a new input
  bool broken = false;
};

extern "C" {

KORVEL_API korvel_status korvel_archive_scanner_new(korvel_charset charset, const char* name, size_t name_size,
                                                    korvel_archive_scanner** scanner) {
  Charset core_charset;
  if (scanner == nullptr || (name == nullptr && name_size > 0) || !ToCharset(charset, core_charset)) {
    return KORVEL_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    *scanner = new korvel_archive_scanner(core_charset, name == nullptr ? std::string("-") : std::string(name, name_size));
    return KORVEL_OK;
  });
}

KORVEL_API void korvel_archive_scanner_free(korvel_archive_scanner* scanner) { delete scanner; }

KORVEL_API korvel_status korvel_archive_scanner_feed(korvel_archive_scanner* scanner, const char* data, size_t size,
                                                     size_t* taken) {
  if (scanner == nullptr || taken == nullptr || (data == nullptr && size > 0)) return KORVEL_INVALID_ARGUMENT;
  *taken = 0;
  return scanner->Run([&] {
    if (scanner->finished) {
      scanner->scan.emplace(*scanner);
      scanner->damage_messages.clear();
      scanner->links = 0;
      scanner->finished = false;
    }
    // A bounded piece at a time, so that the lines waiting to be taken stay
    // those of one piece however much the caller hands over.
    const std::size_t take = std::min<std::size_t>(size, kArchivePiece);
    scanner->scan->Push({data, take});
    *taken = take;
  });
}

KORVEL_API korvel_status korvel_archive_scanner_finish(korvel_archive_scanner* scanner) {
  if (scanner == nullptr) return KORVEL_INVALID_ARGUMENT;
  if (scanner->finished) return scanner->broken ? KORVEL_OUT_OF_MEMORY : KORVEL_OK;  // nothing fed since
  const korvel_status status = scanner->Run([&] { scanner->scan->Finish(); });
  scanner->finished = true;
  return status;
}

KORVEL_API korvel_status korvel_archive_scanner_lines(korvel_archive_scanner* scanner, char* buffer, size_t capacity,
                                                      size_t* size) {
  if (scanner == nullptr || size == nullptr) return KORVEL_INVALID_ARGUMENT;
  const korvel_status status = Give(scanner->lines.text, buffer, capacity, size);
  if (status == KORVEL_OK) scanner->lines.text.clear();
  return status;
}

KORVEL_API korvel_status korvel_archive_scanner_damage(const korvel_archive_scanner* scanner, size_t i, char* buffer,
                                                       size_t capacity, size_t* size) {
  if (scanner == nullptr || size == nullptr || i >= scanner->damage_messages.size()) return KORVEL_INVALID_ARGUMENT;
  return Give(scanner->damage_messages[i], buffer, capacity, size);
}

KORVEL_API korvel_status korvel_archive_scanner_counts(const korvel_archive_scanner* scanner,
                                                       korvel_archive_counts* counts) {
  // The fields end with `damaged` in every version; a caller built against
  // a later header, with more fields, gets these and its size unchanged.
  constexpr std::size_t kFirstSize = offsetof(korvel_archive_counts, damaged) + sizeof(uint64_t);
  if (scanner == nullptr || counts == nullptr || counts->size < kFirstSize) return KORVEL_INVALID_ARGUMENT;
  const archive::ArchiveScan& scan = *scanner->scan;
  counts->bytes_in = scan.bytes_in();
  counts->bytes_scanned = scan.bytes_scanned();
  counts->records = scan.records();
  counts->links = scanner->links;
  counts->damaged = scanner->damage_messages.size();
  return KORVEL_OK;
}

}  // extern "C"
