// SPDX-License-Identifier: MIT
// zstd and Brotli streams, and the choice of decoder by coding.
#include <memory>
#include <string>

#include "stream_decoder.h"

#if KORVEL_HAVE_ZSTD
#include <zstd.h>
#endif
#if KORVEL_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace korvel::archive {

// Gzip and deflate both go to this one maker with their coding, so the choice between the two
// framings is made there.
std::unique_ptr<StreamDecoder> MakeInflater(Coding coding);  // inflaters.cpp

namespace {

#if KORVEL_HAVE_ZSTD
// Wraps one zstd decompression context for the object's whole life; the zstd buffer structs carry
// the spans in, and the positions zstd advances come back as taken and made.
class ZstdDecoder final : public StreamDecoder {
public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {
    if (context_ == nullptr) throw std::bad_alloc();
    // A window of at most 8 MiB (what zstd -19 writes): a frame that asks
    // for more is refused rather than allowed to take the memory.
    ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, 23);
  }

  Step Decode(std::span<const char> in, std::span<char> out) override {
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const std::size_t result = ZSTD_decompressStream(context_.get(), &output, &input);
    // Status stays kMore unless the call failed or finished a frame; taken and made are how far
    // zstd moved each buffer, e.g. 4096 bytes offered with 1000 read gives taken 1000.
    Step step{input.pos, output.pos, Status::kMore};
    if (ZSTD_isError(result)) {
      error_ = ZSTD_getErrorName(result);
      step.status = Status::kError;
    } else if (result == 0) {
      step.status = Status::kEnd;
    }
    return step;
  }

  // A session-only reset keeps the parameters, so the window cap set in the constructor still
  // holds for the next frame.
  void Reset() override { ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only); }
  std::string_view error() const override { return error_; }

private:
  struct Free {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
  };
  std::unique_ptr<ZSTD_DCtx, Free> context_;
  std::string error_;
};
#endif

#if KORVEL_HAVE_BROTLI
class BrotliDecoder final : public StreamDecoder {
public:
  // Reset builds a fresh decoder instance and the unique_ptr destroys the old one, so construction
  // and each later stream share one path.
  BrotliDecoder() { Reset(); }

  Step Decode(std::span<const char> in, std::span<char> out) override {
    std::size_t available_in = in.size(), available_out = out.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data());
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state_.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Brotli counts down what is left, so taken is the difference: 100 bytes in with 30 left gives
    // taken 70.
    Step step{in.size() - available_in, out.size() - available_out, Status::kMore};
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      error_ = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_.get()));
      step.status = Status::kError;
    } else if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      step.status = Status::kEnd;
    }
    return step;
  }

  void Reset() override {
    state_.reset(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state_) throw std::bad_alloc();
  }
  std::string_view error() const override { return error_; }

private:
  struct Free {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
  };
  std::unique_ptr<BrotliDecoderState, Free> state_;
  std::string error_;
};
#endif

}  // namespace

// A coding whose library this build lacks falls to default and gives null, so callers must check
// the result.
std::unique_ptr<StreamDecoder> MakeDecoder(Coding coding) {
  switch (coding) {
    case Coding::kGzip:
    case Coding::kDeflate: return MakeInflater(coding);
#if KORVEL_HAVE_ZSTD
    case Coding::kZstd: return std::make_unique<ZstdDecoder>();
#endif
#if KORVEL_HAVE_BROTLI
    case Coding::kBrotli: return std::make_unique<BrotliDecoder>();
#endif
    default: return nullptr;
  }
}

std::string_view NameOf(Coding coding) {
  switch (coding) {
    case Coding::kGzip: return "gzip";
    case Coding::kDeflate: return "deflate";
    case Coding::kZstd: return "zstd";
    case Coding::kBrotli: return "br";
  }
  return "?";
}

}  // namespace korvel::archive
