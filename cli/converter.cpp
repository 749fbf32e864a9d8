#include "converter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "address_charset.h"
#include "line_reader.h"
#include "link.h"
#include "options.h"
#include "output.h"

namespace korvel::cli {
namespace {

constexpr std::string_view kProgram = "korvel-cli";
constexpr std::string_view kVersion = "0.1.0";

// Where an address came from, for messages: "argument 2" or "line 7".
struct Origin {
  const char* kind;
  std::size_t number;
};

class Converter {
public:
  Converter(const Options& options, Output& out, std::FILE* err) : options_(options), out_(out), err_(err) {}

  void Convert(std::string address, Origin origin) {
    if (address.find('\0') != std::string::npos) {
      Warn(origin, "holds a zero byte; the address ends there");
    }
    CharsetResult bytes = AddressToLinkBytes(std::move(address), options_.charset);
    if (bytes.passed_through > 0) {
      Warn(origin, std::to_string(bytes.passed_through) + " byte(s) are not valid UTF-8 and went into the link unchanged");
    }
    Text input(std::move(bytes.bytes));
    switch (options_.form) {
      case Form::kFlashGet: return WriteLine(ConvertLink(std::move(input), kFlashGet).view());
      case Form::kQqdl: return WriteLine(ConvertLink(std::move(input), kQqWhirlwind).view());
      case Form::kThunder: return WriteLine(ConvertLink(std::move(input), kThunder).view());
      case Form::kPlain: return WritePlain(NormaliseLink(std::move(input)), origin);
      case Form::kAll:
        WriteLine(ConvertLink(input, kFlashGet).view());
        WriteLine(ConvertLink(input, kQqWhirlwind).view());
        WriteLine(ConvertLink(std::move(input), kThunder).view());
        return;
    }
  }

  void Warn(Origin origin, const std::string& message) {
    std::fprintf(err_, "%s: warning: %s %zu: %s\n", kProgram.data(), origin.kind, origin.number, message.c_str());
  }

private:
  void WriteLine(std::string_view line) {
    out_.Write(line);
    out_.Write("\n");
  }

  void WritePlain(Text plain, Origin origin) {
    CharsetResult shown = PlainAddressForTerminal(std::move(plain).release(), options_.charset);
    if (shown.passed_through > 0) {
      Warn(origin, "decodes to " + std::to_string(shown.passed_through) +
                       " byte(s) that are no GBK character; they are printed unchanged");
    }
    if (shown.bytes.find('\n') != std::string::npos || shown.bytes.find('\r') != std::string::npos) {
      Warn(origin, "decodes to an address with a line break in it");
    }
    WriteLine(shown.bytes);
  }

  const Options& options_;
  Output& out_;
  std::FILE* err_;
};

int UsageError(std::FILE* err, const std::string& message) {
  std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n", kProgram.data(), message.c_str(),
               kProgram.data());
  return 2;
}

int IoError(std::FILE* err, const char* what) {
  std::fprintf(err, "%s: cannot %s: %s\n", kProgram.data(), what, std::strerror(errno));
  return 1;
}

}  // namespace

namespace {

// The converter's work; `origin` follows the address in hand, for the message
// when memory runs out.
int Run(const std::vector<std::string>& arguments, int in_fd, Output& out, std::FILE* err, Origin& origin) {
  const ParseResult parsed = ParseOptions(arguments);
  if (!parsed.options) return UsageError(err, parsed.error);
  const Options& options = *parsed.options;

  if (options.help || options.version) {
    out.Write(options.help ? UsageText() : std::string(kProgram) + " " + std::string(kVersion) + "\n");
    return out.Flush() ? 0 : IoError(err, "write the output");
  }

  Converter converter(options, out, err);
  if (!options.addresses.empty()) {
    for (std::size_t i = 0; i < options.addresses.size() && !out.failed(); ++i) {
      origin = {"argument", i + 1};
      converter.Convert(options.addresses[i], origin);
    }
    return out.Flush() ? 0 : IoError(err, "write the output");
  }

  LineReader reader(in_fd);
  std::string line;
  std::size_t number = 0;
  while (!out.failed()) {
    origin = {"line", number + 1};
    const LineReader::Status status = reader.Next(line);
    if (status == LineReader::Status::kEnd) break;
    if (status == LineReader::Status::kError) {
      const int read_errno = errno;
      out.Flush();
      errno = read_errno;
      return IoError(err, "read the standard input");
    }
    ++number;
    if (!line.empty()) converter.Convert(std::move(line), origin);
  }
  return out.Flush() ? 0 : IoError(err, "write the output");
}

}  // namespace

int RunConverter(const std::vector<std::string>& arguments, int in_fd, int out_fd, std::FILE* err) {
  Output out(out_fd);
  Origin origin{"argument", 0};
  try {
    return Run(arguments, in_fd, out, err, origin);
  } catch (const std::bad_alloc&) {
    // What was converted before stays converted: its results go out first.
    // The message needs no memory of its own (err is unbuffered or has its
    // buffer already).
    const bool written = out.Flush();
    if (origin.number == 0) {
      std::fprintf(err, "%s: out of memory\n", kProgram.data());
    } else {
      std::fprintf(err, "%s: out of memory at %s %zu; it and the addresses after it were not converted\n",
                   kProgram.data(), origin.kind, origin.number);
    }
    if (!written) IoError(err, "write the output");
    return 1;
  }
}

}  // namespace korvel::cli
