// SPDX-License-Identifier: MIT
// The body of an HTTP response as a web archive holds it (the bytes as they
// came over the wire): after the status line and headers, de-chunked when
// its Transfer-Encoding is chunked, then decoded when its Content-Encoding
// is gzip (or x-gzip), deflate (zlib or raw), br or zstd, as far as this
// build has the library.  Each step streams, so memory stays fixed whatever
// the body's size.
//
// A body that cannot be read (a coding this build does not have, a chunk
// size that is no number, data that does not decode) stops with a fault
// that says why; the rest of the message is passed over.  A body cut short
// (a capture that ended early) is what it is, and no fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "stream_decoder.h"

namespace korvel::archive {

class PayloadSink;

class HttpBody {
public:
  explicit HttpBody(PayloadSink& out);
  ~HttpBody();
  HttpBody(const HttpBody&) = delete;
  HttpBody& operator=(const HttpBody&) = delete;

  // A new message starts.
  void Start();
  void Push(std::string_view bytes);
  // The fault that stopped the body, or empty.
  [[nodiscard]] const std::string& fault() const { return fault_; }

private:
  enum class State : std::uint8_t { kHeaders, kBody, kStopped };
  enum class Chunk : std::uint8_t { kSize, kExtension, kData, kDataEnd, kTrailer, kDone };

  void ReadHeaders(std::string_view headers);
  void Dechunk(std::string_view bytes);
  void Decode(std::string_view bytes);
  void Stop(std::string fault);

  PayloadSink& out_;
  State state_ = State::kHeaders;
  std::string headers_;
  bool chunked_ = false;
  Chunk chunk_ = Chunk::kSize;
  std::uint64_t chunk_left_ = 0;
  int size_digits_ = 0;
  bool trailer_line_empty_ = true;
  std::unique_ptr<StreamDecoder> decoder_;  // none: identity
  bool decoder_ended_ = false;
  bool gzip_ = false;
  std::string coding_;  // as the header names it, for messages
  std::string held_;    // the first byte of a deflate body, until the second tells its wrapper
  std::unique_ptr<char[]> decoded_;
  std::string fault_;
};

}  // namespace korvel::archive
