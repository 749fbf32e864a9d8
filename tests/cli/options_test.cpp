// SPDX-License-Identifier: MIT
#include "options.h"

#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

// With no arguments the parse succeeds and gives the defaults: form all, charset auto and no
// addresses.
TEST(OptionsTest, DefaultsAndSpellings) {
  const ParseResult none = ParseOptions({});
  ASSERT_TRUE(none.options);
  EXPECT_EQ(none.options->form, Form::kAll);
  EXPECT_EQ(none.options->charset, Charset::kAuto);
  EXPECT_TRUE(none.options->addresses.empty());

  // Seven spellings of the same two choices must each give plain and UTF-8. They cover a value as
  // its own argument or attached to -t and -c, --name=value and --name value, any letter case,
  // utf8 without its dash, and the prefixes --ch and --c, which must resolve to --charset.
  for (const std::vector<std::string>& spelling :
       {std::vector<std::string>{"-t", "plain", "-c", "utf-8"}, {"-tplain", "-cutf-8"}, {"--to=plain", "--charset=utf8"},
        {"--to", "plain", "--charset", "utf-8"}, {"-t", "PLAIN", "-c", "UTF-8"}, {"--to=Plain", "--ch", "UTF8"},
        {"--to", "plain", "--c=utf-8"}}) {
    const ParseResult parsed = ParseOptions(spelling);
    // ASSERT rather than EXPECT, because options is dereferenced on the next lines; a failed parse
    // prints its error instead.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->form, Form::kPlain);
    EXPECT_EQ(parsed.options->charset, Charset::kUtf8);
  }
}

// Names in any case, and the other names people write for a charset.
TEST(OptionsTest, NamesOfFormsAndCharsets) {
  const struct {
    const char* typed;
    Form form;
  } kForms[] = {{"Thunder", Form::kThunder}, {"QQDL", Form::kQqdl}, {"FlashGet", Form::kFlashGet}, {"All", Form::kAll}};
  for (const auto& row : kForms) {
    const ParseResult parsed = ParseOptions({"-t", row.typed});
    ASSERT_TRUE(parsed.options) << row.typed << ": " << parsed.error;
    EXPECT_EQ(parsed.options->form, row.form) << row.typed;
  }
  // gb18030, in either case, maps to Charset::kGbk just as GBK does.
  const struct {
    const char* typed;
    Charset charset;
  } kCharsets[] = {{"GBK", Charset::kGbk}, {"gb18030", Charset::kGbk}, {"GB18030", Charset::kGbk},
                   {"utf8", Charset::kUtf8}, {"Utf-8", Charset::kUtf8}, {"AUTO", Charset::kAuto}};
  for (const auto& row : kCharsets) {
    const ParseResult parsed = ParseOptions({"-c", row.typed});
    ASSERT_TRUE(parsed.options) << row.typed << ": " << parsed.error;
    EXPECT_EQ(parsed.options->charset, row.charset) << row.typed;
  }
}

// As GNU tools take them: unique prefixes of long options, short options
// grouped, and getopt's messages for the faults.
TEST(OptionsTest, PrefixesGroupsAndFaults) {
  // --tol, --sc and --js are unique prefixes. --to is also a prefix of --tolerant, but as an exact
  // name it must win, unlike the ambiguous --t below.
  const ParseResult prefixes = ParseOptions({"--tol", "--sc", "--js", "--to", "qqdl", "a"});
  ASSERT_TRUE(prefixes.options) << prefixes.error;
  EXPECT_TRUE(prefixes.options->tolerant && prefixes.options->scan && prefixes.options->json);
  EXPECT_EQ(prefixes.options->form, Form::kQqdl);

  // In a group, -h is a flag and -t takes the rest of the argument, qqdl, as its value.
  const ParseResult grouped = ParseOptions({"-htqqdl"});
  ASSERT_TRUE(grouped.options) << grouped.error;
  EXPECT_TRUE(grouped.options->help);
  EXPECT_EQ(grouped.options->form, Form::kQqdl);

  // The fault rows show that a prefix is reported by the long name it resolves to (--ch as
  // --charset). They also show that a valid -h ahead of x in a group does not save the parse.
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } kFaults[] = {
      {{"--t", "plain"}, "option '--t' is ambiguous; possibilities: '--to' '--tolerant'"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"--scan", "-hx"}, "invalid option -- 'x'"},
      {{"a", "--to"}, "option '--to' requires an argument"},
      {{"--ch"}, "option '--charset' requires an argument"},
      {{"-t"}, "option requires an argument -- 't'"},
      {{"--scan=yes"}, "option '--scan' doesn't allow an argument"},
  };
  for (const auto& row : kFaults) {
    for (int twice = 0; twice < 2; ++twice) {  // no state is left from one parse to the next
      const ParseResult parsed = ParseOptions(row.arguments);
      EXPECT_FALSE(parsed.options) << row.error;
      // rfind(error, 0) == 0 checks only that the message begins with the expected text, so the
      // parser may add more after it.
      EXPECT_EQ(parsed.error.rfind(row.error, 0), 0u) << parsed.error;
    }
  }
}

// Addresses keep their order around options: a comes before -t and b after it. After --, both
// --help and a lone - are addresses, so help stays false.
TEST(OptionsTest, AddressesKeepTheirOrderAndDashDashEndsOptions) {
  const ParseResult parsed = ParseOptions({"a", "-t", "qqdl", "b", "--", "--help", "-", "c"});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->addresses, (std::vector<std::string>{"a", "b", "--help", "-", "c"}));
  EXPECT_FALSE(parsed.options->help);
  EXPECT_EQ(parsed.options->form, Form::kQqdl);
}

// form_given tells an explicit -t all apart from the default, since both give Form::kAll.
TEST(OptionsTest, ModesAndWhetherAFormWasChosen) {
  const ParseResult none = ParseOptions({"a"});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->tolerant || none.options->scan || none.options->json || none.options->form_given);

  const ParseResult all = ParseOptions({"--scan", "--json", "--tolerant", "-t", "all", "page.html"});
  ASSERT_TRUE(all.options);
  EXPECT_TRUE(all.options->scan && all.options->json && all.options->tolerant && all.options->form_given);
  EXPECT_EQ(all.options->addresses, std::vector<std::string>{"page.html"});

  // --scan after -- is an address, not the mode.
  const ParseResult after_dash_dash = ParseOptions({"--", "--scan"});
  ASSERT_TRUE(after_dash_dash.options);
  EXPECT_FALSE(after_dash_dash.options->scan);
}

}  // namespace
}  // namespace korvel::cli
