// SPDX-License-Identifier: MIT
#include "link.h"

#include <gtest/gtest.h>

#include "codec_object.h"

#include <random>
#include <string>

namespace korvel {
namespace {

using namespace std::string_literals;

// An input and what it becomes: its plain address, then its FlashGet, QQ Whirlwind and Thunder
// links.
struct SchemeRow {
  std::string input;
  std::string plain;
  const char* flashget;
  const char* qqdl;
  const char* thunder;
};

// The three link forms of the address abc, checked against each other by the first rows of
// kSchemeRows.
constexpr const char* kAbcFlashGet = "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=";
constexpr const char* kAbcQqdl = "qqdl://YWJj";
constexpr const char* kAbcThunder = "thunder://QUFhYmNaWg==";

// A row whose input is already a link is read back to its address before re-encoding, so all link
// forms of one address give the same row.
const SchemeRow kSchemeRows[] = {
    {"abc", "abc", kAbcFlashGet, kAbcQqdl, kAbcThunder},
    // Any link form of an address converts like the address itself.
    {kAbcThunder, "abc", kAbcFlashGet, kAbcQqdl, kAbcThunder},
    {kAbcFlashGet, "abc", kAbcFlashGet, kAbcQqdl, kAbcThunder},
    {kAbcQqdl, "abc", kAbcFlashGet, kAbcQqdl, kAbcThunder},
    // A prefix alone holds the empty address.
    {"thunder://", "", "flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=", "qqdl://", "thunder://QUFaWg=="},
    {"flashget://", "", "flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=", "qqdl://", "thunder://QUFaWg=="},
    {"qqdl://", "", "flashget://W0ZMQVNIR0VUXVtGTEFTSEdFVF0=", "qqdl://", "thunder://QUFaWg=="},
    // Bytes go through unchanged: D6 D0 is one Chinese character in GBK.
    {"\xD6\xD0", "\xD6\xD0", "flashget://W0ZMQVNIR0VUXdbQW0ZMQVNIR0VUXQ==", "qqdl://1tA=", "thunder://QUHW0Fpa"},
    {" ", " ", "flashget://W0ZMQVNIR0VUXSBbRkxBU0hHRVRd", "qqdl://IA==", "thunder://QUEgWlo="},
};

// Each row is normalised and converted to all three schemes, with 1 as the third argument
// throughout.
TEST(ConvertLinkTest, EachSchemeFromEveryForm) {
  for (const SchemeRow& row : kSchemeRows) {
    SCOPED_TRACE(row.input);
    const Text input(row.input);
    EXPECT_EQ(NormaliseLink(input).view(), row.plain);
    EXPECT_EQ(ConvertLink(input, kFlashGet, 1).view(), row.flashget);
    EXPECT_EQ(ConvertLink(input, kQqWhirlwind, 1).view(), row.qqdl);
    EXPECT_EQ(ConvertLink(input, kThunder, 1).view(), row.thunder);
  }
}

// For these scheme values a link is read back to its address and a plain address is returned as it
// is.
TEST(ConvertLinkTest, OtherSchemesGiveThePlainAddress) {
  for (const int scheme : {0, 4, -1, 1000}) {
    SCOPED_TRACE(scheme);
    EXPECT_EQ(ConvertLink(Text(kAbcQqdl), static_cast<LinkScheme>(scheme), 1), Text("abc"));
    EXPECT_EQ(ConvertLink(Text("plain"), static_cast<LinkScheme>(scheme), 1), Text("plain"));
  }
}

// The third argument's value has no effect on the output for these values.
TEST(ConvertLinkTest, ThirdArgumentChangesNothing) {
  for (const int extra : {0, 1, 2, -7}) {
    EXPECT_EQ(ConvertLink(Text("abc"), kThunder, extra).view(), kAbcThunder);
  }
}

// A codec that counts what conversion asks of it.
class CountingCodec : public BASE64类 {
public:
  // Each override counts a call, then hands it to BASE64类 unchanged, so results match the plain
  // codec.
  Text Encode(ByteString data, std::string_view prefix) const override {
    ++encodes;
    return BASE64类::Encode(std::move(data), prefix);
  }
  ByteString Decode(Text text) const override {
    ++decodes;
    return BASE64类::Decode(std::move(text));
  }
  // mutable because Encode and Decode are const.
  mutable int encodes = 0;
  mutable int decodes = 0;
};

// Conversion goes through the program's codec object: its Decode reads a
// link, and a link is written by its Encode (with the prefix before it).
TEST(ConvertLinkTest, GoesThroughTheCodecObject) {
  CountingCodec codec;
  CodecObject = &codec;
  // Thunder to QQ Whirlwind takes one Decode to read the link and one Encode to write the new one.
  EXPECT_EQ(ConvertLink(Text(kAbcThunder), kQqWhirlwind, 1).view(), kAbcQqdl);
  EXPECT_EQ(codec.decodes, 1);
  EXPECT_EQ(codec.encodes, 1);
  EXPECT_EQ(ConvertLink(Text("abc"), kFlashGet, 1).view(), kAbcFlashGet);
  EXPECT_EQ(codec.decodes, 1);  // a plain address needs no decoding
  EXPECT_EQ(codec.encodes, 2);
  // Scheme 0 decodes the link and returns the plain address without encoding.
  EXPECT_EQ(ConvertLink(Text(kAbcQqdl), static_cast<LinkScheme>(0), 1).view(), "abc");
  EXPECT_EQ(codec.decodes, 2);
  EXPECT_EQ(codec.encodes, 2);  // the plain address is not encoded
  CodecObject = nullptr;
  // With no codec object the result is the same, and the counting codec sees no call.
  EXPECT_EQ(ConvertLink(Text(kAbcQqdl), kThunder, 1).view(), kAbcThunder);  // without one, alike
  EXPECT_EQ(codec.decodes, 2);
}

// ConvertLink reads this const Text and returns a new one.
TEST(ConvertLinkTest, LeavesItsInputAlone) {
  const Text input(kAbcThunder);
  (void)ConvertLink(input, kFlashGet, 1);
  EXPECT_EQ(input.view(), kAbcThunder);
}

// An input and the plain address NormaliseLink must give for it, with the reason the case exists.
struct PlainRow {
  const char* why;
  std::string input;
  std::string plain;
};

// The thunder rows show two bytes dropped at each end of the decoded text: 5 bytes keep their
// third and 4 keep none; the flashget row shows a decoded text of 20 bytes or fewer leaving
// nothing. Unrecognised prefixes come back unchanged.
const PlainRow kPlainRows[] = {
    {"wrapper bytes are cut by count, never compared", "thunder://YWJjZGVm", "cd"},
    {"a decoded thunder text of 5 bytes keeps its third", "thunder://QUF4Wlo=", "x"},
    {"a decoded thunder text of 4 bytes keeps nothing", "thunder://QUFaWg==", ""},
    {"a decoded flashget text of 20 bytes or fewer keeps nothing", "flashget://YWJj", ""},
    {"decoded bytes end at their zero byte", "qqdl://YQBi", "a"},
    {"no padding gives zero bytes, which are cut", "qqdl://YQ", "a"},
    {"a thunder link without padding", "thunder://QUFhYmNaWg", "abc"},
    {"blanks inside the payload are removed", "qqdl://YW Jj", "abc"},
    {"prefixes are case-sensitive", "Thunder://QUFhYmNaWg==", "Thunder://QUFhYmNaWg=="},
    {"a blank before the prefix prevents recognition", " thunder://QUFhYmNaWg==", " thunder://QUFhYmNaWg=="},
    {"shorter than the prefix", "thunder:/", "thunder:/"},
    {"only one level is unwrapped", "qqdl://dGh1bmRlcjovL1FVRmhZbU5hV2c9PQ==", "thunder://QUFhYmNaWg=="},
    {"a plain address", "http://example.org/a b.zip", "http://example.org/a b.zip"},
    {"empty", "", ""},
};

// Each row goes through NormaliseLink alone, checked by its why.
TEST(NormaliseLinkTest, PlainAddresses) {
  for (const PlainRow& row : kPlainRows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(NormaliseLink(Text(row.input)).view(), row.plain);
  }
}

// A capitalised prefix is not recognised, so the whole text is wrapped; a qqdl link holding a
// thunder link unwraps one level only, and that thunder text is then wrapped whole.
TEST(ConvertLinkTest, NestedAndCapitalisedLinksAreWrappedWhole) {
  EXPECT_EQ(ConvertLink(Text("Thunder://QUFhYmNaWg=="), kQqWhirlwind).view(),
            "qqdl://VGh1bmRlcjovL1FVRmhZbU5hV2c9PQ==");
  EXPECT_EQ(ConvertLink(Text("qqdl://dGh1bmRlcjovL1FVRmhZbU5hV2c9PQ=="), kThunder).view(),
            "thunder://QUF0aHVuZGVyOi8vUVVGaFltTmFXZz09Wlo=");
}

// Converting and reading back gives the address that the input stood for,
// for any bytes an address may hold.
TEST(ConvertLinkTest, RoundTripProperty) {
  // A fixed seed makes every run draw the same 2000 inputs.
  std::mt19937 random(11);
  const std::string prefixes[] = {"", "thunder://", "flashget://", "qqdl://", "http://"};
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = prefixes[random() % std::size(prefixes)];
    const std::size_t length = random() % 64;
    // Bytes run from 1 to 255 and never include zero, at which a Text ends.
    for (std::size_t j = 0; j < length; ++j) bytes.push_back(static_cast<char>(1 + random() % 255));
    const Text input(bytes);
    SCOPED_TRACE(bytes);
    for (const LinkScheme scheme : {kFlashGet, kQqWhirlwind, kThunder}) {
      const Text converted = ConvertLink(input, scheme);
      // Whatever scheme the input is converted to, reading it back gives the address the input
      // stood for.
      ASSERT_EQ(NormaliseLink(converted), NormaliseLink(input));
      // Text(input) is a temporary, so this call takes the form that may reuse its argument's
      // storage; it must equal the result from the const form.
      ASSERT_EQ(ConvertLink(Text(input), scheme), converted);  // the form that reuses its input
      // The same check for NormaliseLink given a temporary.
      ASSERT_EQ(NormaliseLink(Text(converted)), NormaliseLink(input));
    }
  }
}

}  // namespace
}  // namespace korvel
