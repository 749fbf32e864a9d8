// SPDX-License-Identifier: MIT
#include "base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "../support/base64_reference.h"
#include "../support/hex.h"
#include "../support/in_place_decoders.h"
#include "base64_kernels.h"
#include "pending_events.h"

namespace korvel {
namespace {

using testing::Hex;
using testing::ToHex;

// Gives the input as spaced hex byte pairs, which Hex turns into bytes, and the exact Base64
// expected for them.
struct EncodeRow {
  const char* bytes_hex;
  const char* base64;
};

// RFC 4648 section 10 test vectors and a few bytes at the alphabet's ends.
const EncodeRow kEncodeRows[] = {
    {"", ""},
    {"61 62 63", "YWJj"},
    {"61", "YQ=="},
    {"61 62", "YWI="},
    {"61 62 63 64", "YWJjZA=="},
    {"FB FF", "+/8="},
    {"00", "AA=="},
    {"66 6F 6F 62 61 72", "Zm9vYmFy"},
    {"66 6F 6F 62 61", "Zm9vYmE="},
    {"FF FF FF", "////"},
    {"00 00 00", "AAAA"},
};

// Checks encoding against the standard vectors in the rows above.
TEST(Base64EncodeTest, StandardBase64) {
  // Builds one codec and reuses it for every row.
  const BASE64类 codec;
  for (const EncodeRow& row : kEncodeRows) {
    // Names the row by its hex bytes, so a failure shows which input went wrong.
    SCOPED_TRACE(row.bytes_hex);
    // Compares the Text's view with the expected Base64 as exact characters, padding included.
    EXPECT_EQ(codec.Encode(ByteString(Hex(row.bytes_hex))).view(), row.base64);
  }
}

// Long inputs go through the vector kernel: compare it with the group-by-group
// encoding of the same bytes, at every length around the block sizes.
TEST(Base64EncodeTest, LongInputsEncodeLikeShortOnes) {
  // Uses a fixed seed, so each run draws the same 300 bytes.
  std::mt19937 random(7);
  std::string data(300, '\0');
  for (char& byte : data) byte = static_cast<char>(random());
  // Covers every length from 0 to 300, which passes each block size of the vector kernel with
  // every remainder.
  for (std::size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string encoded = base64::Encode(std::string_view(data).substr(0, length));
    // Checks the size rule of four characters per started group of three bytes. For example,
    // length 4 gives (4 + 2) / 3 * 4 = 8.
    ASSERT_EQ(encoded.size(), (length + 2) / 3 * 4);
    std::string piecewise;
    // Encodes each three-byte group on its own. Only the last group can be short, so padding
    // appears only at the end of the joined string, as in a single encoding.
    for (std::size_t i = 0; i < length; i += 3)
      piecewise += base64::Encode(std::string_view(data).substr(i, std::min<std::size_t>(3, length - i)));
    // Expects the long path and the group-by-group result to agree character for character.
    EXPECT_EQ(encoded, piecewise);
  }
}

// Gives a text to decode and the bytes, as hex, that every decoder must produce for it.
struct DecodeRow {
  const char* name;
  std::string text;
  const char* bytes_hex;
};

// Sets out lenient rules that all four decoders share. A missing position reads as 0 and the group
// is not trimmed, so "YQ" gives 61 00 00, while "YQ==" gives 61. Only the last group's padding
// removes bytes; "=" alone removes more than there is and gives nothing.
const DecodeRow kDecodeRows[] = {
    // Full groups and canonical padding.
    {"a full group", "YWJj", "61 62 63"},
    {"'==' ends the group at position 3", "YQ==", "61"},
    {"'=' ends the group at position 4", "YWI=", "61 62"},
    {"only the last group is trimmed", "YWJjZA==", "61 62 63 64"},
    {"upper and lower case differ", "ywjj", "CB 08 E3"},
    // Positions past the end read as value 0.
    {"no padding", "YQ", "61 00 00"},
    {"no padding in a second group", "YWJjZA", "61 62 63 64 00 00"},
    {"one character", "Y", "60 00 00"},
    // Blanks and line breaks.
    {"spaces are removed", "  Y W J j  ", "61 62 63"},
    {"full-width spaces are removed", "YW\xA1\xA1Jj", "61 62 63"},
    {"a space after a high byte belongs to its character", "YW\xB0 Jj", "61 6C 00 26 30 00"},
    {"a lone high byte at the end is dropped", "YWJj\xB0", "61 62 63"},
    {"CR LF is removed", "YW\r\nJj", "61 62 63"},
    {"CR space LF is a pair once the space is gone", "YW\r \nJj", "61 62 63"},
    {"a pair made by a deletion stays", "YW\r\r\n\nJj", "61 63 40 26 30 00"},
    {"a lone LF stays and ends its group", "YW\nJj", "61 62 80 8C 00 00"},
    // Characters outside the alphabet end their group; slots carry over.
    {"a tab ends its group", "YW\tJj", "61 62 40 8C 00 00"},
    {"padding inside the text", "YQ==YWJj", "61 0F 40 61 62 63"},
    {"slots keep the previous group's values", "YWJjY=AAYWJj", "61 62 63 63 D2 63 61 62 63"},
    {"a last group ending at its first character", "YWJj=", "61 62"},
    {"more to remove than there is", "=", ""},
    // No group at all.
    {"empty", "", ""},
    {"only spaces", "    ", ""},
    {"only CR LF", "\r\n\r\n", ""},
};

// Takes a decoder function as the parameter, so one body runs against all four decoders.
class Base64DecodeTest : public ::testing::TestWithParam<std::string (*)(std::string_view)> {};

// Runs every decode row against the decoder under test.
TEST_P(Base64DecodeTest, LenientRules) {
  for (const DecodeRow& row : kDecodeRows) {
    // Names the row, so a failure shows which rule broke.
    SCOPED_TRACE(row.name);
    // Compares in hex, so a failure shows the differing bytes readably.
    EXPECT_EQ(ToHex(GetParam()(row.text)), ToHex(Hex(row.bytes_hex)));
  }
}

// Checks that every byte value survives a round trip through Encode and the decoder under test.
TEST_P(Base64DecodeTest, RoundTripsEveryByteValueAtEveryPhase) {
  // Holds every byte value, 0 to 255, once each.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  // Rotates the data by 0, 1 and 2 bytes, so every byte value falls at each of the three positions
  // in a group. Each data string is 512 bytes long, so its last group has two bytes and ends in
  // one '='.
  for (std::size_t start = 0; start < 3; ++start) {
    const std::string data = all.substr(start) + all + all.substr(0, start);
    // Expects the decoder to return the data exactly, which requires the final '=' to trim the
    // last group to two bytes.
    EXPECT_EQ(GetParam()(base64::Encode(data)), data);
  }
}

// The codec object's Decode, on the Texts that the rows are (none holds a
// zero byte).
std::string CodecDecode(std::string_view text) { return std::string(BASE64类().Decode(Text(text)).view()); }

// Labels each instantiation by its index. The order must match the Values list in the
// instantiation that follows.
std::string DecoderName(const ::testing::TestParamInfo<Base64DecodeTest::ParamType>& info) {
  // Gives the four labels in the same order as the decoders are listed.
  static const char* const kNames[] = {"Codec", "InPlace", "InPlaceOverAPrefix", "Reference"};
  // Picks the label by the parameter's index.
  return kNames[info.index];
}

// Runs the suite with four decoders: the codec object, the in-place decoder, the in-place decoder
// over a prefix, and the reference.
INSTANTIATE_TEST_SUITE_P(AllDecoders, Base64DecodeTest,
                         ::testing::Values(&CodecDecode, &testing::DecodeInPlace, &testing::DecodeInPlaceOverAPrefix,
                                           &base64::DecodeReference),
                         &DecoderName);

// Checks the codec's Text interface for decoding, copying and prefixed encoding.
TEST(Base64CodecTest, TextInterfaceCutsNothingButReturnsBytes) {
  const BASE64类 codec;
  // Keeps the zero byte that "YQBi" decodes to, giving a length of 3.
  EXPECT_EQ(codec.Decode(Text("YQBi")).view(), std::string_view("a\0b", 3));
  // Shows that a copy of the codec encodes just as the original does.
  EXPECT_EQ(codec.Copy()->Encode(ByteString("abc")), Text("YWJj"));
  // Writes the prefix before the Base64.
  EXPECT_EQ(codec.Encode(ByteString("abc"), "qqdl://"), Text("qqdl://YWJj"));
  // Gives just the prefix when there are no bytes.
  EXPECT_EQ(codec.Encode(ByteString(), "qqdl://"), Text("qqdl://"));
  // Uses 1000 bytes, enough to take the long path in both directions.
  const std::string long_data(1000, '\xFB');
  // Checks the prefixed encoding of the long data against base64::Encode.
  EXPECT_EQ(codec.Encode(ByteString(long_data), "x").view(), "x" + base64::Encode(long_data));
  // Checks that decoding the long data's Base64 returns the data exactly.
  EXPECT_EQ(codec.Decode(Text(base64::Encode(long_data))).view(), long_data);
}

// The switch that forces the portable inner loops does so: the test run
// that sets it (KORVEL_PORTABLE=1) really tests them.
TEST(CodecKernelsTest, PortableSwitchIsHonoured) {
  // Reads the KORVEL_PORTABLE switch from the environment.
  const char* portable = std::getenv("KORVEL_PORTABLE");
  // Treats the switch as set unless it is unset, empty or "0".
  if (portable != nullptr && std::string(portable) != "" && std::string(portable) != "0") {
    // Expects the vector kernels to be off whenever the switch is set.
    EXPECT_FALSE(base64::detail::VectorKernelsInUse());
  } else {
#if defined(__x86_64__)
    // Expects the kernels, when the switch is not set on x86-64, to be in use exactly when the CPU
    // reports AVX2.
    EXPECT_EQ(base64::detail::VectorKernelsInUse(), __builtin_cpu_supports("avx2") != 0);
#else
    // Expects the kernels never to be in use on other targets.
    EXPECT_FALSE(base64::detail::VectorKernelsInUse());
#endif
  }
}

// Is a global counter, because the handler is a plain function with no state of its own.
int event_calls = 0;
// Increments the counter once for each handler call.
void CountEventCall() { ++event_calls; }

// Checks that a long decode calls the pending-events handler.
TEST(Base64CodecTest, LongDecodeLetsTheHostHandleEvents) {
  // Resets the counter before the run.
  event_calls = 0;
  // Saves the previous handler so that it can be restored afterwards.
  const PendingEventsHandler previous = SetPendingEventsHandler(&CountEventCall);
  // Encodes 300000 bytes into 400000 characters of Base64.
  const std::string text = base64::Encode(std::string(3 * 100000, 'x'));
  // Checks that the decode returns all 300000 bytes.
  EXPECT_EQ(BASE64类().Decode(Text(text)).length(), 3 * 100000);
  // Restores the previous handler before the count is checked.
  SetPendingEventsHandler(previous);
  // Requires at least 50 calls during the 400000-character decode.
  EXPECT_GE(event_calls, 50);
  // Resets the counter for the second decode.
  event_calls = 0;
  (void)BASE64类().Decode(Text(text));
  // Expects no calls here, because the handler was restored before this decode ran and the counter
  // is no longer installed.
  EXPECT_EQ(event_calls, 0);
}

// Checks that a long encode calls the pending-events handler.
TEST(Base64CodecTest, LongEncodeLetsTheHostHandleEvents) {
  // Resets the counter before the run.
  event_calls = 0;
  // Saves the previous handler before installing the counter.
  const PendingEventsHandler previous = SetPendingEventsHandler(&CountEventCall);
  // Uses 300000 bytes of data.
  const std::string data(3 * 100000, 'x');
  // Splits the data at 150000, a multiple of 3, so the first half ends on a whole group with no
  // padding and the two encodings join to the whole.
  EXPECT_EQ(base64::Encode(data), base64::Encode(data.substr(0, 150000)) + base64::Encode(data.substr(150000)));
  // Requires at least 8 calls across the three encodings.
  EXPECT_GE(event_calls, 8);
  // Resets the counter for the short encode.
  event_calls = 0;
  (void)base64::Encode(data.substr(0, 3000));
  // Restores the previous handler.
  SetPendingEventsHandler(previous);
  // Expects a count of zero from the short encode.
  EXPECT_EQ(event_calls, 0);
}

}  // namespace
}  // namespace korvel
