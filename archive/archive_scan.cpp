// SPDX-License-Identifier: MIT
#include "archive_scan.h"

namespace korvel::archive {

// Members are built in declaration order, so found_ and warc_ exist before input_ takes warc_.
// Bytes pushed here flow from input_ to warc_, which calls back Begin, Payload, End and Damaged on
// this object; found_ passes each link the scanner finds on to events_.
ArchiveScan::ArchiveScan(Events& events)
    : events_(events),
      found_([this](const LinkScanner::Link& link) { events_.Found(link); }),
      warc_(*this),
      input_(warc_) {}

void ArchiveScan::Push(std::string_view input) { input_.Push(input); }

// input_ is finished first so that the bytes it still holds reach warc_ before warc_ is told the
// input has ended.
void ArchiveScan::Finish() {
  input_.Finish();
  warc_.Finish();
}

void ArchiveScan::Begin(const WarcRecord* record) {
  record_ = record;
  in_payload_ = true;
  ++payloads_;
  scanner_.Restart();
}

void ArchiveScan::Payload(std::string_view bytes) {
  scanned_ += bytes.size();
  scanner_.Scan(bytes, found_);
}

void ArchiveScan::End() {
  // An End with no Begin since the last End does nothing, so the scanner is finished once per
  // payload.
  if (!in_payload_) return;
  scanner_.Finish(found_);
  in_payload_ = false;
}

void ArchiveScan::Damaged(const Damage& damage) {
  ++damaged_;
  events_.Damaged(damage);
}

FoundPlace PlaceOf(std::string_view file, const LinkScanner::Link& link, const WarcRecord* record) {
  FoundPlace place{file, link.line, link.offset, std::nullopt, std::nullopt};
  if (record != nullptr) {
    if (record->has_target_uri) place.page = record->target_uri;
    if (record->has_record_id) place.record = record->record_id;
  }
  return place;
}

}  // namespace korvel::archive
