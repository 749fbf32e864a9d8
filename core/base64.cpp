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

// How many groups the decoder works through between two calls of
// ProcessPendingEvents: often enough for a live window, rare enough to cost
// nothing next to the decoding itself.
constexpr std::size_t kGroupsBetweenEventChecks = 1024;

char Character(unsigned value) { return kAlphabet[value & 63]; }

void EncodeGroup(const std::uint8_t* in, char* out) {
  const unsigned b1 = in[0], b2 = in[1], b3 = in[2];
  out[0] = Character(b1 >> 2);
  out[1] = Character(((b1 & 3) << 4) | (b2 >> 4));
  out[2] = Character(((b2 & 15) << 2) | (b3 >> 6));
  out[3] = Character(b3);
}

// The decoding of the cleaned text, group by group.  Vector blocks take the
// long runs of alphabet characters; everything else, the group that a
// character outside the alphabet ends and the last group that runs past the
// end, goes through DecodeGroup with the slots carried over as the rules say.
class GroupDecoder {
public:
  GroupDecoder(std::string_view text, std::uint8_t* out)
      : in_(reinterpret_cast<const std::uint8_t*>(text.data())), size_(text.size()), out_(out) {}

  // Decodes the groups that start before `end` (a multiple of 4 or the size).
  void DecodeUpTo(std::size_t end) {
    while (position_ < end) {
      if (detail::HasAvx2()) {
        const std::size_t done = detail::DecodeBlocksAvx2(in_ + position_, (end - position_) & ~std::size_t{31},
                                                          out_ + written_);
        if (done > 0) {
          position_ += done;
          written_ += done / 4 * 3;
          stop_ = 5;
          slots_from_previous_group_ = true;
          continue;
        }
      }
      DecodeGroup();
    }
  }

  [[nodiscard]] std::size_t position() const { return position_; }
  [[nodiscard]] std::size_t written() const { return written_; }
  // Where the latest group stopped: 1 to 4 at a character outside the
  // alphabet, 5 when all four were found, 0 before any group.
  [[nodiscard]] unsigned stop() const { return stop_; }

private:
  void DecodeGroup() {
    if (slots_from_previous_group_) {
      // The vector blocks keep no slots; their last group was all alphabet.
      for (std::size_t c = 0; c < 4; ++c) slot_[c] = kDecodeTable[in_[position_ - 4 + c]];
      slots_from_previous_group_ = false;
    }
    unsigned c = 1;
    for (; c <= 4; ++c) {
      const std::size_t at = position_ + c - 1;
      const unsigned code = at < size_ ? in_[at] : 0;
      const std::uint8_t value = kDecodeTable[code];
      slot_[c - 1] = value == kNotInAlphabet ? code : value;
      if (value == kNotInAlphabet) break;
    }
    stop_ = c;
    out_[written_ + 0] = static_cast<std::uint8_t>((slot_[0] << 2) | (slot_[1] >> 4));
    out_[written_ + 1] = static_cast<std::uint8_t>((slot_[1] << 4) | (slot_[2] >> 2));
    out_[written_ + 2] = static_cast<std::uint8_t>((slot_[2] << 6) | slot_[3]);
    position_ += 4;
    written_ += 3;
  }

  const std::uint8_t* in_;
  std::size_t size_;
  std::uint8_t* out_;
  std::size_t position_ = 0;
  std::size_t written_ = 0;
  std::array<unsigned, 4> slot_{0, 0, 0, 0};
  unsigned stop_ = 0;
  bool slots_from_previous_group_ = false;
};

}  // namespace

std::string Encode(std::string_view data) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t size = data.size();
  std::string out;
  // Room for one more group than needed: the vector kernel stores whole blocks.
  korvel::detail::ResizeForOverwrite(out, (size + 2) / 3 * 4 + 32);

  std::size_t done = detail::HasAvx2() ? detail::EncodeBlocksAvx2(in, size, out.data()) : 0;
  char* o = out.data() + done / 3 * 4;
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

std::string Decode(std::string_view text) {
  std::string cleaned_storage;
  const std::string_view cleaned = detail::CleanForDecoding(text, cleaned_storage);

  std::string result;
  // 32 bytes of room past the last group for the vector kernel's stores.
  korvel::detail::ResizeForOverwrite(result, (cleaned.size() + 3) / 4 * 3 + 32);
  GroupDecoder decoder(cleaned, reinterpret_cast<std::uint8_t*>(result.data()));

  const std::size_t chunk = kGroupsBetweenEventChecks * 4;
  while (decoder.position() < cleaned.size()) {
    decoder.DecodeUpTo(std::min(cleaned.size(), decoder.position() + chunk));
    ProcessPendingEvents();
  }

  std::size_t kept = decoder.written();
  if (decoder.stop() < 5) kept -= std::min<std::size_t>(5 - decoder.stop(), kept);
  result.resize(kept);
  return result;
}

}  // namespace base64

std::unique_ptr<BASE64类> BASE64类::Copy() const { return std::make_unique<BASE64类>(*this); }

Text BASE64类::Encode(const ByteString& data) const { return Text(base64::Encode(data.view())); }

ByteString BASE64类::Decode(const Text& text) const { return ByteString(base64::Decode(text.view())); }

}  // namespace korvel
