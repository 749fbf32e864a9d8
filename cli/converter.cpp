// SPDX-License-Identifier: MIT
#include "converter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "address_charset.h"
#include "korvel_version.h"
#include "line_reader.h"
#include "link.h"
#include "modes.h"
#include "options.h"
#include "output.h"

namespace korvel::cli {
namespace {

constexpr std::string_view kProgram = "korvel-cli";

// A link longer than this is written out as it is made, a piece at a time.
constexpr std::size_t kPieceSize = std::size_t{192} << 10;

// Converts one address at a time into the output.  Its buffers are kept from
// one address to the next, so that a batch allocates nothing per address.
class Converter {
public:
  Converter(const Options& options, Output& out, std::FILE* err) : options_(options), out_(out), err_(err) {}

  // Converts the `size` bytes at `typed`.  They may be changed in place
  // when `room` bytes past them are free too.
  void Convert(char* typed, std::size_t size, std::size_t room, Origin origin) {
    if (const void* zero = std::memchr(typed, '\0', size); zero != nullptr) {
      Warn(origin, "holds a zero byte; the address ends there");
      const auto kept = static_cast<std::size_t>(static_cast<const char*>(zero) - typed);
      room += size - kept;
      size = kept;
    }
    std::size_t passed_through = 0;
    const std::string_view bytes = LinkBytesOf({typed, size}, options_.charset, link_bytes_, passed_through);
    if (passed_through > 0) {
      Warn(origin, std::to_string(passed_through) + " byte(s) are not valid UTF-8 and went into the link unchanged");
    }
    const std::string_view plain = PlainAddress(bytes, typed, room);
    switch (options_.form) {
      case Form::kFlashGet: return WriteLink(plain, kFlashGet);
      case Form::kQqdl: return WriteLink(plain, kQqWhirlwind);
      case Form::kThunder: return WriteLink(plain, kThunder);
      case Form::kPlain: return WritePlain(plain, origin);
      case Form::kAll:
        WriteLink(plain, kFlashGet);
        WriteLink(plain, kQqWhirlwind);
        WriteLink(plain, kThunder);
        return;
    }
  }

  void Warn(Origin origin, const std::string& message) {
    std::fprintf(err_, "%s: warning: %s %zu: %s\n", kProgram.data(), origin.kind, origin.number, message.c_str());
  }

private:
  // The plain address of `bytes`, which are either the typed bytes (with
  // `room` past them) or link_bytes_.  A link is decoded once, in place.
  std::string_view PlainAddress(std::string_view bytes, char* typed, std::size_t room) {
    if (!IsLink(bytes)) return bytes;
    const std::size_t size = bytes.size();
    char* place = typed;
    if (bytes.data() != typed || room < kUnwrapRoom) {
      if (bytes.data() != link_bytes_.data()) link_bytes_.assign(bytes);
      link_bytes_.resize(size + kUnwrapRoom);
      place = link_bytes_.data();
    }
    const AddressSpan address = UnwrapInPlace(place, size);
    return {place + address.offset, address.size};
  }

  void WriteLink(std::string_view address, LinkScheme scheme) {
    std::string& out = out_.buffer();
    if (address.size() <= kPieceSize) {
      AppendLink(address, scheme, out);
    } else {
      LinkEncoder link(*FormOf(scheme), out);
      for (std::size_t at = 0; at < address.size(); at += kPieceSize) {
        link.Append(address.substr(at, kPieceSize), out);
        out_.Commit();
      }
      link.Finish(out);
    }
    out.push_back('\n');
    out_.Commit();
  }

  void WritePlain(std::string_view plain, Origin origin) {
    std::size_t passed_through = 0;
    const std::string_view shown = ShownAddressOf(plain, options_.charset, shown_, passed_through);
    if (passed_through > 0) {
      Warn(origin, "decodes to " + std::to_string(passed_through) +
                       " byte(s) that are no GBK character; they are printed unchanged");
    }
    if (std::memchr(shown.data(), '\n', shown.size()) != nullptr ||
        std::memchr(shown.data(), '\r', shown.size()) != nullptr) {
      Warn(origin, "decodes to an address with a line break in it");
    }
    out_.Write(shown);
    out_.Write("\n");
  }

  const Options& options_;
  Output& out_;
  std::FILE* err_;
  std::string link_bytes_;  // an address's bytes for its links, where they differ from what was typed
  std::string shown_;       // a decoded address made readable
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
      converter.Convert(address.data(), address.size(), 0, origin);
    }
    return out.Flush() ? 0 : IoError(err, "write the output");
  }

  return ForEachLine(in_fd, out, err, origin, [&](const LineReader& line) {
    converter.Convert(line.data(), line.size(), line.room(), origin);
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
