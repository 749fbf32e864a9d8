#include "base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base64_alphabet.h"
#include "base64_avx2.h"
#include "base64_clean.h"
#include "pending_events.h"
#include "string_buffer.h"

namespace korvel {
namespace base64 {
namespace {

using detail::kAlphabet;
using detail::kDecodeTable;
using detail::kNotInAlphabet;

char Character(unsigned value) { return kAlphabet[value & 63]; }

void EncodeGroup(const std::uint8_t* in, char* out) {
  const unsigned b1 = in[0], b2 = in[1], b3 = in[2];
  out[0] = Character(b1 >> 2);
  out[1] = Character(((b1 & 3) << 4) | (b2 >> 4));
  out[2] = Character(((b2 & 15) << 2) | (b3 >> 6));
  out[3] = Character(b3);
}

// Decodes the cleaned text group by group, as it arrives in pieces.  Vector
// blocks take the long runs of alphabet characters; everything else (a group
// that a character outside the alphabet ends, the last group that runs past
// the end) goes through DecodeGroup with the slots carried over as the rules
// say.  Groups stay aligned to every fourth byte of the whole cleaned text.
class GroupDecoder {
public:
  explicit GroupDecoder(char* out) : out_(reinterpret_cast<std::uint8_t*>(out)) {}

  // Decodes the leading 32-byte blocks of `text` that hold only alphabet
  // characters; returns how many bytes that took.  Such text needs no
  // cleaning, so this may run on the text before it is cleaned.
  std::size_t FeedAlphabetBlocks(std::string_view text) {
    if (!detail::HasAvx2() || partial_size_ > 0) return 0;
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t done = 0;
    while (true) {
      const std::size_t slice = std::min(text.size() - done, kSliceBytes) & ~std::size_t{31};
      const std::size_t decoded = DecodeBlocks(in + done, slice);
      done += decoded;
      if (decoded > 0) ProcessPendingEvents();
      if (decoded < kSliceBytes) return done;
    }
  }

  // Decodes every whole group of the next piece of cleaned text and keeps an
  // incomplete last group for the next piece.
  void Feed(std::string_view piece) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(piece.data());
    std::size_t size = piece.size();
    if (partial_size_ > 0) {  // complete the group that the last piece began
      while (partial_size_ < 4 && size > 0) {
        partial_[partial_size_++] = *in++;
        --size;
      }
      if (partial_size_ < 4) return;
      DecodeGroup(partial_.data());
      partial_size_ = 0;
    }
    while (size >= 4) {
      const std::size_t slice = std::min(size, kSliceBytes) & ~std::size_t{3};
      std::size_t done = 0;
      while (done < slice) {
        done += DecodeBlocks(in + done, (slice - done) & ~std::size_t{31});
        if (done < slice) {
          DecodeGroup(in + done);
          done += 4;
        }
      }
      in += slice;
      size -= slice;
      ProcessPendingEvents();
    }
    std::copy(in, in + size, partial_.begin());
    partial_size_ = size;
  }

  // Decodes the incomplete last group, if any: positions past the end of the
  // text read as zero, which the alphabet lookup takes as value 0.
  void Finish() {
    if (partial_size_ == 0) return;
    std::fill(partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_), partial_.end(), 0);
    DecodeGroup(partial_.data());
    partial_size_ = 0;
    ProcessPendingEvents();
  }

  [[nodiscard]] std::size_t written() const { return written_; }
  // Where the latest group stopped: 1 to 4 at a character outside the
  // alphabet, 5 when all four were found, 0 before any group.
  [[nodiscard]] unsigned stop() const { return stop_; }

private:
  // How many bytes of text are decoded between two calls of
  // ProcessPendingEvents: 1024 groups, often enough for a live window and
  // rare enough to cost nothing next to the decoding.
  static constexpr std::size_t kSliceBytes = 4096;

  // Whole 32-byte blocks of alphabet characters, by the vector kernel.
  std::size_t DecodeBlocks(const std::uint8_t* in, std::size_t size) {
    if (size == 0 || !detail::HasAvx2()) return 0;
    const std::size_t done = detail::DecodeBlocksAvx2(in, size, out_ + written_);
    if (done > 0) {
      written_ += done / 4 * 3;
      stop_ = 5;
      // The run's last group was all alphabet: its three bytes give back its
      // four values (the input may already be overwritten when decoding in place).
      const unsigned b1 = out_[written_ - 3], b2 = out_[written_ - 2], b3 = out_[written_ - 1];
      slot_ = {b1 >> 2, ((b1 & 3) << 4) | (b2 >> 4), ((b2 & 15) << 2) | (b3 >> 6), b3 & 63};
    }
    return done;
  }

