// SPDX-License-Identifier: MIT
// The converter's command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address_text.h"
#include "result_writer.h"

namespace korvel::cli {

// The program's name, as its messages begin.
inline constexpr std::string_view kProgram = "korvel-cli";

using korvel::Charset;
using korvel::Form;

struct Options {
  Form form = Form::kAll;
  bool form_given = false;  // -t was given (scan mode's default form is plain)
  Charset charset = Charset::kAuto;
  std::vector<std::string> addresses;  // none: read standard input; in scan mode, files
  bool help = false;
  bool version = false;
  bool tolerant = false;  // read links as found (tolerant_link.h)
  bool scan = false;      // find links in text or HTML files
  bool json = false;      // JSON Lines instead of plain lines
  std::size_t jobs = 0;   // --scan: files scanned at once (0 until parsed: the number of cores)
  bool progress = false;  // --scan: files, bytes, MB/s and links on standard error
  bool ansi = false;      // --ansi, Windows only: files and pipes in the console's code page, not UTF-8
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // set when options is empty: names the fault
};

[[nodiscard]] ParseResult ParseOptions(const std::vector<std::string>& arguments);

[[nodiscard]] const char* UsageText();

}  // namespace korvel::cli
