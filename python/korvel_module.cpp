// SPDX-License-Identifier: MIT
// korvel._korvel: Python's way into libkorvel (korvel.h).  It converts
// Python's values into the interface's and its results into Python's; every
// rule is the library's.  korvel/__init__.py puts the public names together.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "binding.h"
#include "korvel.h"

// The binding's own version: the project's, which CMake passes.  A build
// without it takes the header's, which CMake holds to the project's.
#ifndef KORVEL_PYTHON_VERSION
#define KORVEL_PYTHON_VERSION KORVEL_VERSION_STRING
#endif

namespace py = pybind11;
using korvel::python::Check;
using korvel::python::errors;
using korvel::python::Fail;
using korvel::python::FailStatus;
using korvel::python::Guarded;
using korvel::python::TypeName;

namespace {

// Inputs longer than this are read with the GIL released, so that other
// threads run meanwhile; shorter ones cost less than releasing it would.
constexpr std::size_t kLongInput = std::size_t{64} << 10;
// Results up to this size are written on the stack first.
constexpr std::size_t kShortResult = 2048;

// ---- Text as bytes -------------------------------------------------------------

// How many bytes a character of a str becomes: UTF-8, except that a lone
// surrogate U+DC80..U+DCFF is the byte it escapes (as os.fsencode and
// decode() make them), and another lone surrogate is written as its three
// bytes (scans alone allow it: no link holds one).
std::size_t BytesOf(Py_UCS4 c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xDC80 && c <= 0xDCFF) return 1;
  return c < 0x10000 ? 3 : 4;
}

// The bytes of `text` by BytesOf's rule; `lone_surrogates`: whether a lone
// surrogate that escapes no byte is written, or makes this return false
// with *at set to its index.
bool EncodeText(PyObject* text, std::string& out, bool lone_surrogates, Py_ssize_t* at) {
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  out.clear();
  out.reserve(static_cast<std::size_t>(length) * 2);
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out += static_cast<char>(c - 0xDC00);
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF && !lone_surrogates) {
        *at = i;
        return false;
      }
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

// The bytes of a str for the library: its UTF-8 (kept by the str itself),
// or where it holds lone surrogates, the bytes they escape, in `spare`.
std::string_view TextBytes(PyObject* text, std::string& spare, bool lone_surrogates, const char* function,
                           const char* argument) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) return {utf8, static_cast<std::size_t>(size)};
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
  PyErr_Clear();
  Py_ssize_t at = 0;
  if (!EncodeText(text, spare, lone_surrogates, &at)) {
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(PyUnicode_READ_CHAR(text, at)));
    Fail(errors.argument, std::string(function) + "() argument '" + argument + "' holds U+" + code +
                              " at index " + std::to_string(at) +
                              ", a lone surrogate that stands for no character and escapes no byte");
  }
  return spare;
}

// ---- Arguments ------------------------------------------------------------

// An address, link or text as bytes, and whether it came as bytes.
struct Input {
  std::string_view bytes;
  bool is_bytes = false;
  std::string spare;  // a str's bytes, where the str cannot hold them
};

// `object` must be str or bytes; a str is read as its UTF-8, the bytes that
// its lone surrogates escape included.  The bytes stay valid as long as
// `object` and the Input do.
void InputOf(py::handle object, const char* function, const char* argument, Input& input) {
  if (PyUnicode_Check(object.ptr())) {
    input.bytes = TextBytes(object.ptr(), input.spare, false, function, argument);
    return;
  }
  if (PyBytes_Check(object.ptr())) {
    input.bytes = {PyBytes_AS_STRING(object.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(object.ptr()))};
    input.is_bytes = true;
    return;
  }
  Fail(errors.argument_type,
       std::string(function) + "() argument '" + argument + "' must be str or bytes, not " + TypeName(object));
}

