// SPDX-License-Identifier: MIT
// Input that may be compressed, told by its first bytes, never by a name:
// gzip (1F 8B) with any number of members, as web archives write one per
// record; zstd (28 B5 2F FD, or a skippable frame 5? 2A 4D 18, where
// .warc.zst writers keep their dictionary) with any number of frames;
// anything else is passed on as it is.
//
// Damage is reported and passed over, never the end of the input: a member
// or frame that is corrupt or cut short is named by the byte offset where it
// starts, and decoding goes on at the next gzip or zstd magic number after
// the fault.  Only the first fault of a damaged stretch is reported: a magic
// number that turns out to be part of the damage says nothing more.  A
// stream of up to 1 MiB that fails is looked through again for the next
// magic number after its start, since a member cut short swallows those
// after it before its fault shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "stream_decoder.h"

namespace korvel::archive {

enum class Compression : std::uint8_t { kNone, kGzip, kZstd };

// Something in the input that could not be read, and was passed over.
struct Damage {
  std::uint64_t offset;  // in the input as given (compressed), where the damaged part starts
  std::string what;
};

class DecompressedSink {
public:
  // A member or frame starts at `offset` in the input (for uncompressed
  // input: once, at 0).
  virtual void StreamStart(std::uint64_t offset, Compression compression) = 0;
  virtual void Bytes(std::string_view bytes) = 0;
  // What came before was cut off; bytes resume with a later StreamStart.
  virtual void Damaged(const Damage& damage) = 0;

protected:
  ~DecompressedSink() = default;
};

class CompressedInput {
public:
  explicit CompressedInput(DecompressedSink& sink);
  ~CompressedInput();
  CompressedInput(const CompressedInput&) = delete;
  CompressedInput& operator=(const CompressedInput&) = delete;

  // The next bytes of the input.
  void Push(std::string_view input);
  // The input has ended: a member or frame still open was cut short.
  void Finish();

  [[nodiscard]] Compression compression() const { return compression_; }
  [[nodiscard]] bool decided() const { return decided_; }
  // Bytes of input taken so far.
  [[nodiscard]] std::uint64_t taken() const { return taken_; }
  // Bytes of input copied to be read again after faults: at most a few
  // times the input however it is damaged, or damage would cost time that
  // grows with the square of its size.
  [[nodiscard]] std::uint64_t copied() const { return copied_; }

private:
  void Decide(Compression compression);
  void Process(std::string_view input);
  // Skips to the next magic number; false when `input` holds none (its
  // last bytes, which may start one, are kept for the next Push).
  bool Resync(std::string_view& input);
  void Fault(std::string what);

  DecompressedSink& sink_;
  Compression compression_ = Compression::kNone;
  bool decided_ = false;
  std::string head_;     // the first bytes, while they do not tell the compression yet
  std::string pending_;  // bytes kept while looking for a magic number that may straddle two pieces
  std::unique_ptr<StreamDecoder> decoder_;
  std::unique_ptr<char[]> out_;
  std::uint64_t taken_ = 0;         // input bytes taken: the offset of the next
  std::uint64_t stream_start_ = 0;  // where the member or frame in hand started
  std::uint64_t copied_ = 0;
  std::string replay_;  // the input of the stream in hand, while it is small
  bool replay_full_ = false;
  bool in_stream_ = false;
  bool resyncing_ = false;  // after a fault: looking for the next magic number
  bool quiet_ = false;      // a fault was reported and no stream has ended well since
};

}  // namespace korvel::archive
