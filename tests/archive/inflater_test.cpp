// SPDX-License-Identifier: MIT
// The fast inflater (ISA-L's, where it is built) against the plain one
// (zlib's), the reference: on every stream, whole or fed a byte at a time,
// both give the same bytes, end at the same input byte, and fail alike.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/deflated.h"
#if KORVEL_HAVE_ZSTD
#include <zstd.h>
#endif

#include "compressed_input.h"
#include "stream_decoder.h"

namespace korvel::archive {
namespace {

using testing::Deflated;

struct Decoded {
  std::string out;
  std::size_t taken = 0;  // input bytes up to the stream's end, or all fed
  StreamDecoder::Status status = StreamDecoder::Status::kMore;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

// Feeds `in` in pieces of `piece` bytes into a room of `room` bytes.
Decoded Decode(StreamDecoder& decoder, const std::string& in, std::size_t piece, std::size_t room) {
  Decoded result;
  std::vector<char> out(room);
  std::size_t fed = 0;
  while (true) {
    const std::size_t end = std::min(in.size(), fed + piece);
    const StreamDecoder::Step step = decoder.Decode({in.data() + result.taken, end - result.taken}, {out.data(), out.size()});
    result.out.append(out.data(), step.made);
    result.taken += step.taken;
    if (step.status != StreamDecoder::Status::kMore) {
      result.status = step.status;
      return result;
    }
    if (step.made == 0 && (result.taken == end || step.taken == 0)) {
      // Nothing more from what was fed (or too little to go on with).
      if (end == in.size()) return result;  // all fed, no end: cut short
      fed = end;
    }
  }
}

std::string Text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  static const char* words[] = {"<a href=\"", "thunder://QUFh", "下载", " ", "\n", "<p>", "release notes "};
  std::string text;
  while (text.size() < size) text += words[random() % 7];
  return text.substr(0, size);
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

struct Row {
  const char* name;
  Coding coding;
  std::string in;
};

std::vector<Row> Rows() {
  const std::string page = Text(300'000, 1);
  const std::string gzip = Deflated(page, 31);
  std::string corrupt = gzip;
  for (std::size_t at = corrupt.size() / 2; at < corrupt.size() / 2 + 8; ++at) corrupt[at] = static_cast<char>(~corrupt[at]);
  std::string bad_check = gzip;
  bad_check[bad_check.size() - 6] ^= 1;  // the CRC
  return {
      {"a page", Coding::kGzip, gzip},
      {"an empty member", Coding::kGzip, Deflated("", 31)},
      {"bytes that do not compress", Coding::kGzip, Deflated(Noise(100'000, 2), 31, 1)},
      {"stored blocks", Coding::kGzip, Deflated(page, 31, 0)},
      {"a member and the next one's start", Coding::kGzip, gzip + Deflated("next", 31)},
      {"cut short", Coding::kGzip, gzip.substr(0, gzip.size() / 3)},
      {"corrupt in the middle", Coding::kGzip, corrupt},
      {"a checksum that does not match", Coding::kGzip, bad_check},
      {"no gzip header", Coding::kGzip, "plain text, no member"},
      {"zlib's wrapper", Coding::kDeflate, Deflated(page, 15)},
      {"raw deflate", Coding::kDeflate, Deflated(page, -15)},
  };
}

TEST(Inflaters, TheFastOneGivesWhatThePlainOneGives) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const auto fast = MakeDecoder(row.coding);
    const auto plain = MakeReferenceInflater(row.coding);
    if (!fast || !plain) GTEST_SKIP() << "this build has no inflater";
    for (const auto& [piece, room] : {std::pair<std::size_t, std::size_t>{1 << 30, 1 << 20}, {1, 7}, {4096, 65536}}) {
      SCOPED_TRACE(piece);
      fast->Reset();
      plain->Reset();
      const Decoded reference = Decode(*plain, row.in, piece, room);
      const Decoded decoded = Decode(*fast, row.in, piece, room);
      EXPECT_EQ(decoded.status, reference.status);
      if (reference.status != StreamDecoder::Status::kError) {
        EXPECT_EQ(decoded.out, reference.out);
        EXPECT_EQ(decoded.taken, reference.taken);
      }
    }
  }
  // The page decodes to itself.
  const auto fast = MakeDecoder(Coding::kGzip);
  EXPECT_EQ(Decode(*fast, Rows()[0].in, 1 << 30, 1 << 20).out, Text(300'000, 1));
}

// Input with many members, as web archives hold: split anywhere, damaged
// anywhere, it decodes to the same bytes, and damage is told once, by the
// offset of the member it hit.
class Collected final : public DecompressedSink {
public:
  void StreamStart(std::uint64_t offset, Compression) override { starts.push_back(offset); }
  void Bytes(std::string_view bytes) override { out.append(bytes); }
  void Damaged(const Damage& damage) override { damage_offsets.push_back(damage.offset); }
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> damage_offsets;
  std::string out;
};

TEST(CompressedInput, MembersInAnyPiecesAndDamageToldOnce) {
  std::vector<std::string> texts;
  std::string input;
  std::vector<std::uint64_t> offsets;
  for (unsigned i = 0; i < 20; ++i) {
    texts.push_back(Text(1000 + i * 777, i));
    offsets.push_back(input.size());
    input += Deflated(texts.back(), 31);
  }
  std::string whole;
  for (const std::string& text : texts) whole += text;
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}, input.size()}) {
    SCOPED_TRACE(piece);
    Collected sink;
    CompressedInput reader(sink);
    for (std::size_t at = 0; at < input.size(); at += piece) reader.Push(std::string_view(input).substr(at, piece));
    reader.Finish();
    EXPECT_EQ(sink.out, whole);
    EXPECT_EQ(sink.starts, offsets);
    EXPECT_TRUE(sink.damage_offsets.empty());
  }
  // Member 7 cut in half: the members after it still decode.
  const std::string cut = input.substr(0, offsets[7] + (offsets[8] - offsets[7]) / 2) + input.substr(offsets[8]);
  Collected sink;
  CompressedInput reader(sink);
  reader.Push(cut);
  reader.Finish();
  EXPECT_EQ(sink.damage_offsets, std::vector<std::uint64_t>{offsets[7]});
  EXPECT_TRUE(sink.out.starts_with(whole.substr(0, whole.find(texts[7]))));
  EXPECT_TRUE(sink.out.ends_with(whole.substr(whole.find(texts[8]))));
  // The input ends inside a member.
  Collected ended;
  CompressedInput cut_reader(ended);
  cut_reader.Push(std::string_view(input).substr(0, offsets[19] + 10));
  cut_reader.Finish();
  EXPECT_EQ(ended.damage_offsets, std::vector<std::uint64_t>{offsets[19]});
}

// Damage everywhere costs time in proportion to its size: every gzip magic
// number begins a member that fails at once, and each is read again from
// the bytes in hand, not from a copy of the rest of them.
TEST(CompressedInput, DamageEverywhereIsReadAgainWithoutCopies) {
  std::string damaged;
  for (int i = 0; i < (2 << 20) / 4; ++i) damaged += std::string("\x1f\x8b\x08\xe0", 4);
  const std::string tail = Deflated("qqdl://YWJj", 31);
  for (const std::size_t piece : {std::size_t{1} << 16, damaged.size() + tail.size()}) {
    SCOPED_TRACE(piece);
    Collected sink;
    CompressedInput reader(sink);
    const std::string input = damaged + tail;
    for (std::size_t at = 0; at < input.size(); at += piece) reader.Push(std::string_view(input).substr(at, piece));
    reader.Finish();
    EXPECT_EQ(sink.damage_offsets, std::vector<std::uint64_t>{0});
    EXPECT_EQ(sink.out, "qqdl://YWJj");
    EXPECT_LE(reader.copied(), 2 * input.size());
  }
}

#if KORVEL_HAVE_ZSTD
// zstd input that starts with a skippable frame is zstd, its skippable
// frames passed over wherever they are.
TEST(CompressedInput, SkippableFramesAnywhere) {
  const auto frame = [](const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
  };
  const auto skippable = [](unsigned nibble, const std::string& data) {
    std::string out(8, '\0');
    const std::uint32_t magic = 0x184D2A50u | nibble;
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
      out[i] = static_cast<char>(magic >> (8 * i));
      out[4 + i] = static_cast<char>(size >> (8 * i));
    }
    return out + data;
  };
  const std::string input =
      skippable(0xd, "dictionary bytes qqdl://bm90") + frame("one ") + skippable(0, "") + frame("two");
  for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, input.size()}) {
    SCOPED_TRACE(piece);
    Collected sink;
    CompressedInput reader(sink);
    for (std::size_t at = 0; at < input.size(); at += piece) reader.Push(std::string_view(input).substr(at, piece));
    reader.Finish();
    EXPECT_EQ(reader.compression(), Compression::kZstd);
    EXPECT_EQ(sink.out, "one two");
    EXPECT_TRUE(sink.damage_offsets.empty());
  }
}
#endif

}  // namespace
}  // namespace korvel::archive