std::string_view NameOf(py::handle object, const char* function, const char* argument) {
  if (!PyUnicode_Check(object.ptr())) {
    Fail(errors.argument_type,
         std::string(function) + "() argument '" + argument + "' must be str, not " + TypeName(object));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
  if (data == nullptr) {
    PyErr_Clear();  // a name with a lone surrogate names nothing
    return {};
  }
  return {data, static_cast<std::size_t>(size)};
}

korvel_charset CharsetOf(py::handle object, const char* function) {
  const std::string_view name = NameOf(object, function, "charset");
  korvel_charset charset;
  if (korvel_charset_named(name.data(), name.size(), &charset) != KORVEL_OK) {
    Fail(errors.argument, "unknown charset " + py::repr(object).cast<std::string>() +
                              " (use auto, gbk, gb18030 or utf-8)");
  }
  return charset;
}

korvel_form FormOf(py::handle object, const char* function) {
  const std::string_view name = NameOf(object, function, "form");
  korvel_form form;
  if (korvel_form_named(name.data(), name.size(), &form) != KORVEL_OK) {
    Fail(errors.argument, "unknown form " + py::repr(object).cast<std::string>() +
                              " (use flashget, qqdl, thunder or plain)");
  }
  return form;
}

bool FlagOf(py::handle object, const char* function, const char* argument) {
  if (!PyBool_Check(object.ptr())) {
    Fail(errors.argument_type,
         std::string(function) + "() argument '" + argument + "' must be bool, not " + TypeName(object));
  }
  return object.ptr() == Py_True;
}

// ---- Readers ----------------------------------------------------------------

struct ReaderFree {
  void operator()(korvel_reader* reader) const { korvel_reader_free(reader); }
};

// Each thread reads with readers of its own, one per charset and flags,
// kept for its life: a loop of a million calls allocates nothing per call.
korvel_reader& ReaderFor(korvel_charset charset, unsigned flags) {
  thread_local std::array<std::unique_ptr<korvel_reader, ReaderFree>, 3 * 4> readers;
  auto& reader = readers[static_cast<std::size_t>(charset) * 4 + flags];
  if (!reader) {
    korvel_reader* made = nullptr;
    Check(korvel_reader_new(charset, flags, &made));
    reader.reset(made);
  }
  return *reader;
}

const korvel_result* Read(const Input& input, korvel_charset charset, bool tolerant) {
  const unsigned flags = (tolerant ? KORVEL_TOLERANT : 0u) | (input.is_bytes ? KORVEL_BYTES : 0u);
  korvel_reader& reader = ReaderFor(charset, flags);
  const korvel_result* result = nullptr;
  korvel_status status;
  if (input.bytes.size() > kLongInput) {
    py::gil_scoped_release released;
    status = korvel_reader_read(&reader, input.bytes.data(), input.bytes.size(), &result);
  } else {
    status = korvel_reader_read(&reader, input.bytes.data(), input.bytes.size(), &result);
  }
  Check(status);
  return result;
}

// ---- Results ------------------------------------------------------------------

// The bytes a result function writes, made into a Python object by `make`
// (str or bytes) without a copy more than needed: short ones from the
// stack, long ones written once into a buffer.
template <class Get, class Make>
py::object Bytes(Get get, Make make) {
  std::array<char, kShortResult> stack;
  std::size_t size = 0;
  korvel_status status = get(stack.data(), stack.size(), &size);
  if (status == KORVEL_OK) return make(stack.data(), size);
  if (status != KORVEL_BUFFER_TOO_SMALL) FailStatus(status);
  std::unique_ptr<char[]> heap(new char[size]);
  Check(get(heap.get(), size, &size));
  return make(heap.get(), size);
}

// Text out of the library is UTF-8; bytes that form no character (kept as
// they were decoded) come back as lone surrogates, as os.fsdecode gives
// them, so that nothing is lost.
py::object MakeStr(const char* data, std::size_t size) {
  PyObject* text = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(size), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

py::object MakeBytes(const char* data, std::size_t size) {
  PyObject* bytes = PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(size));
  if (bytes == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(bytes);
}

py::object TextOf(const korvel_result* result, korvel_form form) {
  if (form != KORVEL_PLAIN) {
    // A link is ASCII: it is written straight into the str it becomes.
    std::size_t size = 0;
    const korvel_status status = korvel_result_text(result, form, nullptr, 0, &size);
    if (status != KORVEL_BUFFER_TOO_SMALL) FailStatus(status == KORVEL_OK ? KORVEL_INTERNAL : status);
    py::object text = py::reinterpret_steal<py::object>(PyUnicode_New(static_cast<Py_ssize_t>(size), 127));
    if (!text) throw py::error_already_set();
    Check(korvel_result_text(result, form, static_cast<char*>(PyUnicode_DATA(text.ptr())), size, &size));
    return text;
  }
  return Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_text(result, form, b, c, s); },
               MakeStr);
}

