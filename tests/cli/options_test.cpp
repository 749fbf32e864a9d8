// SPDX-License-Identifier: MIT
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

TEST(OptionsTest, ModesAndWhetherAFormWasChosen) {
  const ParseResult none = ParseOptions({"a"});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->tolerant || none.options->scan || none.options->json || none.options->form_given);

  const ParseResult all = ParseOptions({"--scan", "--json", "--tolerant", "-t", "all", "page.html"});
  ASSERT_TRUE(all.options);
  EXPECT_TRUE(all.options->scan && all.options->json && all.options->tolerant && all.options->form_given);
  EXPECT_EQ(all.options->addresses, std::vector<std::string>{"page.html"});

  const ParseResult after_dash_dash = ParseOptions({"--", "--scan"});
  ASSERT_TRUE(after_dash_dash.options);
  EXPECT_FALSE(after_dash_dash.options->scan);
}

}  // namespace
}  // namespace korvel::cli
