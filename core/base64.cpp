// SPDX-License-Identifier: MIT
#include "base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base64_alphabet.h"
#include "base64_clean.h"
#include "base64_kernels.h"
#include "pending_events.h"
#include "string_buffer.h"

namespace korvel {
namespace base64 {
namespace {

using detail::kAlphabet;
using detail::kDecodeTable;
using detail::kNotInAlphabet;

// How many bytes of text are decoded between two calls of
// ProcessPendingEvents: 1024 groups, often enough for a live window and
// rare enough to cost nothing next to the decoding.
constexpr std::size_t kEventSliceBytes = 4096;
// The same for encoding, which goes faster: 48 KiB of data, 64 KiB of text.
constexpr std::size_t kEncodeSliceBytes = 3 * 16 * 1024;

// Text that needs cleaning is cleaned this much at a time, so that it is
// still in the cache when it is decoded.
constexpr std::size_t kPieceSize = 64 * 1024;

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Tops up a group that an earlier piece began, from the front of `piece`;
// true once it holds all N bytes.
template <std::size_t N, typename Byte>
bool TopUp(std::array<Byte, N>& group, std::size_t& size, std::string_view& piece) {
  const std::size_t taken = std::min(N - size, piece.size());
  std::copy_n(piece.begin(), taken, group.begin() + static_cast<std::ptrdiff_t>(size));
  size += taken;
  piece.remove_prefix(taken);
  return size == N;
}

// Decodes cleaned text group by group, as it arrives in pieces.  Whole groups
// of alphabet characters go through the codec's inner loops; everything else
// (a group that a character outside the alphabet ends, the last group that
// runs past the end) goes through DecodeGroup with the slots carried over as
// the rules say.  Groups stay aligned to every fourth byte of the whole
// cleaned text.  Nothing here allocates.
class GroupDecoder {
public:
  explicit GroupDecoder(char* out) : out_(reinterpret_cast<std::uint8_t*>(out)) {}

  [[nodiscard]] bool at_group_start() const { return partial_size_ == 0; }

  // At a group start: decodes the leading groups of `text` that hold only
  // alphabet characters and returns the characters they took.  Such text is
  // the same cleaned or not, so this may read text that has not been cleaned:
  // then `uncleaned` steps over the CR LF pairs between groups, which
  // cleaning would delete.
  std::size_t FeedAlphabetGroups(std::string_view text, bool uncleaned) {
    std::size_t done = 0;
    std::size_t written = 0;
    while (done < text.size()) {  // a slice at a time, letting events in between
      const std::size_t slice = std::min(text.size() - done, kEventSliceBytes);
      const detail::DecodeProgress step =
          detail::DecodeAlphabetGroups(Bytes(text) + done, slice, out_ + written_ + written, uncleaned);
      done += step.read;
      written += step.written;
      Progress(step.read);
      // It stopped at a group it cannot take, unless the slice's end cut one.
      if (step.read == 0 || slice - step.read >= 4) break;
    }
    if (written > 0) {
      written_ += written;
      stop_ = 5;
      // The last group was all alphabet: its three bytes give back its four
      // values (the text may already be overwritten when decoding in place).
      const unsigned b1 = out_[written_ - 3], b2 = out_[written_ - 2], b3 = out_[written_ - 1];
      slot_ = {b1 >> 2, ((b1 & 3) << 4) | (b2 >> 4), ((b2 & 15) << 2) | (b3 >> 6), b3 & 63};
    }
    return done;
  }