py::list RepairsOf(const korvel_result* result) {
  py::list names;
  const std::uint32_t repairs = korvel_result_repairs(result);
  for (int i = 0; repairs != 0 && i < KORVEL_REPAIR_COUNT; ++i) {
    if ((repairs >> i) & 1u) names.append(py::str(korvel_repair_name(i)));
  }
  return names;
}

// The names of what the reading noticed, in the order they arose.
py::list NoticesOf(const korvel_result* result) {
  py::list names;
  for (std::size_t i = 0; i < korvel_result_notice_count(result); ++i) {
    names.append(py::str(korvel_notice_name(korvel_result_notice(result, i))));
  }
  return names;
}

// korvel-cli's words for a notice, with the options it suggests said as
// this module's arguments and functions.
py::object NoticeMessage(const korvel_result* result, std::size_t i) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kSaid = {{
      {"--tolerant", "tolerant=True"},
      {"--scan", "korvel.scan"},
  }};
  return Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_notice_message(result, i, b, c, s); },
               [](const char* data, std::size_t size) {
                 std::string message(data, size);
                 for (const auto& [option, said] : kSaid) {
                   for (std::size_t at; (at = message.find(option)) != std::string::npos;) {
                     message.replace(at, option.size(), said);
                   }
                 }
                 return MakeStr(message.data(), message.size());
               });
}

py::list WarningsOf(const korvel_result* result) {
  py::list messages;
  for (std::size_t i = 0; i < korvel_result_notice_count(result); ++i) {
    if (std::string_view(korvel_notice_name(korvel_result_notice(result, i))) == "repaired") continue;
    messages.append(NoticeMessage(result, i));
  }
  return messages;
}

// LinkError with korvel-cli's words, where the input is no link or reads
// as no usable address.
void RaiseUnlessReadable(const korvel_result* result, const Input& input) {
  const korvel_status check = korvel_result_check(result);
  if (check == KORVEL_OK) return;
  if (check != KORVEL_NOT_A_LINK && check != KORVEL_UNREADABLE) FailStatus(check);
  std::string message = "'" + std::string(input.bytes.substr(0, 60)) + (input.bytes.size() > 60 ? "…" : "") + "' ";
  std::string_view reason = "unreadable";  // the same words as JavaScript's LinkError.reason
  if (check == KORVEL_NOT_A_LINK) {
    message += "is no link: it starts with none of thunder://, flashget://, qqdl://";
    reason = "not-a-link";
  } else {
    for (std::size_t i = 0; i < korvel_result_notice_count(result); ++i) {
      const std::string_view name = korvel_notice_name(korvel_result_notice(result, i));
      if (name == "decodes-to-nothing" || name == "control-bytes" || name == "markers-astray" || name == "looks-cut") {
        message += py::cast<std::string>(NoticeMessage(result, i).attr("encode")("utf-8", "surrogateescape"));
        reason = name;
        break;
      }
    }
  }
  py::object error = py::reinterpret_borrow<py::object>(errors.link)(MakeStr(message.data(), message.size()));
  error.attr("reason") = py::str(reason.data(), reason.size());
  PyErr_SetObject(errors.link, error.ptr());
  throw py::error_already_set();
}

