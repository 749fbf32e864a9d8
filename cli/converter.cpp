// SPDX-License-Identifier: MIT
#include "converter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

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

// Reads and converts one address at a time into the output.  Its buffers
// are kept from one address to the next, so that a batch allocates nothing
// per address.
class Converter {
public:
  Converter(const Options& options, Output& out, Warnings& warnings)
      : options_(options),
        reader_({options.charset, options.tolerant, false}),
        writer_(options.form, options.charset, options.json, out,
                [this](const Note& note) { warnings_.Tell(place_, note); }),
        warnings_(warnings) {}

  // Converts the `size` bytes at `typed`, which may be changed in place
  // (JSON, which shows the input too, reads a copy).
  void Convert(char* typed, std::size_t size, const Place& place) {
    place_ = place;
    const LinkReading& reading =
        options_.json ? reader_.Read(std::string_view(typed, size)) : reader_.Read(typed, size);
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

  const Options& options_;
  LinkReader reader_;
  ResultWriter writer_;
  Warnings& warnings_;
  Place place_;
};

// A name given where an address goes, which names a file: someone may have
// meant the file's addresses.  The name is converted all the same (it may
// be an address), with a hint.
void HintAtFile(const std::string& argument, const Place& place, Warnings& warnings) {
  if (IsLink(argument) || system::RegularFileSize(argument) < 0) return;
  warnings.Say(place, "names a file; its name was converted as an address (the addresses in a file are read "
                      "with '" + std::string(kProgram) + " < FILE', the links in a page with --scan)");
}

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
    status = ForEachLine(in_fd, out, err, origin, [&](const LineReader& line) {
      converter.Convert(line.data(), line.size(), Place{origin.kind, origin.number});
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
