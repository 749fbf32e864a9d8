// SPDX-License-Identifier: MIT
// Finds the links in one input as it comes, a piece at a time: compressed
// or not (compressed_input.h), a web archive or not (warc_reader.h).  In an
// archive each payload is scanned on its own, its offsets and lines counted
// from its start; other input is one payload.  The one reading behind
// korvel-cli --scan and the library's archive scanner.
#pragma once

#include <cstdint>
#include <string_view>

#include "compressed_input.h"
#include "link_scanner.h"
#include "result_writer.h"
#include "warc_reader.h"

namespace korvel::archive {

class ArchiveScan final : private PayloadSink {
public:
  class Events {
  public:
    // A link found in the payload of record() (null outside an archive).
    virtual void Found(const LinkScanner::Link& link) = 0;
    virtual void Damaged(const Damage& damage) = 0;

  protected:
    ~Events() = default;
  };

  explicit ArchiveScan(Events& events);

  void Push(std::string_view input);
  // The input has ended: links still open are found, damage at the end told.
  void Finish();

  // The record being scanned, null outside an archive.
  [[nodiscard]] const WarcRecord* record() const { return record_; }
  // Where the scan is in the payload in hand, for messages.
  [[nodiscard]] std::uint64_t position() const { return scanner_.position(); }
  [[nodiscard]] std::uint64_t bytes_in() const { return input_.taken(); }
  [[nodiscard]] std::uint64_t bytes_scanned() const { return scanned_; }
  [[nodiscard]] std::uint64_t records() const { return warc_.records(); }
  [[nodiscard]] std::uint64_t damaged() const { return damaged_; }
  // Payloads begun so far: tells one record's links from the next one's.
  [[nodiscard]] std::uint64_t payloads() const { return payloads_; }

private:
  void Begin(const WarcRecord* record) override;
  void Payload(std::string_view bytes) override;
  void End() override;
  void Damaged(const Damage& damage) override;

  Events& events_;
  LinkScanner scanner_;
  const LinkScanner::Found found_;
  WarcReader warc_;
  CompressedInput input_;
  const WarcRecord* record_ = nullptr;
  bool in_payload_ = false;
  std::uint64_t scanned_ = 0;
  std::uint64_t damaged_ = 0;
  std::uint64_t payloads_ = 0;
};

// Where `link` was found, for JSON: in `file`, and in an archive the page
// (the record's WARC-Target-URI, where it has one) and the record's ID.
[[nodiscard]] FoundPlace PlaceOf(std::string_view file, const LinkScanner::Link& link, const WarcRecord* record);

}  // namespace korvel::archive