// ---- Result types -------------------------------------------------------------

PyTypeObject* conversion_type = nullptr;
PyTypeObject* link_type = nullptr;

PyTypeObject* MakeType(const char* name, const char* doc, std::vector<PyStructSequence_Field>& fields) {
  fields.push_back({nullptr, nullptr});
  PyStructSequence_Desc desc{name, doc, fields.data(), static_cast<int>(fields.size() - 1)};
  PyTypeObject* type = PyStructSequence_NewType(&desc);
  if (type == nullptr) throw py::error_already_set();
  return type;
}

py::object NewRecord(PyTypeObject* type, std::initializer_list<py::object> values) {
  PyObject* record = PyStructSequence_New(type);
  if (record == nullptr) throw py::error_already_set();
  Py_ssize_t i = 0;
  for (const py::object& value : values) PyStructSequence_SetItem(record, i++, value.inc_ref().ptr());
  return py::reinterpret_steal<py::object>(record);
}

constexpr std::array<const char*, 4> kFormNames = {"plain", "flashget", "qqdl", "thunder"};

std::vector<PyStructSequence_Field> conversion_fields = {
    {"flashget", "the FlashGet link"},
    {"qqdl", "the QQ Whirlwind link"},
    {"thunder", "the Thunder link"},
    {"plain", "the plain address as text, as korvel-cli -t plain shows it"},
    {"address_bytes", "the address's bytes, as its links carry them"},
    {"repairs", "the names of the repairs the tolerant reader made"},
    {"form", "the form the input was in: 'plain', 'flashget', 'qqdl' or 'thunder'"},
    {"warnings", "what korvel-cli would warn of, in its words"},
    {"notices", "the names of what the reading noticed ('repaired', 'looks-cut' ...), in the order they arose"},
};
std::vector<PyStructSequence_Field> link_fields = {
    {"offset", "where the link starts, from 0: in characters of a str input, else in bytes (in a web archive, "
               "in its record's payload)"},
    {"link", "the link as found"},
    {"address", "its plain address, as text"},
    {"repairs", "the names of the repairs made"},
    {"notices", "the names of what its reading noticed ('repaired', 'looks-cut' ...)"},
    {"line", "the line it starts on, from 1 (a line feed ends a line)"},
    {"page", "in a web archive, the address of the record's page (WARC-Target-URI); else None"},
    {"record", "in a web archive, the record's WARC-Record-ID; else None"},
};

// ---- Functions ------------------------------------------------------------------

py::object Convert(const Input& input, korvel_charset charset, bool tolerant) {
  const korvel_result* result = Read(input, charset, tolerant);
  return NewRecord(conversion_type,
                   {TextOf(result, KORVEL_FLASHGET), TextOf(result, KORVEL_QQDL), TextOf(result, KORVEL_THUNDER),
                    TextOf(result, KORVEL_PLAIN),
                    Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_address_bytes(result, b, c, s); },
                          MakeBytes),
                    RepairsOf(result), py::str(kFormNames[korvel_result_form(result)]), WarningsOf(result),
                    NoticesOf(result)});
}

// ---- Scanning -------------------------------------------------------------------

struct ScannerFree {
  void operator()(korvel_scanner* scanner) const { korvel_scanner_free(scanner); }
};

// A scan fed a piece at a time; each call returns what the piece brought:
// Link records, and for a link too long to read, korvel-cli's warning as a
// str.  Offsets count the units fed: a str's characters, other pieces'
// bytes.
class Scanner {
public:
  Scanner(py::handle tolerant, py::handle charset) {
    korvel_scanner* made = nullptr;
    const unsigned flags = FlagOf(tolerant, "scan", "tolerant") ? KORVEL_TOLERANT : 0u;
    Check(korvel_scanner_new(CharsetOf(charset, "scan"), flags, nullptr, 0, &made));
    scanner_.reset(made);
  }

