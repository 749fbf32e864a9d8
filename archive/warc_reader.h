// SPDX-License-Identifier: MIT
// Web archives (WARC/1.0 and WARC/1.1, ISO 28500): the payloads worth
// scanning, record by record.  Input that does not start with "WARC/" is no
// archive, and all of it is one payload.
//
//  - response, resource and conversion records are read; the others
//    (request, metadata, warcinfo, revisit …) are passed over;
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
  std::string type;        // WARC-Type, as written
  std::string target_uri;  // WARC-Target-URI, without the <> some writers put round it
  std::string record_id;   // WARC-Record-ID, as written ("<urn:uuid:…>")
  std::uint64_t offset = 0;  // where it starts in the input: its member's offset when compressed
  std::uint64_t length = 0;  // Content-Length
  bool has_target_uri = false;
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

  void OnHeaderBytes(std::string_view& bytes);
  void StartRecord(std::string_view header);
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
