// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <thread>

namespace korvel::cli {
namespace {

// The values start at 256, above any byte a short option can be, so they never clash with 't',
// 'c', 'j', 'h', '?' or ':' in the switch below; kScan is 257, kJson 258, and so on.
enum LongOnly : int { kTolerant = 256, kScan, kJson, kVersion, kProgress, kAnsi };

// The cores this process may run on: --jobs' default.
std::size_t UsableCores() {
#if defined(__linux__)
  cpu_set_t cores;
  // The affinity mask counts only the cores this process is allowed on: limited to 2 of 8 cores,
  // it gives 2. A failed call or an empty count falls through to the general count.
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&cores));
  }
#endif
  // hardware_concurrency returns 0 when it cannot tell, so the result is at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// A count of jobs: a whole number from 1 to kMostJobs.
constexpr std::size_t kMostJobs = 1024;
// Returns nothing for any text that is not wholly a number in range.
std::optional<std::size_t> JobsNamed(std::string_view text) {
  std::size_t jobs = 0;
  // from_chars takes no sign, blank or prefix, so "+4" and " 4" fail. A value that overflows
  // std::size_t sets an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // "4x" stops before the end and is rejected, as are "0" and "1025".
  if (error != std::errc{} || end != text.data() + text.size() || jobs == 0 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

// The all-zero last entry ends the table for getopt_long and for the loops below. 't', 'c', 'j'
// and 'h' give the long options their short letters' values, so one case handles both spellings.
// Without _WIN32 there is no --ansi entry, and "--ansi" is reported as unrecognized.
constexpr option kLongOptions[] = {
    {"to", required_argument, nullptr, 't'},     {"charset", required_argument, nullptr, 'c'},
    {"tolerant", no_argument, nullptr, kTolerant}, {"scan", no_argument, nullptr, kScan},
    {"json", no_argument, nullptr, kJson},         {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},   {"jobs", required_argument, nullptr, 'j'},
    {"progress", no_argument, nullptr, kProgress},
#if defined(_WIN32)  // only where old programs read text in the console's code page; elsewhere unknown
    {"ansi", no_argument, nullptr, kAnsi},
#endif
    {nullptr, 0, nullptr, 0},
};

// The message for a fault that getopt_long found, worded as getopt words it
// (its own printing is off: messages go to the caller's stream).  `code` is
// what getopt_long returned (':' for a missing value), `argument` the last
// argument it took, `fault` its optopt.
std::string GetoptFault(int code, std::string_view argument, int fault) {
  // A fault in a long option leaves optopt 0 or the option's value; a short
  // option in the middle of a group may leave the group's argument unread.
  const bool long_option =
      argument.starts_with("--") &&
      (fault == 0 || std::any_of(std::begin(kLongOptions), std::end(kLongOptions) - 1,
                                 [fault](const option& o) { return o.val == fault; }));
  // The hint goes only with unknown options, where a leading '-' may have been meant as part of an
  // address.
  constexpr std::string_view kHint = " (an address that starts with '-' goes after '--')";
  // For a short option, optopt holds the letter itself: "-x" gives "invalid option -- 'x'", and
  // "-t" given last with no value gives "option requires an argument -- 't'".
  if (!long_option) {
    const char c = static_cast<char>(fault);
    if (code == ':') return std::string("option requires an argument -- '") + c + "'";
    return std::string("invalid option -- '") + c + "'" + std::string(kHint);
  }
  // The name as typed, between "--" and any '='. Without '=', find returns npos, and substr stops
  // the huge count at the end: "--to=x" and "--to" both give "to".
  const std::string_view typed = argument.substr(2, argument.find('=') - 2);
  std::vector<const option*> matches;
  // An exact name wins over prefixes, replacing any gathered so far: "--to" is --to even though
  // --tolerant also starts with it. "--t" matches both, so it is ambiguous.
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::string_view(o->name) == typed) {
      matches = {o};
      break;
    }
    if (std::string_view(o->name).starts_with(typed)) matches.push_back(o);
  }
  // "--frob" matches no name.
  if (matches.empty()) return "unrecognized option '" + std::string(argument) + "'" + std::string(kHint);
  // Each possibility is listed in table order: "--t" lists '--to' '--tolerant'.
  if (matches.size() > 1) {
    std::string message = "option '--" + std::string(typed) + "' is ambiguous; possibilities:";
    for (const option* o : matches) message += std::string(" '--") + o->name + "'";
    return message;
  }
  // One option, so the fault is its argument: given to one that takes none,
  // or missing.  (glibc and mingw-w64 return different codes for the first.)
  const std::string name = std::string("--") + matches.front()->name;
  // "--help=x" reaches this check; "--jobs" given last with no value reaches the next one.
  if (matches.front()->has_arg == no_argument) return "option '" + name + "' doesn't allow an argument";
  return "option '" + name + "' requires an argument";
}

}  // namespace