  py::list Feed(py::handle data) {
    return Guarded([&] {
      const korvel::python::OneCallAtATime one(busy_);
      if (PyUnicode_Check(data.ptr())) {
        std::string spare;
        const std::string_view bytes = TextBytes(data.ptr(), spare, true, "feed", "data");
        const bool one_byte_each = PyUnicode_IS_ASCII(data.ptr());
        return FeedPiece(bytes, one_byte_each ? nullptr : data.ptr());
      }
      const korvel::python::HeldBuffer held(data, "feed");
      return FeedPiece(held.bytes(), nullptr);
    });
  }

  py::list Finish() {
    return Guarded([&] {
      const korvel::python::OneCallAtATime one(busy_);
      korvel_status status;
      {
        py::gil_scoped_release released;
        status = korvel_scanner_finish(scanner_.get());
      }
      py::list found;
      Take(found);
      Check(status);
      // Feeding again starts a new input.
      piece_ = Piece{};
      tail_.clear();
      tail_bytes_ = 0;
      return found;
    });
  }

private:
  // How much input before the piece in hand keeps its units.  A link is
  // found within a few bytes of look-ahead past its end, so one found now
  // that starts earlier runs on to here: all of that is its text, ASCII.
  static constexpr std::size_t kTail = std::size_t{64} << 10;

  // Where the piece in hand starts, in bytes and in units; and for a str
  // whose characters are not one byte each, the str, walked as links are
  // placed in it.
  struct Piece {
    std::uint64_t bytes = 0;
    std::uint64_t units = 0;
    PyObject* text = nullptr;
    Py_ssize_t index = 0;      // the character the walk is at
    std::uint64_t walked = 0;  // the bytes before it
  };

  py::list FeedPiece(std::string_view bytes, PyObject* text) {
    piece_.text = text;
    piece_.index = 0;
    piece_.walked = 0;
    const std::uint64_t units = text != nullptr ? static_cast<std::uint64_t>(PyUnicode_GET_LENGTH(text)) : bytes.size();
    // Whatever happens, the next piece starts after this one, which the
    // tail then ends with.
    struct Next {
      Scanner& scanner;
      std::uint64_t bytes, units;
      ~Next() {
        try {
          scanner.KeepTail(bytes);
        } catch (...) {
          scanner.tail_.clear();  // out of memory: so is the scanner, whose feeds all fail now
          scanner.tail_bytes_ = 0;
        }
        scanner.piece_ = Piece{scanner.piece_.bytes + bytes, scanner.piece_.units + units};
      }
    } next{*this, bytes.size(), units};
    py::list found;
    while (!bytes.empty()) {
      std::size_t taken = 0;
      korvel_status status;
      {
        py::gil_scoped_release released;
        status = korvel_scanner_feed(scanner_.get(), bytes.data(), bytes.size(), &taken);
      }
      Take(found);
      Check(status);
      if (taken == 0) FailStatus(KORVEL_INTERNAL);  // it takes some of what it is given
      bytes.remove_prefix(taken);
    }
    return found;
  }

