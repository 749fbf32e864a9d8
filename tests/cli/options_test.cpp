#include "options.h"

#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

TEST(OptionsTest, DefaultsAndSpellings) {
  const ParseResult none = ParseOptions({});
  ASSERT_TRUE(none.options);
  EXPECT_EQ(none.options->form, Form::kAll);
  EXPECT_EQ(none.options->charset, Charset::kAuto);
  EXPECT_TRUE(none.options->addresses.empty());

  for (const std::vector<std::string>& spelling :
       {std::vector<std::string>{"-t", "plain", "-c", "utf-8"}, {"-tplain", "-cutf-8"}, {"--to=plain", "--charset=utf8"},
        {"--to", "plain", "--charset", "utf-8"}}) {
    const ParseResult parsed = ParseOptions(spelling);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->form, Form::kPlain);
    EXPECT_EQ(parsed.options->charset, Charset::kUtf8);
  }
}

TEST(OptionsTest, AddressesKeepTheirOrderAndDashDashEndsOptions) {
  const ParseResult parsed = ParseOptions({"a", "-t", "qqdl", "b", "--", "--help", "-", "c"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->addresses, (std::vector<std::string>{"a", "b", "--help", "-", "c"}));
  EXPECT_FALSE(parsed.options->help);
  EXPECT_EQ(parsed.options->form, Form::kQqdl);
}

}  // namespace
}  // namespace korvel::cli
