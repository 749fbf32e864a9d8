// SPDX-License-Identifier: MIT
// The fast decoder, in place where a Text lies and over a link's prefix, must
// give exactly what the step-by-step reference gives, on canonical Base64 and
// on every kind of damage that links show in practice.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../support/base64_reference.h"
#include "../support/hex.h"
#include "../support/in_place_decoders.h"
#include "base64.h"

namespace korvel {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Text that is mostly alphabet characters, with the things the decoder must
// clean or stop at sprinkled in at a given rate.
class DamagedBase64 {
public:
  explicit DamagedBase64(unsigned seed) : random_(seed) {}

  std::string Make(std::size_t length, double damage_rate) {
    std::string text;
    while (text.size() < length) {
      if (Chance(damage_rate)) {
        AppendDamage(text);
      } else {
        text.push_back(kAlphabet[random_() % kAlphabet.size()]);
      }
    }
    if (damage_rate > 0 && Chance(0.1)) text.push_back(static_cast<char>(0x80 + random_() % 0x80));  // lone lead byte at the end
    return text;
  }

private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  void AppendDamage(std::string& text) {
    static const char* const kPieces[] = {" ", "\xA1\xA1", "\r", "\n", "\r\n", "\t", "=", "==",
                                          "\r \n", "\r\r\n\n", "\xB0 ", "\xB0\r", "\xA1"};
    const std::size_t pick = random_() % (std::size(kPieces) + 2);
    if (pick == std::size(kPieces)) {
      text.push_back(static_cast<char>(0x80 + random_() % 0x80));  // any high byte
    } else if (pick == std::size(kPieces) + 1) {
      text.push_back('\0');  // reads as value 0, like a position past the end
    } else {
      text += kPieces[pick];
    }
  }

  std::mt19937 random_;
};

TEST(Base64EquivalenceTest, FastDecoderEqualsReferenceOnGeneratedText) {
  DamagedBase64 generator(20261212);
  std::mt19937 sizes(1);
  const double kRates[] = {0.0, 0.001, 0.02, 0.2, 0.7};
  int checked = 0;
  for (const double rate : kRates) {
    for (int i = 0; i < 600; ++i) {
      const std::size_t length = i % 10 == 0 ? 1000 + sizes() % 9000 : sizes() % 200;
      const std::string text = generator.Make(length, rate);
      const std::string over_a_prefix = testing::DecodeInPlaceOverAPrefix(text);
      const std::string reference = base64::DecodeReference(text);
      const std::string in_place = testing::DecodeInPlace(text);
      if (over_a_prefix != reference || in_place != reference) {
        ADD_FAILURE() << "rate " << rate << ", text " << testing::ToHex(text) << "\nover a prefix "
                      << testing::ToHex(over_a_prefix) << "\nin place      " << testing::ToHex(in_place)
                      << "\nreference     " << testing::ToHex(reference);
        return;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3000);
}

// The fast decoder cleans long text in pieces of 64 KiB.  A CR LF pair, a
// two-byte character or a CR with blanks before its LF may straddle the
// border between two pieces; a leading space makes the pieces start at 0.
TEST(Base64EquivalenceTest, FastDecoderEqualsReferenceAcrossPieceBorders) {
  const std::size_t kBorder = 64 * 1024;
  const std::pair<std::string, std::string> kStraddles[] = {
      {"\r", "\n"}, {"\r", " \n"}, {"\r ", "\n"}, {"\r\xA1", "\xA1\n"}, {"\xB0", "A"},
      {"\xA1", "\xA1"}, {"\r", "\r\n"}, {"\r", "X"}, {"\r", ""}};
  DamagedBase64 generator(5);
  // A leading space sends the first piece down the general path, a leading
  // CR LF down the one for ASCII text without blanks.
  for (const std::string opener : {" ", "\r\n"}) {
  for (const auto& [before, after] : kStraddles) {
    for (const std::size_t extra : {0u, 1u, 2u, 3u}) {
      std::string text = opener + generator.Make(kBorder, 0.0);
      text.resize(kBorder - before.size() + extra);
      text += before + after + generator.Make(3000, 0.0);
      SCOPED_TRACE(testing::ToHex(opener + before + "|" + after) + " shifted by " + std::to_string(extra));
      const std::string reference = base64::DecodeReference(text);
      EXPECT_TRUE(testing::DecodeInPlaceOverAPrefix(text) == reference);
      EXPECT_TRUE(testing::DecodeInPlace(text) == reference);
    }
  }
  }
}

// The vector copy that drops CR LF pairs hands over to the character-by-
// character rules at blanks and high bytes; what it leaves must still pair.
TEST(Base64EquivalenceTest, FastDecoderEqualsReferenceWhereTheVectorCopyStops) {
  const std::string kBreaks[] = {"\r \n", "\r\xA1\xA1\n", "\r\n", "\r\r\n\n", "\r\xB0\n", " \r\n", "\r"};
  DamagedBase64 generator(9);
  for (const std::string& line_break : kBreaks) {
    for (std::size_t offset = 0; offset < 70; ++offset) {
      for (const std::size_t tail : {5u, 100u}) {  // a short tail ends the copy block by block
      const std::string text = generator.Make(offset, 0.0) + line_break + generator.Make(tail, 0.0);
      SCOPED_TRACE(testing::ToHex(line_break) + " at " + std::to_string(offset) + ", tail " + std::to_string(tail));
      const std::string reference = base64::DecodeReference(text);
      ASSERT_EQ(testing::ToHex(testing::DecodeInPlaceOverAPrefix(text)), testing::ToHex(reference));
      ASSERT_EQ(testing::ToHex(testing::DecodeInPlace(text)), testing::ToHex(reference));
      }
    }
  }
}

// Lines of a multiple of four characters are decoded where they lie, their
// CR LF stepped over between groups; other lengths put a CR LF inside a group.
TEST(Base64EquivalenceTest, FastDecoderEqualsReferenceOnWrappedCanonicalText) {
  std::mt19937 random(3);
  for (const std::size_t line : {1u, 2u, 3u, 4u, 5u, 32u, 60u, 61u, 62u, 63u, 64u, 76u, 4096u, 4097u}) {
    std::string data(5000, '\0');
    for (char& byte : data) byte = static_cast<char>(random());
    const std::string encoded = base64::Encode(data);
    std::string wrapped;
    for (std::size_t i = 0; i < encoded.size(); i += line) wrapped += encoded.substr(i, line) + "\r\n";
    SCOPED_TRACE(line);
    EXPECT_EQ(testing::DecodeInPlaceOverAPrefix(wrapped), data);
    EXPECT_EQ(testing::DecodeInPlace(wrapped), data);
    EXPECT_EQ(base64::DecodeReference(wrapped), data);
  }
}

}  // namespace
}  // namespace korvel