  // Adds the units of the piece in hand (`size` bytes) to the tail.
  void KeepTail(std::uint64_t size) {
    if (piece_.text == nullptr) {
      const std::uint64_t kept = std::min<std::uint64_t>(size, kTail);
      tail_.insert(tail_.end(), kept, 1);
      tail_bytes_ += kept;
    } else {
      const int kind = PyUnicode_KIND(piece_.text);
      const void* data = PyUnicode_DATA(piece_.text);
      Py_ssize_t first = PyUnicode_GET_LENGTH(piece_.text);
      for (std::uint64_t kept = 0; first > 0 && kept < kTail;) kept += BytesOf(PyUnicode_READ(kind, data, --first));
      for (Py_ssize_t i = first; i < PyUnicode_GET_LENGTH(piece_.text); ++i) {
        const std::size_t size_of = BytesOf(PyUnicode_READ(kind, data, i));
        tail_.push_back(static_cast<std::uint8_t>(size_of));
        tail_bytes_ += size_of;
      }
    }
    while (!tail_.empty() && tail_bytes_ - tail_.front() >= kTail) {
      tail_bytes_ -= tail_.front();
      tail_.pop_front();
    }
  }

  // The offset in units of the byte at `offset`.
  std::uint64_t UnitOf(std::uint64_t offset) {
    if (offset < piece_.bytes) {
      // Back from the piece's start through the tail; past it, only a long
      // link's own text, which is ASCII: a unit a byte.
      std::uint64_t bytes = piece_.bytes;
      std::uint64_t units = piece_.units;
      for (auto unit = tail_.rbegin(); unit != tail_.rend() && bytes > offset; ++unit) {
        bytes -= *unit;
        --units;
      }
      return units - std::min(units, bytes > offset ? bytes - offset : 0);
    }
    const std::uint64_t within = offset - piece_.bytes;
    if (piece_.text == nullptr) return piece_.units + within;
    // Links come in order: the walk goes on from the last one.
    const int kind = PyUnicode_KIND(piece_.text);
    const void* data = PyUnicode_DATA(piece_.text);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(piece_.text);
    while (piece_.walked < within && piece_.index < length) {
      piece_.walked += BytesOf(PyUnicode_READ(kind, data, piece_.index++));
    }
    return piece_.units + static_cast<std::uint64_t>(piece_.index);
  }

  void Take(py::list& found) {
    const korvel_result* link = nullptr;
    for (korvel_status status; (status = korvel_scanner_next(scanner_.get(), &link)) != KORVEL_END;) {
      if (status == KORVEL_TOO_LONG) {
        found.append(NoticeMessage(link, 0));
        continue;
      }
      if (status != KORVEL_OK) return;  // out of memory: the feed says so
      found.append(NewRecord(
          link_type,
          {py::int_(UnitOf(korvel_result_offset(link))),
           Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_input(link, b, c, s); }, MakeStr),
           TextOf(link, KORVEL_PLAIN), RepairsOf(link), NoticesOf(link), py::int_(korvel_result_line(link)), py::none(),
           py::none()}));
    }
  }

  std::unique_ptr<korvel_scanner, ScannerFree> scanner_;
  Piece piece_;
  std::deque<std::uint8_t> tail_;  // the bytes of each unit of the input's last kTail bytes or so
  std::uint64_t tail_bytes_ = 0;   // their sum
  bool busy_ = false;  // a call is under way (OneCallAtATime)
};

// ---- Calls without pybind11's dispatch ---------------------------------------

// decode, encode and convert are called in loops of millions: they take
// their arguments by CPython's vectorcall convention, which costs a
// fraction of pybind11's general dispatch, and turn C++ exceptions into
// Python's themselves.  Their arguments are read here, the rest is as above.
struct Arguments {
  std::array<PyObject*, 3> values{};  // by position; nullptr where not given
};

