// SPDX-License-Identifier: MIT
#include "converter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "charset.h"
#include "korvel_version.h"
#include "line_reader.h"
#include "link.h"
#include "messages.h"
#include "modes.h"
#include "options.h"
#include "output.h"
#include "reading.h"
#include "result_writer.h"
#include "system.h"
#include "warnings.h"

namespace korvel::cli {
namespace {

#if defined(_WIN32)
constexpr const char* kNotUtf8Hint = "--ansi reads lines in the console's code page";
#else
constexpr const char* kNotUtf8Hint = "-c says how they are shown";
#endif

// Reads and converts one address at a time into the output.  Its buffers
// are kept from one address to the next, so that a batch allocates nothing
// per address.
//
// An address is text (UTF-8, which links carry in the chosen charset) or,
// when it is no valid UTF-8, an address's bytes as a whole: a GBK name from
// an ANSI file is its own link bytes, and converting the pieces of it that
// happen to read as UTF-8 would change them.
class Converter {
public:
  Converter(const Options& options, Output& out, Warnings& warnings)
      : options_(options),
        reader_({options.charset, options.tolerant, false}),
        bytes_reader_({options.charset, options.tolerant, true}),
        writer_(options.form, options.charset, options.json, out,
                [this](const Note& note) { warnings_.Tell(place_, note); }),
        warnings_(warnings) {}

  // Converts the `size` bytes at `typed`, which may be changed in place
  // (JSON, which shows the input too, reads a copy).  `code_page` (--ansi's,
  // or 0 for UTF-8) is what the bytes are text in.
  void Convert(char* typed, std::size_t size, const Place& place, unsigned code_page = 0) {
    place_ = place;
    bool as_bytes = false;
    const std::string_view given(typed, size);
    if (code_page != 0 && !charset::IsAscii(given)) {
      if (system::TextFromCodePage(given, code_page, in_code_page_)) {
        typed = in_code_page_.data();
        size = in_code_page_.size();
      } else if (options_.charset != Charset::kUtf8) {
        as_bytes = true;
        if (warnings_.Shows(Notice::kNotUtf8)) {
          warnings_.Say(place_, "is no text in code page " + std::to_string(code_page) + ": " + kReadAsBytes +
                                    " (-c says how they are shown)");
        }
      }
    } else if (options_.charset != Charset::kUtf8 && !charset::IsValidUtf8(given.substr(0, given.find('\0')))) {
      // (-c utf-8 puts every address's bytes into its links as they are.)
      as_bytes = true;
      if (warnings_.Shows(Notice::kNotUtf8)) {
        warnings_.Say(place_, std::string("is not valid UTF-8: ") + kReadAsBytes + " (" + kNotUtf8Hint + ")");
      }
    }
    LinkReader& reader = as_bytes ? bytes_reader_ : reader_;
    const LinkReading& reading =
        options_.json ? reader.Read(std::string_view(typed, size)) : reader.Read(typed, size);
    for (const Note& note : reading.notes) {
      if (Told(note.notice)) warnings_.Tell(place_, note, reading.repairs);
    }
    writer_.Write(reading.input, reading);
  }

private:
  // JSON holds the repairs and the address for whoever reads it: only what
  // it cannot hold is said beside it.
  [[nodiscard]] bool Told(Notice notice) const {
    if (options_.json) return notice == Notice::kZeroByte || notice == Notice::kNotUtf8;
    return notice != Notice::kRepaired || options_.tolerant;
  }

  static constexpr const char* kReadAsBytes = "read whole as an address's bytes, which its links carry unchanged";