  // Decodes every whole group of the next piece of cleaned text and keeps an
  // incomplete last group for the next piece.
  void Feed(std::string_view piece) {
    if (partial_size_ > 0) {  // complete the group that the last piece began
      if (!TopUp(partial_, partial_size_, piece)) return;
      DecodeGroup(partial_.data());
      partial_size_ = 0;
    }
    while (piece.size() >= 4) {
      piece.remove_prefix(FeedAlphabetGroups(piece, false));
      if (piece.size() < 4) break;
      DecodeGroup(Bytes(piece));
      piece.remove_prefix(4);
    }
    std::copy(piece.begin(), piece.end(), partial_.begin());
    partial_size_ = piece.size();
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

  // The bytes that make the result: all that were written, less the bytes
  // that the last group's stop takes off (5 - stop, when it stopped early).
  [[nodiscard]] std::size_t kept() const {
    if (stop_ >= 5) return written_;
    return written_ - std::min<std::size_t>(5 - stop_, written_);
  }

private:
  void Progress(std::size_t characters) {
    since_events_ += characters;
    if (since_events_ >= kEventSliceBytes) {
      since_events_ = 0;
      ProcessPendingEvents();
    }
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
    Progress(4);
  }

  std::uint8_t* out_;
  std::size_t written_ = 0;
  std::array<unsigned, 4> slot_{0, 0, 0, 0};
  unsigned stop_ = 0;  // where the latest group stopped: 1 to 4 early, 5 whole, 0 before any
  std::array<std::uint8_t, 4> partial_{};
  std::size_t partial_size_ = 0;
  std::size_t since_events_ = 0;
};

// The longest rest of a text, after its groups of alphabet characters, that
// is decoded as it is when cleaning would not change it.
constexpr std::size_t kShortRest = 8;

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Room for the cleaned pieces of `size` bytes of text, so that cleaning
// never reallocates; reserved only once some text needs cleaning.
void ReserveCleaningRoom(std::string& cleaned, std::size_t size) {
  cleaned.reserve(std::min(size, kPieceSize) + 64);
}

// Decodes `text` into `out`, which lies at or before text.data() in the same
// buffer, and returns the result's size.  The result is written behind the
// text still to be read, since groups only shrink (four characters to three
// bytes), each block is read before its result is stored, and text that needs
// cleaning is copied out piece by piece before it is decoded.  Nothing is
// written past the text but the last group's three bytes, which pass the end
// of a text of under 9 bytes (kInPlaceRoom).  Text that needs no cleaning
// needs no memory.
std::size_t DecodeTo(std::string_view text, char* out) {
  std::string cleaned;
  GroupDecoder decoder(out);
  detail::StreamCleaner cleaner;
  while (!text.empty()) {
    if (decoder.at_group_start() && cleaner.idle()) {
      // Canonical Base64 needs no cleaning: decode it where it lies, and step
      // over the CR LF pairs of wrapped lines that end at a group's end.
      const std::size_t taken = decoder.FeedAlphabetGroups(text, true);
      text.remove_prefix(taken);
      if (taken > 0) continue;
    }
    // A short rest that cleaning leaves as it is (printable ASCII, as the
    // padded last group of a link) is decoded where it lies: no room is made
    // for cleaning it.
    if (text.size() <= kShortRest && cleaner.idle() && IsPrintableAscii(text)) {
      decoder.Feed(text);
      break;
    }
    // Anything else is cleaned a piece at a time.
    ReserveCleaningRoom(cleaned, text.size());
    const std::string_view piece = text.substr(0, kPieceSize);
    text.remove_prefix(piece.size());
    cleaned.clear();
    cleaner.Clean(piece, cleaned);
    decoder.Feed(cleaned);
  }
  cleaned.clear();
  cleaner.Finish(cleaned);
  decoder.Feed(cleaned);
  decoder.Finish();
  return decoder.kept();
}

}  // namespace

void Encoder::Append(std::string_view data, std::string& out) {
  if (pending_size_ > 0) {  // complete the group that the last piece began
    if (!TopUp(pending_, pending_size_, data)) return;
    WriteGroups(std::string_view(pending_.data(), 3), out);
    pending_size_ = 0;
  }
  // A long text is encoded a slice at a time, letting the host's events in
  // between, as the decoder does.
  const std::size_t whole = data.size() / 3 * 3;
  if (whole > kEncodeSliceBytes) korvel::detail::ReserveForLargeData(out, out.size() + whole / 3 * 4 + 32);
  for (std::size_t at = 0; at < whole; at += kEncodeSliceBytes) {
    WriteGroups(data.substr(at, std::min(kEncodeSliceBytes, whole - at)), out);
    if (whole > kEncodeSliceBytes) ProcessPendingEvents();
  }
  data.remove_prefix(whole);
  std::copy(data.begin(), data.end(), pending_.begin());
  pending_size_ = data.size();
}

void Encoder::Finish(std::string& out) {
  if (pending_size_ == 0) return;
  const auto* in = reinterpret_cast<const std::uint8_t*>(pending_.data());
  const unsigned b1 = in[0], b2 = pending_size_ == 2 ? in[1] : 0;
  const char last[4] = {kAlphabet[b1 >> 2], kAlphabet[((b1 & 3) << 4) | (b2 >> 4)],
                        pending_size_ == 2 ? kAlphabet[(b2 & 15) << 2] : detail::kPad, detail::kPad};
  out.append(last, 4);
  pending_size_ = 0;
}

void Encoder::WriteGroups(std::string_view groups, std::string& out) {
  if (groups.empty()) return;
  const std::size_t start = out.size();
  const std::size_t size = groups.size() / 3 * 4;
  // Room for a block more than needed: the inner loops store whole blocks.
  korvel::detail::Overwrite(out, start + size + 32, [&](char* data, std::size_t) noexcept {
    detail::EncodeGroups(Bytes(groups), groups.size(), data + start);
    return start + size;
  });
}

std::string Encode(std::string_view data, std::string_view prefix) {
  std::string out;
  korvel::detail::ReserveForLargeData(out, prefix.size() + (data.size() + 2) / 3 * 4 + 32);
  out.append(prefix);
  Encoder encoder;
  encoder.Append(data, out);
  encoder.Finish(out);
  return out;
}

std::size_t DecodeInPlace(char* buffer, std::size_t text_at, std::size_t size, std::size_t result_at) {
  return DecodeTo(std::string_view(buffer + text_at, size), buffer + result_at);
}

}  // namespace base64

std::unique_ptr<BASE64类> BASE64类::Copy() const { return std::make_unique<BASE64类>(*this); }

Text BASE64类::Encode(ByteString data, std::string_view prefix) const {
  return Text(base64::Encode(data.view(), prefix));
}

ByteString BASE64类::Decode(Text text) const {
  ByteString bytes;
  std::string& storage = bytes.bytes_ = std::move(text.bytes_);
  const std::size_t at = bytes.begin_ = text.begin_;
  const std::size_t size = storage.size() - at;
  // The result is written where the text begins, keeping the room in front.
  if (size < 9) storage.resize(at + size + base64::kInPlaceRoom);
  storage.resize(at + base64::DecodeInPlace(storage.data(), at, size, at));
  return bytes;
}

}  // namespace korvel
