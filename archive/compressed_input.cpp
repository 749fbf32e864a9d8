// SPDX-License-Identifier: MIT
#include "compressed_input.h"

#include <algorithm>

namespace korvel::archive {
namespace {

constexpr std::size_t kOutSize = std::size_t{256} << 10;
// A stream's input kept to be read again after a fault: a record's member
// is seldom larger.
constexpr std::size_t kMostReplayed = std::size_t{1} << 20;
constexpr std::string_view kGzipMagic{"\x1f\x8b\x08", 3};  // with the only method, deflate
constexpr std::string_view kZstdMagic{"\x28\xb5\x2f\xfd", 4};

// A zstd skippable frame (magic 50..5F 2A 4D 18, little-endian
// 0x184D2A5?): no text, but where .warc.zst writers keep their dictionary,
// so a zstd file may start with one.  The frame decoder passes over them.
bool CouldStartSkippable(std::string_view head) {
  static constexpr std::string_view kRest{"\x2a\x4d\x18", 3};
  if (head.empty()) return true;
  const auto first = static_cast<unsigned char>(head[0]);
  return (first & 0xf0) == 0x50 && kRest.starts_with(head.substr(1));
}

bool IsSkippableMagic(std::string_view head) { return head.size() == 4 && CouldStartSkippable(head); }

std::string_view MagicOf(Compression compression) {
  return compression == Compression::kGzip ? kGzipMagic : kZstdMagic;
}

std::string_view NameOf(Compression compression) {
  return compression == Compression::kGzip ? "gzip member" : "zstd frame";
}

}  // namespace

CompressedInput::CompressedInput(DecompressedSink& sink) : sink_(sink) {}
CompressedInput::~CompressedInput() = default;

void CompressedInput::Push(std::string_view input) {
  if (!decided_) {
    // Two bytes tell gzip, four zstd; fewer decide as soon as they match
    // neither (a line typed at a terminal goes on at once).
    const std::size_t take = std::min<std::size_t>(input.size(), kZstdMagic.size() - head_.size());
    head_.append(input.substr(0, take));
    input.remove_prefix(take);
    if (head_.starts_with(kGzipMagic.substr(0, 2))) {
      Decide(Compression::kGzip);
    } else if (head_.size() == kZstdMagic.size() && (head_ == kZstdMagic || IsSkippableMagic(head_))) {
      Decide(Compression::kZstd);
    } else if (!kZstdMagic.starts_with(head_) && !kGzipMagic.substr(0, 2).starts_with(head_) &&
               !CouldStartSkippable(head_)) {
      Decide(Compression::kNone);
    } else {
      return;  // still a prefix of a magic number; the rest of `input` was empty
    }
    std::string head = std::move(head_);
    Process(head);
  }
  if (pending_.empty()) {
    Process(input);
  } else {
    std::string joined = std::move(pending_);
    pending_.clear();
    joined.append(input);
    Process(joined);
  }
}

void CompressedInput::Finish() {
  if (!decided_) {
    Decide(Compression::kNone);
    std::string head = std::move(head_);
    Process(head);
  }
  if (in_stream_) {
    if (!quiet_) {
      sink_.Damaged({stream_start_, std::string(NameOf(compression_)) + " is cut short at the end of the input"});
    }
    in_stream_ = false;
  }
  taken_ += pending_.size();
  pending_.clear();
}

void CompressedInput::Decide(Compression compression) {
  compression_ = compression;
  decided_ = true;
  if (compression == Compression::kNone) {
    sink_.StreamStart(0, compression);
    return;
  }
  decoder_ = MakeDecoder(compression == Compression::kGzip ? Coding::kGzip : Coding::kZstd);
  out_.reset(new char[kOutSize]);
}

void CompressedInput::Process(std::string_view input) {
  if (compression_ == Compression::kNone) {
    taken_ += input.size();
    if (!input.empty()) sink_.Bytes(input);
    return;
  }
  if (!decoder_) {
    // This build cannot read it: one fault for the whole input.
    if (!quiet_) {
      sink_.Damaged({0, "the input is " + std::string(compression_ == Compression::kGzip ? "gzip" : "zstd") +
                            "-compressed, which this build of Korvel cannot read"});
    }
    quiet_ = true;
    taken_ += input.size();
    return;
  }
  // The bytes in hand, which `input` is the rest of, and the input offset
  // of their first: a stream that fails is read again from within them
  // without a copy when it started there, so that damage costs linear time.
  std::string_view whole = input;
  std::uint64_t whole_at = taken_;
  std::string again;  // bytes read again that `whole` holds, when they span pieces
  const auto read_again = [&](std::string joined, std::uint64_t at) {
    copied_ += joined.size();
    again = std::move(joined);
    whole = input = again;
    whole_at = taken_ = at;
  };
  // A stream still open when these bytes run out keeps its input so far
  // (while small), for the next piece to read it again should it fail.
  const auto keep_for_replay = [&] {
    if (!in_stream_ || stream_start_ < whole_at) return;
    replay_full_ = taken_ - stream_start_ > kMostReplayed;
    if (replay_full_) {
      replay_.clear();
    } else {
      replay_.assign(whole.substr(stream_start_ - whole_at, taken_ - stream_start_));
      copied_ += replay_.size();
    }
  };
  while (!input.empty()) {
    if (resyncing_ && !Resync(input)) return;
    if (!in_stream_) {
      decoder_->Reset();
      in_stream_ = true;
      stream_start_ = taken_;
      replay_.clear();
      replay_full_ = false;
      sink_.StreamStart(taken_, compression_);
    }
    const StreamDecoder::Step step = decoder_->Decode({input.data(), input.size()}, {out_.get(), kOutSize});
    if (stream_start_ >= whole_at) {
      replay_full_ = false;  // `whole` holds the stream's input: nothing to keep
    } else if (!replay_full_ && replay_.size() + step.taken <= kMostReplayed) {
      replay_.append(input.substr(0, step.taken));
      copied_ += step.taken;
    } else {
      replay_full_ = true;
      replay_.clear();
    }
    input.remove_prefix(step.taken);
    taken_ += step.taken;
    if (step.made > 0) sink_.Bytes({out_.get(), step.made});
    if (step.given_back > 0 && step.status == StreamDecoder::Status::kEnd) {
      // Bytes read ahead from an earlier piece belong to what follows.
      const std::string_view back = decoder_->given_back();
      std::string rest(back);
      rest.append(input);
      read_again(std::move(rest), taken_ - back.size());
    }
    if (step.status == StreamDecoder::Status::kEnd) {
      in_stream_ = false;
      quiet_ = false;
    } else if (step.status == StreamDecoder::Status::kError) {
      Fault(std::string(decoder_->error()));
      // A stream cut short runs on into the members after it before the
      // fault shows: the next magic number is looked for from just after
      // its start, not from where the fault showed.
      if (stream_start_ >= whole_at && taken_ - stream_start_ <= kMostReplayed) {
        input = whole.substr(stream_start_ + 1 - whole_at);
        taken_ = stream_start_ + 1;
      } else if (!replay_full_ && !replay_.empty()) {
        std::string rest = replay_.substr(1);
        rest.append(input);
        read_again(std::move(rest), stream_start_ + 1);
      } else if (step.taken == 0 && !input.empty()) {
        input.remove_prefix(1);  // look past the magic number that failed
        ++taken_;
      }
    } else if (step.taken == 0 && step.made == 0) {
      pending_.assign(input);  // too little to go on with
      keep_for_replay();
      return;
    }
  }
  keep_for_replay();
}

bool CompressedInput::Resync(std::string_view& input) {
  const std::string_view magic = MagicOf(compression_);
  const std::size_t found = input.find(magic);
  if (found == std::string_view::npos) {
    // Keep what may be the start of a magic number split between pieces.
    const std::size_t keep = std::min(input.size(), magic.size() - 1);
    taken_ += input.size() - keep;
    pending_.assign(input.substr(input.size() - keep));
    return false;
  }
  input.remove_prefix(found);
  taken_ += found;
  resyncing_ = false;
  return true;
}

void CompressedInput::Fault(std::string what) {
  if (!quiet_) {
    sink_.Damaged({stream_start_, std::string(NameOf(compression_)) + " is corrupt (" + what +
                                      "); reading goes on at the next one"});
  }
  quiet_ = true;
  in_stream_ = false;
  resyncing_ = true;
}

}  // namespace korvel::archive
