// SPDX-License-Identifier: MIT
// Web archives (WARC/1.0 and WARC/1.1, ISO 28500; and ARC, the format
// before it, that older crawls and large archives keep): the payloads
// worth scanning, record by record.  Input that starts neither with "WARC/"
// nor with an ARC file's "filedesc://" record is no archive, and all of it
// is one payload.
//
//  - response, resource and conversion records are read; the others
//    (request, metadata, warcinfo, revisit …) are passed over; in an ARC
//    file every record is read but its first (the file's own description);
//    its header is one line, "URL IP DATE TYPE [...] LENGTH";
//  - a response that holds an HTTP message gives its body: after its
//    headers, de-chunked, and decoded when its Content-Encoding is gzip,
//    deflate, br or zstd (http_body.h); other records give their block;
//  - damage is reported and passed over: a header that is no record's, a
//    record that runs past the end of the input (or, compressed, into the
//    next record's member), a body that does not decode.  Reading goes on
//    at the next record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "compressed_input.h"
#include "http_body.h"

namespace korvel::archive {

struct WarcRecord {
  std::string type;        // WARC-Type, as written ("response" for an ARC record)
  std::string target_uri;  // WARC-Target-URI, without the <> some writers put round it; an ARC record's URL
  std::string record_id;   // WARC-Record-ID, as written ("<urn:uuid:…>"); ARC records have none
  std::uint64_t offset = 0;  // where it starts in the input: its member's offset when compressed
  std::uint64_t length = 0;  // Content-Length (ARC: the header line's last field)
  bool has_target_uri = false;
  bool has_record_id = false;
};

class PayloadSink {
public:
  // A payload starts: a record's (valid until End), or with null the whole
  // of an input that is no archive.
  virtual void Begin(const WarcRecord* record) = 0;
  virtual void Payload(std::string_view bytes) = 0;
  virtual void End() = 0;
  virtual void Damaged(const Damage& damage) = 0;

protected:
  ~PayloadSink() = default;
};

class WarcReader final : public DecompressedSink {
public:
  explicit WarcReader(PayloadSink& sink);

  void StreamStart(std::uint64_t offset, Compression compression) override;
  void Bytes(std::string_view bytes) override;
  void Damaged(const Damage& damage) override;
  // The input has ended.
  void Finish();

  // Records read (whatever their type), and payloads begun.
  [[nodiscard]] std::uint64_t records() const { return records_; }

private:
  enum class State : std::uint8_t { kDetect, kPlain, kHeader, kBlock, kGap, kResync };
  enum class Format : std::uint8_t { kWarc, kArc };

  void OnHeaderBytes(std::string_view& bytes);
  void StartRecord(std::string_view header);
  // The block of the record just read begins.
  void StartBlock();
  // An ARC record's header line: its URL and, last, its length.
  [[nodiscard]] bool ReadArcHeader(std::string_view line);
  // How a record starts, in this format: "WARC/1." or, in ARC, "http".
  [[nodiscard]] std::string_view RecordStart() const;
  void OnBlockBytes(std::string_view& bytes);
  void BeginPayload(bool http);
  void FeedPayload(std::string_view bytes);
  void EndRecord();
  // A new member or frame started inside a block: whether it starts a record.
  void OnPeekBytes(std::string_view& bytes);
  void Resync(std::string_view& bytes);
  void Fault(std::uint64_t offset, std::string what);

  PayloadSink& sink_;
  HttpBody http_;
  State state_ = State::kDetect;
  Format format_ = Format::kWarc;
  std::string header_;          // the header in hand, or the first bytes in kDetect
  std::string carry_;           // kResync: bytes that may start a record's first line
  std::string peek_;            // the first bytes of a member that started inside a block
  bool peeking_ = false;
  bool compressed_ = false;
  std::uint64_t stream_offset_ = 0;  // where the member or frame in hand starts
  std::uint64_t position_ = 0;       // decompressed bytes so far
  std::uint64_t header_position_ = 0;
  WarcRecord record_;
  std::uint64_t remaining_ = 0;  // of the block in hand
  bool scanning_ = false;        // the block in hand is scanned
  bool begun_ = false;           // and its payload has begun
  std::string head_;             // its first bytes, while they do not tell whether it is HTTP
  bool through_http_ = false;    // the block is an HTTP message, read by http_
  std::uint64_t records_ = 0;
};

}  // namespace korvel::archive
