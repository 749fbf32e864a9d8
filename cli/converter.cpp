// SPDX-License-Identifier: MIT
#include "converter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "address_writer.h"
#include "korvel_version.h"
#include "line_reader.h"
#include "link.h"
#include "modes.h"
#include "options.h"
#include "output.h"

namespace korvel::cli {
namespace {

// Converts one address at a time into the output, reading each exactly.  Its
// buffers are kept from one address to the next, so that a batch allocates
// nothing per address.
class Converter {
public:
  Converter(const Options& options, Output& out, std::FILE* err) : writer_(options, options.form, false, out, err) {}

  // Converts the `size` bytes at `typed`, which may be changed in place.
  void Convert(char* typed, std::size_t size, Origin origin) {
    const Place place{origin.kind, origin.number};
    const std::string_view text = writer_.UpToZeroByte({typed, size}, place);
    if (!IsLink(text)) return writer_.WriteTyped(text, place);  // shown as typed
    const std::string_view bytes = writer_.LinkBytes(text, place, link_bytes_);
    writer_.WriteForms(PlainAddress(bytes, typed), place);
  }

private:
  // The plain address of the link `bytes`, which are either the typed bytes
  // or link_bytes_.  It is decoded once, in place.
  std::string_view PlainAddress(std::string_view bytes, char* typed) {
    char* place = typed;
    if (bytes.data() != typed) {
      if (bytes.data() != link_bytes_.data()) link_bytes_.assign(bytes);
      place = link_bytes_.data();
    }
    const AddressSpan address = UnwrapInPlace(place, bytes.size());
    return {place + address.offset, address.size};
  }

  AddressWriter writer_;
  std::string link_bytes_;  // an address's bytes for its links, where they differ from what was typed
};

int UsageError(std::FILE* err, const std::string& message) {
  std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n", kProgram.data(), message.c_str(),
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
  // Tolerant reading, JSON and scanning are modes of their own (modes.h).
  if (options.scan) return RunScan(options, in_fd, out, err);
  if (options.tolerant || options.json) return RunTolerant(options, in_fd, out, err, origin);

  Converter converter(options, out, err);
  if (!options.addresses.empty()) {
    std::string address;
    for (std::size_t i = 0; i < options.addresses.size() && !out.failed(); ++i) {
      origin = {"argument", i + 1};
      address = options.addresses[i];
      converter.Convert(address.data(), address.size(), origin);
    }
    return out.Flush() ? 0 : IoError(err, "write the output");
  }

  return ForEachLine(in_fd, out, err, origin, [&](const LineReader& line) {
    converter.Convert(line.data(), line.size(), origin);
  });
}

// Memory ran out (or a size passed what this machine can hold): what was
// converted before stays converted, and its results go out first.  The
// message needs no memory of its own (err is unbuffered or has its buffer
// already).
int OutOfMemory(Output& out, std::FILE* err, Origin origin) {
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

}  // namespace

int IoError(std::FILE* err, const char* what) {
  std::fprintf(err, "%s: cannot %s: %s\n", kProgram.data(), what, std::strerror(errno));
  return 1;
}

int RunConverter(const std::vector<std::string>& arguments, int in_fd, int out_fd, std::FILE* err) {
  Output out(out_fd);
  Origin origin{"argument", 0};
  try {
    return Run(arguments, in_fd, out, err, origin);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(out, err, origin);
  } catch (const std::length_error&) {
    return OutOfMemory(out, err, origin);
  }
}

}  // namespace korvel::cli