  const Options& options_;
  LinkReader reader_;
  LinkReader bytes_reader_;
  ResultWriter writer_;
  Warnings& warnings_;
  Place place_;
  std::string in_code_page_;  // a line of --ansi's code page, as UTF-8
};

// What someone at a terminal is told when korvel-cli waits for what they
// type: one line, within a console's 80 columns.
#if defined(_WIN32)
constexpr const char* kEndOfInput = "Ctrl-Z then Enter ends";
#else
constexpr const char* kEndOfInput = "Ctrl-D ends";
#endif

void Prompt(std::FILE* err, bool scan) {
  PrintMessage(err, scan ? "%s: paste the text or HTML to find links in; %s\n"
                         : "%s: type addresses or links, one per line; %s\n",
               kProgram.data(), kEndOfInput);
}

// A name given where an address goes, which names a file: someone may have
// meant the file's addresses.  The name is converted all the same (it may
// be an address), with a hint.
void HintAtFile(const std::string& argument, const Place& place, Warnings& warnings) {
  if (IsLink(argument) || system::RegularFileSize(argument) < 0) return;
  warnings.Say(place, "names a file; its name was converted as an address (the addresses in a file are read "
                      "with '" + std::string(kProgram) + " < FILE', the links in a page with --scan)");
}

constexpr unsigned kUtf8CodePage = 65001;

int UsageError(std::FILE* err, const std::string& message) {
  PrintMessage(err, "%s: %s\nTry '%s --help' for more information.\n", kProgram.data(), message.c_str(),
               kProgram.data());
  return 2;
}

// The converter's work; `origin` follows the address in hand, for the message
// when memory runs out.
int Run(const std::vector<std::string>& arguments, int in_fd, Output& out, std::FILE* err, Origin& origin) {
  const ParseResult parsed = ParseOptions(arguments);
  if (!parsed.options) return UsageError(err, parsed.error);
  const Options& options = *parsed.options;

  if (options.help || options.version) {
    out.Write(options.help ? UsageText() : std::string(kProgram) + " " KORVEL_VERSION "\n");
    return out.Flush() ? 0 : IoError(err, "write the output");
  }
  if (options.ansi) out.device().UseCodePage();
  // Someone at a console (a double-clicked korvel-cli.exe among them) is
  // told what to type; a file or a pipe is read without a word.
  if (options.addresses.empty() && system::IsTerminal(in_fd) && system::IsTerminal(err)) Prompt(err, options.scan);
  // Scanning files is a mode of its own (modes.h).
  if (options.scan) return RunScan(options, in_fd, out, err);

  Warnings warnings(err);
  Converter converter(options, out, warnings);
  int status = 0;
  if (!options.addresses.empty()) {
    std::string address;
    for (std::size_t i = 0; i < options.addresses.size() && !out.failed(); ++i) {
      origin = {"argument", i + 1};
      const Place place{origin.kind, origin.number};
      address = options.addresses[i];
      HintAtFile(address, place, warnings);
      converter.Convert(address.data(), address.size(), place);
    }
    status = out.Flush() ? 0 : IoError(err, "write the output");
  } else {
    // --ansi: lines of a file or a pipe are text in the code page, unless a
    // byte-order mark says UTF-8 (a console's are characters already).
    unsigned code_page = options.ansi && !system::IsTerminal(in_fd) ? system::AnsiCodePage() : 0;
    if (code_page == kUtf8CodePage) code_page = 0;
    status = ForEachLine(in_fd, out, err, origin, [&](const LineReader& line) {
      converter.Convert(line.data(), line.size(), Place{origin.kind, origin.number},
                        line.byte_order_mark() ? 0 : code_page);
    });
  }
  warnings.Finish();
  return status;
}

// Memory ran out (or a size passed what this machine can hold): what was
// converted before stays converted, and its results go out first.  The
// message needs no memory of its own (err is unbuffered or has its buffer
// already).
int OutOfMemory(Output& out, std::FILE* err, Origin origin) {
  const bool written = out.Flush();
  if (origin.number == 0) {
    PrintMessage(err, "%s: out of memory\n", kProgram.data());
  } else {
    PrintMessage(err, "%s: out of memory at %s %zu; it and the addresses after it were not converted\n",
                 kProgram.data(), origin.kind, origin.number);
  }
  if (!written) IoError(err, "write the output");
  return 1;
}

}  // namespace

int IoError(std::FILE* err, const char* what) {
  PrintMessage(err, "%s: cannot %s: %s\n", kProgram.data(), what, std::strerror(errno));
  return 1;
}

int RunConverter(const std::vector<std::string>& arguments, int in_fd, int out_fd, std::FILE* err) {
  Output out(out_fd);
  Origin origin{"argument", 0};
  try {
    const int status = Run(arguments, in_fd, out, err, origin);
    if (out.device().replaced_characters()) {
      PrintMessage(err, "%s: warning: some characters have no place in code page %u and were written as '?'\n",
                   kProgram.data(), out.device().code_page());
    }
    return status;
  } catch (const std::bad_alloc&) {
    return OutOfMemory(out, err, origin);
  } catch (const std::length_error&) {
    return OutOfMemory(out, err, origin);
  }
}

}  // namespace korvel::cli
