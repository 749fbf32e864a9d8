// SPDX-License-Identifier: MIT
#include "options.h"

#include <string_view>

namespace korvel::cli {
namespace {

std::optional<Form> ParseForm(std::string_view name) {
  if (name == "flashget") return Form::kFlashGet;
  if (name == "qqdl") return Form::kQqdl;
  if (name == "thunder") return Form::kThunder;
  if (name == "plain") return Form::kPlain;
  if (name == "all") return Form::kAll;
  return std::nullopt;
}

std::optional<Charset> ParseCharset(std::string_view name) {
  if (name == "gbk") return Charset::kGbk;
  if (name == "utf-8" || name == "utf8") return Charset::kUtf8;
  if (name == "auto") return Charset::kAuto;
  return std::nullopt;
}

// An option that takes a value: "-t X", "-tX", "--to X" or "--to=X".
struct ValuedOption {
  std::string_view short_name;
  std::string_view long_name;
};
constexpr ValuedOption kTo{"-t", "--to"};
constexpr ValuedOption kCharset{"-c", "--charset"};

// If arguments[i] is `option`, takes its value (advancing i past a separate
// value) and returns true.  `error` is set when the value is missing.
bool TakeValue(const ValuedOption& option, const std::vector<std::string>& arguments, std::size_t& i,
               std::string& value, std::string& error) {
  const std::string_view argument = arguments[i];
  std::string_view name = argument;
  std::optional<std::string_view> attached;
  if (argument.starts_with("--")) {
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
    }
    if (name != option.long_name) return false;
  } else {
    if (!argument.starts_with(option.short_name)) return false;
    if (argument.size() > option.short_name.size()) attached = argument.substr(option.short_name.size());
  }
  if (attached) {
    value = *attached;
  } else if (i + 1 < arguments.size()) {
    value = arguments[++i];
  } else {
    error = "option '" + std::string(argument) + "' needs a value";
  }
  return true;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
      options.addresses.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    if (argument == "--tolerant" || argument == "--scan" || argument == "--json") {
      (argument == "--tolerant" ? options.tolerant : argument == "--scan" ? options.scan : options.json) = true;
      continue;
    }
    std::string value, error;
    if (TakeValue(kTo, arguments, i, value, error)) {
      if (!error.empty()) return {std::nullopt, error};
      const auto form = ParseForm(value);
      if (!form) return {std::nullopt, "unknown form '" + value + "' (use flashget, qqdl, thunder, plain or all)"};
      options.form = *form;
      options.form_given = true;
      continue;
    }
    if (TakeValue(kCharset, arguments, i, value, error)) {
      if (!error.empty()) return {std::nullopt, error};
      const auto charset = ParseCharset(value);
      if (!charset) return {std::nullopt, "unknown charset '" + value + "' (use gbk, utf-8 or auto)"};
      options.charset = *charset;
      continue;
    }
    return {std::nullopt, "unknown option '" + argument + "' (an address that starts with '-' goes after '--')"};
  }
  return {options, {}};
}

const char* UsageText() {
  return R"(Usage: korvel-cli [-t|--to FORM] [-c|--charset CHARSET] [--tolerant] [--json] [--] [ADDRESS ...]
       korvel-cli --scan [-t|--to FORM] [-c|--charset CHARSET] [--json] [--] [FILE ...]

Converts download addresses between their plain form and the FlashGet
(flashget://), QQ Whirlwind (qqdl://) and Thunder (thunder://) link forms.
An address already in one of the link forms is first decoded back to the
plain address.  With no ADDRESS, each line of standard input is one address
(its LF or CR LF is removed; empty lines are skipped).

  -t, --to FORM        flashget, qqdl, thunder, plain or all (default all).
                       One FORM prints one line per address, in input order.
                       'all' prints three lines per address: its flashget://,
                       qqdl:// and thunder:// links, in that order.
  -c, --charset CHARSET
                       how the characters of an address become the bytes
                       inside a link:
                       gbk    UTF-8 text is written as GBK (GB18030 for the
                              characters GBK lacks); decoded addresses are
                              read back as GBK;
                       utf-8  bytes pass through unchanged both ways;
                       auto   writes like gbk; a decoded address is shown in
                              the reading, UTF-8 or GBK, that a person would
                              pick (man korvel-cli) (default).
                       A plain address is printed as typed.
                       Bytes that do not convert pass through unchanged, with
                       a warning on standard error.
      --tolerant       reads each address as links are found on web pages
                       and in posts: blanks, quotes and < > around it,
                       the scheme in any case, HTML character references,
                       percent escapes, a FlashGet '&' referrer tail, a
                       trailing '/', blanks inside, the URL-safe alphabet,
                       missing padding, missing markers, links inside
                       links and a link inside other text are repaired,
                       with one warning per address that names its repairs.
      --scan           finds every flashget://, qqdl:// and thunder:// link
                       in the text or HTML of each FILE (or of standard
                       input; '-' names it too), in any case and wherever it
                       stands, reads it tolerantly and prints it in the form
                       of -t (default plain here).  A scan that finds no
                       link prints a note on standard error; a FILE that
                       cannot be read is named, and the others are scanned.
      --json           prints one JSON object per line for each address or
                       link found: "input" as given or found, its plain
                       "address" (as UTF-8; with "address_base64" holding
                       the exact bytes when some of them had to be shown
                       as U+FFFD), its "flashget", "qqdl" and "thunder"
                       links, and the "repairs" made; --scan adds "file",
                       "line" and the byte "offset" of the link.
  --                   ends the options: what follows are addresses
  -h, --help           shows this text
      --version        shows the version

Exit status: 0 on success, 1 on an input or output error (a FILE that cannot
be read included) or when memory runs out, 2 on a usage error.
)";
}

}  // namespace korvel::cli
