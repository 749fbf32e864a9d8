// The converter's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvel::cli {

enum class Form { kFlashGet, kQqdl, kThunder, kPlain, kAll };

enum class Charset {
  kGbk,   // terminal UTF-8 becomes GBK (GB18030 where GBK lacks a character)
  kUtf8,  // bytes pass through unchanged both ways
  kAuto,  // encodes like kGbk; shows decoded addresses as UTF-8 when they are
};

struct Options {
  Form form = Form::kAll;
  Charset charset = Charset::kAuto;
  std::vector<std::string> addresses;  // none: read standard input
  bool help = false;
  bool version = false;
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // set when options is empty: names the fault
};

[[nodiscard]] ParseResult ParseOptions(const std::vector<std::string>& arguments);

[[nodiscard]] const char* UsageText();

}  // namespace korvel::cli
