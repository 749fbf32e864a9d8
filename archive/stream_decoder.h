// SPDX-License-Identifier: MIT
// Decoders of compressed streams, one interface for all: gzip, zlib and raw
// deflate (ISA-L's inflater where Debian has it, zlib's elsewhere), zstd and
// Brotli.  Each is fed a piece of input at a time and writes into the
// caller's room, so memory stays at the decoder's own state whatever the
// stream's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace korvel::archive {

enum class Coding : std::uint8_t {
  kGzip,     // RFC 1952: one member; the next member needs Reset()
  kDeflate,  // HTTP's "deflate": RFC 1950 (zlib), or RFC 1951 raw deflate as some servers send it
  kZstd,     // RFC 8878: one frame
  kBrotli,   // RFC 7932
};

class StreamDecoder {
public:
  enum class Status : std::uint8_t {
    kMore,   // all of `in` or all of `out` was used: call again
    kEnd,    // the stream (a gzip member, a zstd frame) ended after `taken` bytes
    kError,  // the input is no valid stream; error() says why
  };
  struct Step {
    std::size_t taken = 0;  // bytes of `in` used
    std::size_t made = 0;   // bytes written to `out`
    Status status = Status::kMore;
    // At a stream's end, bytes of the input before `in` (from earlier
    // calls) that the decoder had read ahead and gives back: they belong to
    // what follows the stream (given_back() holds them).
    std::size_t given_back = 0;
  };

  virtual ~StreamDecoder() = default;
  // Decodes from `in` into `out`.  Input that ends inside a stream is no
  // error here: the caller knows when its input has ended.
  [[nodiscard]] virtual Step Decode(std::span<const char> in, std::span<char> out) = 0;
  // Ready for a new stream (the next member or frame).
  virtual void Reset() = 0;
  [[nodiscard]] virtual std::string_view error() const = 0;
  // The bytes of the last Step's given_back.
  [[nodiscard]] virtual std::string_view given_back() const { return {}; }
};

// A decoder of `coding`, or null where this build has no library for it.
[[nodiscard]] std::unique_ptr<StreamDecoder> MakeDecoder(Coding coding);

// The plain inflater (zlib's) even where the fast one is built: the
// reference that tests hold the fast one to.  Null without zlib.
[[nodiscard]] std::unique_ptr<StreamDecoder> MakeReferenceInflater(Coding coding);

// Lower-case name for messages: "gzip", "deflate", "zstd", "br".
[[nodiscard]] std::string_view NameOf(Coding coding);

}  // namespace korvel::archive