bool ParseArguments(const char* function, const std::array<const char*, 3>& names, std::size_t required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Arguments& parsed) {
  if (nargs > 3) {
    PyErr_Format(errors.argument_type, "%s() takes at most 3 arguments (%zd given)", function, nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) parsed.values[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    std::size_t at = 0;
    while (at < names.size() && PyUnicode_CompareWithASCIIString(name, names[at]) != 0) ++at;
    if (at == names.size()) {
      PyErr_Format(errors.argument_type, "%s() got an unexpected keyword argument '%U'", function, name);
      return false;
    }
    if (parsed.values[at] != nullptr) {
      PyErr_Format(errors.argument_type, "%s() got multiple values for argument '%s'", function, names[at]);
      return false;
    }
    parsed.values[at] = args[nargs + k];
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (parsed.values[i] == nullptr) {
      PyErr_Format(errors.argument_type, "%s() missing required argument '%s'", function, names[i]);
      return false;
    }
  }
  return true;
}

// Runs `call`, giving Python its result or its exception.
template <class Call>
PyObject* Translated(Call call) noexcept {
  try {
    return call().release().ptr();
  } catch (...) {
    korvel::python::SetRaised();
  }
  return nullptr;
}

korvel_charset CharsetArgument(PyObject* given, const char* function) {
  return given == nullptr ? KORVEL_CHARSET_AUTO : CharsetOf(given, function);
}

bool TolerantArgument(PyObject* given, const char* function) {
  return given != nullptr && FlagOf(given, function, "tolerant");
}

PyObject* FastDecode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Arguments parsed;
  if (!ParseArguments("decode", {"link", "charset", "tolerant"}, 1, args, nargs, kwnames, parsed)) return nullptr;
  return Translated([&] {
    Input input;
    InputOf(parsed.values[0], "decode", "link", input);
    const bool tolerant = TolerantArgument(parsed.values[2], "decode");
    const korvel_result* result = Read(input, CharsetArgument(parsed.values[1], "decode"), tolerant);
    RaiseUnlessReadable(result, input);
    return TextOf(result, KORVEL_PLAIN);
  });
}

PyObject* FastEncode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Arguments parsed;
  if (!ParseArguments("encode", {"address", "form", "charset"}, 2, args, nargs, kwnames, parsed)) return nullptr;
  return Translated([&] {
    Input input;
    InputOf(parsed.values[0], "encode", "address", input);
    const korvel_form form = FormOf(parsed.values[1], "encode");
    return TextOf(Read(input, CharsetArgument(parsed.values[2], "encode"), false), form);
  });
}

PyObject* FastConvert(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Arguments parsed;
  if (!ParseArguments("convert", {"text", "charset", "tolerant"}, 1, args, nargs, kwnames, parsed)) return nullptr;
  return Translated([&] {
    Input input;
    InputOf(parsed.values[0], "convert", "text", input);
    const bool tolerant = TolerantArgument(parsed.values[2], "convert");
    return Convert(input, CharsetArgument(parsed.values[1], "convert"), tolerant);
  });
}

constexpr const char* kEncodeDoc = R"(encode(address, form, charset='auto')
--

The link of `address` in `form` ("flashget", "qqdl", "thunder", or "plain"
for the plain address), as korvel-cli -t FORM gives it.  `address` is str
(its characters go into the link in the charset: GBK by default; lone
surrogates that escape bytes, as decode() gives them, are those bytes) or
bytes (the address's own bytes, carried unchanged).  A link given as the
address is read first, so any form converts into any other.)";

constexpr const char* kDecodeDoc = R"(decode(link, charset='auto', tolerant=False)
--

The plain address of `link` (str, or bytes as they are), as korvel-cli -t
plain shows it: its bytes read by the charset ("auto" picks the reading a
person would, GBK or UTF-8); bytes that form no character come back as lone
surrogates, as os.fsdecode gives them, and encode() takes them back.  With
tolerant=True the link is read as found on web pages, repairing what pages
and posts do to links.  Raises LinkError when `link` is no link or reads as
no usable address (nothing, control bytes, markers astray, cut short), with
korvel-cli's words.)";

constexpr const char* kConvertDoc = R"(convert(text, charset='auto', tolerant=False)
--

`text` (an address or a link, str or bytes) in every form, as a Conversion,
as one line of korvel-cli --json gives it: the flashget, qqdl and thunder
links, the plain address as text and its bytes (address_bytes), the repairs
made, the form the text was in, korvel-cli's warnings, and the names of what
the reading noticed.)";

}  // namespace