// Returns the options, or an error text naming the first fault that getopt_long met. Unknown
// forms, charsets or job counts also stop it at once.
ParseResult ParseOptions(const std::vector<std::string>& arguments) {
  // getopt_long permutes its vector: it works on a copy, with the program's
  // name first as in main's argv.
  std::vector<std::string> copies{std::string(kProgram)};
  // With the program's name in front, argv[0] is in its usual place and the arguments start at
  // index 1, as getopt_long expects.
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into the strings of copies, which is never changed after this, so they stay
  // valid for the whole parse.
  for (std::string& copy : copies) argv.push_back(copy.data());
  // argv[argc] is null, as in main's argv.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  Options options;
  optind = 0;  // a full restart: the converter may run many times in one process
  // With opterr 0, getopt_long prints nothing itself; every fault becomes a message returned in
  // ParseResult.
  opterr = 0;
  while (true) {
    // The leading ':' makes a missing value return ':' rather than '?', so GetoptFault can word
    // the two faults differently. GNU getopt_long moves operands behind the options, so "ADDRESS
    // -t plain" parses as well.
    const int code = getopt_long(argc, argv.data(), ":t:c:j:h", kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 't': {
        const auto form = FormNamed(optarg);
        if (!form) {
          return {std::nullopt,
                  "unknown form '" + std::string(optarg) + "' (use flashget, qqdl, thunder, plain or all)"};
        }
        options.form = *form;
        options.form_given = true;
        break;
      }
      case 'c': {
        const auto charset = CharsetNamed(optarg);
        if (!charset) return {std::nullopt, "unknown charset '" + std::string(optarg) + "' (use gbk, utf-8 or auto)"};
        options.charset = *charset;
        break;
      }
      case 'j': {
        const auto jobs = JobsNamed(optarg);
        if (!jobs) {
          return {std::nullopt, "invalid number of jobs '" + std::string(optarg) + "' (use a whole number from 1 to " +
                                    std::to_string(kMostJobs) + ")"};
        }
        options.jobs = *jobs;
        break;
      }
      // Repeating a flag changes nothing, and a later -t, -c or -j replaces an earlier one.
      case kProgress: options.progress = true; break;
      case 'h': options.help = true; break;
      case kVersion: options.version = true; break;
      case kTolerant: options.tolerant = true; break;
      case kScan: options.scan = true; break;
      case kJson: options.json = true; break;
      case kAnsi: options.ansi = true; break;
      default:  // '?' or ':'
        // optind has already moved past the argument that held the fault, so optind - 1 names it,
        // the value included when one was taken.
        return {std::nullopt, GetoptFault(code, argv[static_cast<std::size_t>(optind - 1)], optopt)};
    }
  }
  // After the loop, everything from optind on is an operand: the arguments that were not options,
  // and everything after "--".
  for (int i = optind; i < argc; ++i) options.addresses.push_back(argv[static_cast<std::size_t>(i)]);
  // JobsNamed never returns 0, so 0 here means -j was not given.
  if (options.jobs == 0) options.jobs = UsableCores();
  return {options, {}};
}

// What only the Windows build has.
#if defined(_WIN32)
#define KORVEL_WINDOWS_OPTIONS                                                 \
  "      --ansi           reads lines from a file or a pipe, and writes into\n" \
  "                       one, in the console's code page (as chcp shows it;\n" \
  "                       the ANSI code page when there is no console) instead\n" \
  "                       of UTF-8, for files saved as ANSI and programs that\n" \
  "                       read no UTF-8 (input that starts with a UTF-8\n" \
  "                       byte-order mark stays UTF-8); a character the code\n" \
  "                       page lacks is written as '?', with a warning.  A\n" \
  "                       console is always read and shown as characters.\n"
