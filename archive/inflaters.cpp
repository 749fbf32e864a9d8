// SPDX-License-Identifier: MIT
// gzip, zlib and raw deflate streams: ISA-L's inflater where it is built
// (two to three times zlib's speed on web pages, and it streams, unlike
// libdeflate, which needs a whole member in memory), zlib's as the plain one.
#include <memory>
#include <string>

#include "stream_decoder.h"

#if KORVEL_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#if KORVEL_HAVE_ZLIB
#include <zlib.h>
#endif

namespace korvel::archive {
namespace {

#if KORVEL_HAVE_ISAL || KORVEL_HAVE_ZLIB
// HTTP's "deflate" is meant to be a zlib stream, but some servers send raw
// deflate: a zlib header is a method of 8 and a check that divides by 31.
bool StartsZlibStream(unsigned char first, unsigned char second) {
  return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

// Which wrapper a deflate stream has; kDeflate waits for two bytes to tell.
enum class Wrapper : std::uint8_t { kGzip, kZlib, kRaw, kUnknown };

Wrapper WrapperOf(Coding coding) { return coding == Coding::kGzip ? Wrapper::kGzip : Wrapper::kUnknown; }
#endif

#if KORVEL_HAVE_ISAL
class IsalInflater final : public StreamDecoder {
public:
  explicit IsalInflater(Coding coding) : coding_(coding), state_(std::make_unique<inflate_state>()) { Reset(); }

  Step Decode(std::span<const char> in, std::span<char> out) override {
    if (wrapper_ == Wrapper::kUnknown) {
      if (in.size() < 2) return {};
      wrapper_ = StartsZlibStream(static_cast<unsigned char>(in[0]), static_cast<unsigned char>(in[1]))
                     ? Wrapper::kZlib : Wrapper::kRaw;
      state_->crc_flag = wrapper_ == Wrapper::kZlib ? ISAL_ZLIB : ISAL_DEFLATE;
    }
    state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    state_->avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(in.size(), UINT32_MAX));
    state_->next_out = reinterpret_cast<std::uint8_t*>(out.data());
    state_->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), UINT32_MAX));
    const std::uint32_t avail_in = state_->avail_in, avail_out = state_->avail_out;
    const int result = isal_inflate(state_.get());
    Step step{0, avail_out - state_->avail_out, Status::kMore};
    if (state_->avail_in <= avail_in) {
      step.taken = avail_in - state_->avail_in;
    } else {
      // At a member's end ISA-L gives back the bytes it read ahead, which
      // may go back into an earlier call's input: kept in `recent_`.
      step.given_back = state_->avail_in - avail_in;
      given_back_.assign(recent_.substr(recent_.size() - std::min(recent_.size(), step.given_back)));
    }
    // The last bytes taken, for such a give-back.
    recent_.append(in.data(), step.taken);
    if (recent_.size() > kReadAhead) recent_.erase(0, recent_.size() - kReadAhead);
    if (result < 0 || result == ISAL_NEED_DICT) {
      error_ = MessageOf(result);
      step.status = Status::kError;
    } else if (state_->block_state == ISAL_BLOCK_FINISH) {
      step.status = Status::kEnd;
    }
    return step;
  }

  void Reset() override {
    recent_.clear();
    isal_inflate_init(state_.get());
    wrapper_ = WrapperOf(coding_);
    state_->crc_flag = wrapper_ == Wrapper::kGzip ? ISAL_GZIP : ISAL_DEFLATE;
  }

  std::string_view error() const override { return error_; }
  std::string_view given_back() const override { return given_back_; }

private:
  // ISA-L reads up to eight bytes ahead into its bit buffer.
  static constexpr std::size_t kReadAhead = 16;

  static std::string MessageOf(int result) {
    switch (result) {
      case ISAL_INVALID_WRAPPER: return "not a gzip or zlib header";
      case ISAL_UNSUPPORTED_METHOD: return "an unknown compression method";
      case ISAL_INCORRECT_CHECKSUM: return "its checksum does not match";
      case ISAL_NEED_DICT: return "it needs a preset dictionary";
      default: return "corrupt deflate data";
    }
  }

  Coding coding_;
  std::unique_ptr<inflate_state> state_;
  Wrapper wrapper_ = Wrapper::kUnknown;
  std::string error_;
  std::string recent_;
  std::string given_back_;
};
#endif

#if KORVEL_HAVE_ZLIB
class ZlibInflater final : public StreamDecoder {
public:
  explicit ZlibInflater(Coding coding) : coding_(coding) {}
  ~ZlibInflater() override {
    if (started_) inflateEnd(&stream_);
  }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  Step Decode(std::span<const char> in, std::span<char> out) override {
    if (!started_) {
      Wrapper wrapper = WrapperOf(coding_);
      if (wrapper == Wrapper::kUnknown) {
        if (in.size() < 2) return {};
        wrapper = StartsZlibStream(static_cast<unsigned char>(in[0]), static_cast<unsigned char>(in[1]))
                      ? Wrapper::kZlib : Wrapper::kRaw;
      }
      const int window_bits = wrapper == Wrapper::kGzip ? 16 + MAX_WBITS : wrapper == Wrapper::kZlib ? MAX_WBITS : -MAX_WBITS;
      stream_ = {};
      if (inflateInit2(&stream_, window_bits) != Z_OK) {
        error_ = "out of memory";
        return {0, 0, Status::kError};
      }
      started_ = true;
    }
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT32_MAX));
    const uInt avail_in = stream_.avail_in, avail_out = stream_.avail_out;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    Step step{avail_in - stream_.avail_in, avail_out - stream_.avail_out, Status::kMore};
    if (result == Z_STREAM_END) {
      step.status = Status::kEnd;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      error_ = result == Z_NEED_DICT ? "it needs a preset dictionary"
               : stream_.msg != nullptr ? stream_.msg : "corrupt deflate data";
      step.status = Status::kError;
    }
    return step;
  }

  void Reset() override {
    if (started_) inflateEnd(&stream_);
    started_ = false;
  }

  std::string_view error() const override { return error_; }

private:
  Coding coding_;
  z_stream stream_{};
  bool started_ = false;
  std::string error_;
};
#endif

}  // namespace

std::unique_ptr<StreamDecoder> MakeInflater(Coding coding) {
#if KORVEL_HAVE_ISAL
  return std::make_unique<IsalInflater>(coding);
#else
  return MakeReferenceInflater(coding);
#endif
}

std::unique_ptr<StreamDecoder> MakeReferenceInflater([[maybe_unused]] Coding coding) {
#if KORVEL_HAVE_ZLIB
  return std::make_unique<ZlibInflater>(coding);
#else
  return nullptr;
#endif
}

}  // namespace korvel::archive