PYBIND11_MODULE(_korvel, m) {
  m.doc() = "The compiled part of korvel: libkorvel's functions for Python (see the korvel package).";
  korvel::python::TranslateFailures();
  const auto exception = [&](const char* name, const char* doc, std::initializer_list<PyObject*> bases) {
    py::tuple base_tuple(bases.size());
    std::size_t i = 0;
    for (PyObject* base : bases) base_tuple[i++] = py::handle(base);
    PyObject* made = PyErr_NewExceptionWithDoc((std::string("korvel.") + name).c_str(), doc,
                                               bases.size() == 0 ? nullptr : base_tuple.ptr(), nullptr);
    if (made == nullptr) throw py::error_already_set();
    m.add_object(name, py::handle(made));
    return made;
  };
  errors.base = exception("Error",
                          "What the korvel module reports as failed; raised itself for a fault inside the library "
                          "(please report it).",
                          {});
  errors.link = exception("LinkError",
                          "The input is no link, or a link that reads as no usable address; its reason says why "
                          "in a word: not-a-link, decodes-to-nothing, control-bytes, markers-astray, looks-cut or "
                          "unreadable.",
                          {errors.base, PyExc_ValueError});
  errors.argument = exception("ArgumentError",
                              "An argument's value that korvel cannot take: an unknown form or charset name, a str "
                              "with a lone surrogate that stands for nothing, tolerant=False for compressed input or a web "
                              "archive.",
                              {errors.base, PyExc_ValueError});
  errors.argument_type = exception("ArgumentTypeError",
                                   "An argument of the wrong type, or arguments that do not fit the function's.",
                                   {errors.base, PyExc_TypeError});
  errors.out_of_memory = exception("OutOfMemoryError", "Memory ran out.", {errors.base, PyExc_MemoryError});
  errors.busy = exception("BusyError", "A scanner was called while another thread's call on it was under way.",
                          {errors.base, PyExc_RuntimeError});

  conversion_type = MakeType("korvel.Conversion", "One input in every form, as one line of korvel-cli --json.",
                             conversion_fields);
  link_type = MakeType("korvel.Link",
                       "A link found by korvel.scan or korvel.archive, as korvel-cli --scan --json lists it: where "
                       "it starts, the link as found, its plain address, its repairs and notices, and in a web "
                       "archive its page and record.",
                       link_fields);
  m.add_object("Conversion", py::handle(reinterpret_cast<PyObject*>(conversion_type)));
  m.add_object("Link", py::handle(reinterpret_cast<PyObject*>(link_type)));
  m.attr("library_version") = korvel_version();
  m.attr("__version__") = KORVEL_PYTHON_VERSION;

  static PyMethodDef fast[] = {
      {"decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FastDecode)),
       METH_FASTCALL | METH_KEYWORDS, kDecodeDoc},
      {"encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FastEncode)),
       METH_FASTCALL | METH_KEYWORDS, kEncodeDoc},
      {"convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FastConvert)),
       METH_FASTCALL | METH_KEYWORDS, kConvertDoc},
  };
  for (PyMethodDef& def : fast) {
    m.add_object(def.ml_name, py::reinterpret_steal<py::object>(PyCFunction_NewEx(&def, nullptr, m.attr("__name__").ptr())));
  }
  py::options options;
  options.disable_function_signatures();  // the docstrings give them, as Python's own functions do
  py::class_<Scanner>(m, "Scanner", "A scan fed a piece at a time (korvel.Scanner uses it).")
      .def(py::init<py::handle, py::handle>(), py::arg("tolerant"), py::arg("charset"))
      .def("feed", &Scanner::Feed, py::arg("data"),
           "feed(data) -> list: the links (and skipped links' warnings) that `data` brought")
      .def("finish", &Scanner::Finish, "finish() -> list: the links still open at the end of the input");
}