// Adds /? to the help text, since the Windows entry point turns /? into --help.
#define KORVEL_WINDOWS_HELP "  /?                   shows this text too\n"
#else
// On other systems both macros are empty strings, so the literal concatenation in UsageText still
// compiles and adds nothing.
#define KORVEL_WINDOWS_OPTIONS ""
#define KORVEL_WINDOWS_HELP ""
#endif

// The raw strings and macros are joined into one literal at compile time; the pointer refers to
// static storage and stays valid for the life of the program.
const char* UsageText() {
  return R"(Usage: korvel-cli [-t|--to FORM] [-c|--charset CHARSET] [--tolerant] [--json] [--] [ADDRESS ...]
       korvel-cli --scan [-t|--to FORM] [-c|--charset CHARSET] [--json] [-j|--jobs N] [--progress] [--] [FILE ...]

Converts download addresses between their plain form and the FlashGet
(flashget://), QQ Whirlwind (qqdl://) and Thunder (thunder://) link forms.
An address already in one of the link forms is first decoded back to the
plain address.  With no ADDRESS, each line of standard input is one address
(its LF or CR LF is removed; empty lines and a UTF-8 byte-order mark at the
start are skipped).  An address that is not valid UTF-8 (a GBK line, say) is
read whole as an address's bytes, which its links carry unchanged, with a
warning.  An address ends at its first zero byte, with a warning.
Long options may be shortened to any unique prefix (--tol).

  -t, --to FORM        flashget, qqdl, thunder, plain or all (default all).
                       One FORM prints one line per address, in input order.
                       'all' prints three lines per address: its flashget://,
                       qqdl:// and thunder:// links, in that order.
  -c, --charset CHARSET
                       how the characters of an address become the bytes
                       inside a link:
                       gbk    UTF-8 text is written as GBK (GB18030 for the
                              characters GBK lacks); decoded addresses are
                              read back as GBK; gb18030 is another name;
                       utf-8  (or utf8) bytes pass through unchanged;
                       auto   writes like gbk; a decoded address is shown in
                              the reading, UTF-8 or GBK, that a person would
                              pick (man korvel-cli) (default).
                       A plain address is printed as typed.
                       Bytes that do not convert pass through unchanged, with
                       a warning on standard error.  Names of forms and
                       charsets are taken in any case.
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
                       of -t (default plain here).  Links written JSON-escaped
                       (thunder:\/\/...) or percent-encoded in another URL
                       (thunder%3A%2F%2F...) are found too; a link longer
                       than 64 MiB is named by its offset and skipped.  A
                       scan that finds no link prints a note on standard
                       error; a FILE that cannot be read is named, and the
                       others are scanned.
                       A FILE may be gzip- or zstd-compressed (told by its
                       first bytes) and a web archive (WARC/1.0, 1.1): the
                       payload of each response, resource and conversion
                       record is scanned (a response's HTTP body de-chunked
                       and decoded: gzip, deflate, br, zstd).  Damage (a
                       corrupt or cut gzip member or zstd frame, a record
                       that runs past the end) is a warning with its byte
                       offset, the rest is scanned, and the status is 1.
      --json           prints one JSON object per line for each address or
                       link found, with every form whatever -t says:
                       "input" as given or found, its plain "address" (as
                       UTF-8; "input_base64" and "address_base64" hold the
                       exact bytes when some of them had to be shown as
                       U+FFFD), its "flashget", "qqdl" and "thunder" links,
                       and the "repairs" made; --scan adds "file", "line"
                       and "offset" (in bytes from 0) of the link, and in a
                       web archive its "page" (WARC-Target-URI) and
                       "record" (WARC-Record-ID), line and offset then
                       counting in the payload as scanned.
  -j, --jobs N         --scan: scans N files at once (default: the number
                       of cores); output comes in the order of the FILEs,
                       as if scanned one by one.
      --progress       --scan: shows files, bytes, MB/s and links found on
                       standard error while scanning.
)" KORVEL_WINDOWS_OPTIONS R"(  --                   ends the options: what follows are addresses
  -h, --help           shows this text
)" KORVEL_WINDOWS_HELP R"(      --version        shows the version

Exit status: 0 on success, 1 on an input or output error (a FILE that cannot
be read, or a damaged part of one, included) or when memory runs out, 2 on a
usage error.
)";
}

}  // namespace korvel::cli