  void DecodeGroup(const std::uint8_t* group) {
    unsigned c = 1;
    for (; c <= 4; ++c) {
      const unsigned code = group[c - 1];
      const std::uint8_t value = kDecodeTable[code];
      slot_[c - 1] = value == kNotInAlphabet ? code : value;
      if (value == kNotInAlphabet) break;
    }
    stop_ = c;
    out_[written_ + 0] = static_cast<std::uint8_t>((slot_[0] << 2) | (slot_[1] >> 4));
    out_[written_ + 1] = static_cast<std::uint8_t>((slot_[1] << 4) | (slot_[2] >> 2));
    out_[written_ + 2] = static_cast<std::uint8_t>((slot_[2] << 6) | slot_[3]);
    written_ += 3;
  }

  std::uint8_t* out_;
  std::size_t written_ = 0;
  std::array<unsigned, 4> slot_{0, 0, 0, 0};
  unsigned stop_ = 0;
  std::array<std::uint8_t, 4> partial_{};
  std::size_t partial_size_ = 0;
};

}  // namespace

std::string Encode(std::string_view data, std::string_view prefix) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t size = data.size();
  std::string out;
  // Room for one more group than needed: the vector kernel stores whole blocks.
  korvel::detail::ResizeForOverwrite(out, prefix.size() + (size + 2) / 3 * 4 + 32);
  std::copy(prefix.begin(), prefix.end(), out.begin());
  char* const start = out.data() + prefix.size();

  std::size_t done = detail::HasAvx2() ? detail::EncodeBlocksAvx2(in, size, start) : 0;
  char* o = start + done / 3 * 4;
  for (; size - done >= 3; done += 3, o += 4) EncodeGroup(in + done, o);

  if (const std::size_t rest = size - done; rest > 0) {
    const std::array<std::uint8_t, 3> padded{in[done], rest == 2 ? in[done + 1] : std::uint8_t{0}, 0};
    EncodeGroup(padded.data(), o);
    o[3] = detail::kPad;
    if (rest == 1) o[2] = detail::kPad;
    o += 4;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

namespace {

// The room that decoding `size` bytes of text may write into: three bytes a
// group, and 32 more for the vector kernel's whole-block stores.
std::size_t DecodeRoom(std::size_t size) { return (size + 3) / 4 * 3 + 32; }

// Decodes `text` into `out`, which has DecodeRoom(text.size()) bytes, and
// returns how many of them make the result.  `out` may be text.data()
// itself: the result is written behind the text still to be read, since
// groups only shrink (four characters to three bytes), every block is read
// before its result is stored, and text that needs cleaning is copied out
// piece by piece before it is decoded.
std::size_t DecodeTo(std::string_view text, char* out) {
  GroupDecoder decoder(out);

  // Canonical Base64 needs no cleaning: decode it where it lies, and clean
  // only from the first block that holds anything else.
  std::string_view rest = text.substr(decoder.FeedAlphabetBlocks(text));
  detail::StreamCleaner cleaner;
  std::string cleaned;
  constexpr std::size_t kPieceSize = 64 * 1024;  // stays in the cache between cleaning and decoding
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, kPieceSize);
    rest.remove_prefix(piece.size());
    cleaned.clear();
    cleaner.Clean(piece, cleaned);
    decoder.Feed(cleaned);
  }
  cleaned.clear();
  cleaner.Finish(cleaned);
  decoder.Feed(cleaned);
  decoder.Finish();

  std::size_t kept = decoder.written();
  if (decoder.stop() < 5) kept -= std::min<std::size_t>(5 - decoder.stop(), kept);
  return kept;
}

}  // namespace

std::string Decode(std::string_view text) {
  std::string result;
  korvel::detail::ResizeForOverwrite(result, DecodeRoom(text.size()));
  result.resize(DecodeTo(text, result.data()));
  return result;
}

std::string DecodeInPlace(std::string&& text) {
  std::string buffer = std::move(text);
  const std::size_t size = buffer.size();
  // Past 128 bytes the result and its vector stores fit in the text's own
  // length; short texts get a little room added.
  korvel::detail::ResizeForOverwrite(buffer, std::max(size, DecodeRoom(size)));
  buffer.resize(DecodeTo(std::string_view(buffer.data(), size), buffer.data()));
  return buffer;
}

}  // namespace base64

std::unique_ptr<BASE64类> BASE64类::Copy() const { return std::make_unique<BASE64类>(*this); }

Text BASE64类::Encode(const ByteString& data) const { return Text(base64::Encode(data.view())); }

Text BASE64类::Encode(const ByteString& data, std::string_view prefix) const {
  return Text(base64::Encode(data.view(), prefix));
}

ByteString BASE64类::Decode(const Text& text) const { return ByteString(base64::Decode(text.view())); }

ByteString BASE64类::Decode(Text&& text) const { return ByteString(base64::DecodeInPlace(std::move(text).release())); }

}  // namespace korvel
