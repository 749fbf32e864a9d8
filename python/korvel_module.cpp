// SPDX-License-Identifier: MIT
// korvel._korvel: Python's way into libkorvel (korvel.h).  It converts
// Python's values into the interface's and its results into Python's; every
// rule is the library's.  korvel/__init__.py puts the public names together.
#include <pybind11/pybind11.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "held_buffer.h"
#include "korvel.h"

namespace py = pybind11;

namespace {

// Inputs longer than this are read with the GIL released, so that other
// threads run meanwhile; shorter ones cost less than releasing it would.
constexpr std::size_t kLongInput = std::size_t{64} << 10;
// Results up to this size are written on the stack first.
constexpr std::size_t kShortResult = 2048;

PyObject* base_error = nullptr;  // korvel.Error
PyObject* link_error = nullptr;  // korvel.LinkError

[[noreturn]] void ThrowStatus(korvel_status status) {
  if (status == KORVEL_OUT_OF_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(std::string("korvel: ") + korvel_status_message(status));
}

void Check(korvel_status status) {
  if (status != KORVEL_OK) ThrowStatus(status);
}

// ---- Arguments ------------------------------------------------------------

// An address, link or text as bytes, and whether it came as bytes.
struct Input {
  std::string_view bytes;
  bool is_bytes = false;
};

// `object` must be str or bytes; a str is read as its UTF-8.  The bytes
// stay valid as long as `object` does.
Input InputOf(py::handle object, const char* function, const char* argument) {
  if (PyUnicode_Check(object.ptr())) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {{data, static_cast<std::size_t>(size)}, false};
  }
  if (PyBytes_Check(object.ptr())) {
    return {{PyBytes_AS_STRING(object.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(object.ptr()))}, true};
  }
  throw py::type_error(std::string(function) + "() argument '" + argument + "' must be str or bytes, not " +
                       Py_TYPE(object.ptr())->tp_name);
}

std::string_view NameOf(py::handle object, const char* function, const char* argument) {
  if (!PyUnicode_Check(object.ptr())) {
    throw py::type_error(std::string(function) + "() argument '" + argument + "' must be str, not " +
                         Py_TYPE(object.ptr())->tp_name);
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
  if (data == nullptr) throw py::error_already_set();
  return {data, static_cast<std::size_t>(size)};
}

korvel_charset CharsetOf(py::handle object, const char* function) {
  const std::string_view name = NameOf(object, function, "charset");
  korvel_charset charset;
  if (korvel_charset_named(name.data(), name.size(), &charset) != KORVEL_OK) {
    throw py::value_error("unknown charset '" + std::string(name) + "' (use auto, gbk, gb18030 or utf-8)");
  }
  return charset;
}

korvel_form FormOf(py::handle object, const char* function) {
  const std::string_view name = NameOf(object, function, "form");
  korvel_form form;
  if (korvel_form_named(name.data(), name.size(), &form) != KORVEL_OK) {
    throw py::value_error("unknown form '" + std::string(name) + "' (use flashget, qqdl, thunder or plain)");
  }
  return form;
}

bool FlagOf(py::handle object, const char* function, const char* argument) {
  if (!PyBool_Check(object.ptr())) {
    throw py::type_error(std::string(function) + "() argument '" + argument + "' must be bool, not " +
                         Py_TYPE(object.ptr())->tp_name);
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
  if (status != KORVEL_BUFFER_TOO_SMALL) ThrowStatus(status);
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
  return py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(size)));
}

py::object TextOf(const korvel_result* result, korvel_form form) {
  if (form != KORVEL_PLAIN) {
    // A link is ASCII: it is written straight into the str it becomes.
    std::size_t size = 0;
    const korvel_status status = korvel_result_text(result, form, nullptr, 0, &size);
    if (status != KORVEL_BUFFER_TOO_SMALL) ThrowStatus(status == KORVEL_OK ? KORVEL_INVALID_ARGUMENT : status);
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

py::object NoticeMessage(const korvel_result* result, std::size_t i) {
  return Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_notice_message(result, i, b, c, s); },
               MakeStr);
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
  std::string message = "'" + std::string(input.bytes.substr(0, 60)) + (input.bytes.size() > 60 ? "…" : "") + "' ";
  std::string_view reason = "unreadable";  // the same words as JavaScript's LinkError.reason
  if (check == KORVEL_NOT_A_LINK) {
    message += "is no link: it starts with none of thunder://, flashget://, qqdl://";
    reason = "not-a-link";
  } else {
    for (std::size_t i = 0; i < korvel_result_notice_count(result); ++i) {
      const std::string_view name = korvel_notice_name(korvel_result_notice(result, i));
      if (name == "decodes-to-nothing" || name == "control-bytes" || name == "markers-astray" || name == "looks-cut") {
        message += py::cast<std::string>(NoticeMessage(result, i));
        reason = name;
        break;
      }
    }
  }
  py::object error = py::reinterpret_borrow<py::object>(link_error)(message);
  error.attr("reason") = py::str(reason.data(), reason.size());
  PyErr_SetObject(link_error, error.ptr());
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

// ---- Functions ------------------------------------------------------------------

constexpr const char* kEncodeDoc = R"(encode(address, form, charset='auto')
--

The link of `address` in `form` ("flashget", "qqdl", "thunder", or "plain"
for the plain address), as korvel-cli -t FORM gives it.  `address` is str
(its characters go into the link in the charset: GBK by default) or bytes
(the address's own bytes, carried unchanged).  A link given as the address is
read first, so any form converts into any other.)";

constexpr const char* kDecodeDoc = R"(decode(link, charset='auto', tolerant=False)
--

The plain address of `link` (str, or bytes as they are), as korvel-cli -t
plain shows it: its bytes read by the charset ("auto" picks the reading a
person would, GBK or UTF-8).  With tolerant=True the link is read as found on
web pages, repairing what pages and posts do to links.  Raises LinkError when
`link` is no link or reads as no usable address (nothing, control bytes,
markers astray, cut short), with korvel-cli's words.)";

constexpr const char* kConvertDoc = R"(convert(text, charset='auto', tolerant=False) -> Conversion

`text` (an address or a link, str or bytes) in every form, as one line of
korvel-cli --json gives it: the flashget, qqdl and thunder links, the plain
address as text and its bytes (address_bytes), the repairs made, the form the
text was in, and korvel-cli's warnings.)";

py::object Convert(py::handle text, py::handle charset, py::handle tolerant) {
  const Input input = InputOf(text, "convert", "text");
  const korvel_result* result = Read(input, CharsetOf(charset, "convert"), FlagOf(tolerant, "convert", "tolerant"));
  return NewRecord(conversion_type,
                   {TextOf(result, KORVEL_FLASHGET), TextOf(result, KORVEL_QQDL), TextOf(result, KORVEL_THUNDER),
                    TextOf(result, KORVEL_PLAIN),
                    Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_address_bytes(result, b, c, s); },
                          MakeBytes),
                    RepairsOf(result), py::str(kFormNames[korvel_result_form(result)]), WarningsOf(result)});
}

// ---- Scanning -------------------------------------------------------------------

struct ScannerFree {
  void operator()(korvel_scanner* scanner) const { korvel_scanner_free(scanner); }
};

// A scan fed a piece at a time; each call returns what the piece brought:
// Link records, and for a link too long to read, korvel-cli's warning as a
// str.
class Scanner {
public:
  Scanner(py::handle tolerant, py::handle charset) {
    korvel_scanner* made = nullptr;
    const unsigned flags = FlagOf(tolerant, "scan", "tolerant") ? KORVEL_TOLERANT : 0u;
    Check(korvel_scanner_new(CharsetOf(charset, "scan"), flags, nullptr, 0, &made));
    scanner_.reset(made);
  }

  py::list Feed(py::handle data) {
    const korvel::python::OneCallAtATime one(busy_);
    const korvel::python::HeldBuffer held(data, "feed");
    std::string_view bytes = held.bytes();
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
      bytes.remove_prefix(taken);
    }
    return found;
  }

  py::list Finish() {
    const korvel::python::OneCallAtATime one(busy_);
    korvel_status status;
    {
      py::gil_scoped_release released;
      status = korvel_scanner_finish(scanner_.get());
    }
    py::list found;
    Take(found);
    Check(status);
    return found;
  }

private:
  void Take(py::list& found) {
    const korvel_result* link = nullptr;
    for (korvel_status status; (status = korvel_scanner_next(scanner_.get(), &link)) != KORVEL_END;) {
      if (status == KORVEL_TOO_LONG) {
        found.append(NoticeMessage(link, 0));
        continue;
      }
      if (status != KORVEL_OK) return;  // out of memory: the feed says so
      found.append(NewRecord(link_type,
                             {py::int_(korvel_result_offset(link)),
                              Bytes([&](char* b, std::size_t c, std::size_t* s) { return korvel_result_input(link, b, c, s); },
                                    MakeStr),
                              TextOf(link, KORVEL_PLAIN), RepairsOf(link)}));
    }
  }

  std::unique_ptr<korvel_scanner, ScannerFree> scanner_;
  bool busy_ = false;  // a call is under way (OneCallAtATime)
};

std::vector<PyStructSequence_Field> conversion_fields = {
    {"flashget", "the FlashGet link"},
    {"qqdl", "the QQ Whirlwind link"},
    {"thunder", "the Thunder link"},
    {"plain", "the plain address as text, as korvel-cli -t plain shows it"},
    {"address_bytes", "the address's bytes, as its links carry them"},
    {"repairs", "the names of the repairs the tolerant reader made"},
    {"form", "the form the input was in: 'plain', 'flashget', 'qqdl' or 'thunder'"},
    {"warnings", "what korvel-cli would warn of, in its words"},
};
std::vector<PyStructSequence_Field> link_fields = {
    {"offset", "the byte offset of the link's first byte in the input, from 0"},
    {"link", "the link as found"},
    {"address", "its plain address, as text"},
    {"repairs", "the names of the repairs made"},
};

// ---- Calls without pybind11's dispatch ---------------------------------------

// decode and encode are called in loops of millions: they take their
// arguments by CPython's vectorcall convention, which costs a fraction of
// pybind11's general dispatch, and turn C++ exceptions into Python's
// themselves.  Their arguments are read here, the rest is as above.
struct Arguments {
  std::array<PyObject*, 3> values{};  // by position; nullptr where not given
};

bool ParseArguments(const char* function, const std::array<const char*, 3>& names, std::size_t required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Arguments& parsed) {
  if (nargs > 3) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most 3 arguments (%zd given)", function, nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) parsed.values[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    std::size_t at = 0;
    while (at < names.size() && PyUnicode_CompareWithASCIIString(name, names[at]) != 0) ++at;
    if (at == names.size()) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
      return false;
    }
    if (parsed.values[at] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function, names[at]);
      return false;
    }
    parsed.values[at] = args[nargs + k];
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (parsed.values[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, names[i]);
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
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

korvel_charset CharsetArgument(PyObject* given, const char* function) {
  return given == nullptr ? KORVEL_CHARSET_AUTO : CharsetOf(given, function);
}

PyObject* FastDecode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Arguments parsed;
  if (!ParseArguments("decode", {"link", "charset", "tolerant"}, 1, args, nargs, kwnames, parsed)) return nullptr;
  return Translated([&] {
    const Input input = InputOf(parsed.values[0], "decode", "link");
    const bool tolerant = parsed.values[2] != nullptr && FlagOf(parsed.values[2], "decode", "tolerant");
    const korvel_result* result = Read(input, CharsetArgument(parsed.values[1], "decode"), tolerant);
    RaiseUnlessReadable(result, input);
    return TextOf(result, KORVEL_PLAIN);
  });
}

PyObject* FastEncode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Arguments parsed;
  if (!ParseArguments("encode", {"address", "form", "charset"}, 2, args, nargs, kwnames, parsed)) return nullptr;
  return Translated([&] {
    const Input input = InputOf(parsed.values[0], "encode", "address");
    const korvel_form form = FormOf(parsed.values[1], "encode");
    return TextOf(Read(input, CharsetArgument(parsed.values[2], "encode"), false), form);
  });
}

}  // namespace

PYBIND11_MODULE(_korvel, m) {
  m.doc() = "The compiled part of korvel: libkorvel's functions for Python (see the korvel package).";
  base_error = PyErr_NewExceptionWithDoc("korvel.Error", "What the korvel module reports as failed.", nullptr, nullptr);
  if (base_error == nullptr) throw py::error_already_set();
  m.add_object("Error", py::handle(base_error));
  // A LinkError is a korvel.Error and a ValueError alike.
  const py::tuple link_error_bases = py::make_tuple(py::handle(base_error), py::handle(PyExc_ValueError));
  link_error = PyErr_NewExceptionWithDoc("korvel.LinkError",
                                         "The input is no link, or a link that reads as no usable address; "
                                         "its reason says why in a word: not-a-link, decodes-to-nothing, "
                                         "control-bytes, markers-astray, looks-cut or unreadable.",
                                         link_error_bases.ptr(), nullptr);
  if (link_error == nullptr) throw py::error_already_set();
  m.add_object("LinkError", py::handle(link_error));
  conversion_type = MakeType("korvel.Conversion", "One input in every form, as one line of korvel-cli --json.",
                             conversion_fields);
  link_type = MakeType("korvel.Link", "A link found by korvel.scan, as korvel-cli --scan --json lists it.", link_fields);
  m.add_object("Conversion", py::handle(reinterpret_cast<PyObject*>(conversion_type)));
  m.add_object("Link", py::handle(reinterpret_cast<PyObject*>(link_type)));
  m.attr("library_version") = korvel_version();

  static PyMethodDef fast[] = {
      {"decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FastDecode)),
       METH_FASTCALL | METH_KEYWORDS, kDecodeDoc},
      {"encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FastEncode)),
       METH_FASTCALL | METH_KEYWORDS, kEncodeDoc},
  };
  for (PyMethodDef& def : fast) {
    m.add_object(def.ml_name, py::reinterpret_steal<py::object>(PyCFunction_NewEx(&def, nullptr, m.attr("__name__").ptr())));
  }
  py::options options;
  options.disable_function_signatures();  // the docstrings give them, as Python's own functions do
  m.def("convert", &Convert, py::arg("text"), py::arg("charset") = "auto", py::arg("tolerant") = false, kConvertDoc);
  py::class_<Scanner>(m, "Scanner", "A scan fed a piece at a time (korvel.scan uses it).")
      .def(py::init<py::handle, py::handle>(), py::arg("tolerant"), py::arg("charset"))
      .def("feed", &Scanner::Feed, py::arg("data"), "feed(data) -> list: the links (and skipped links' warnings) that `data` brought")
      .def("finish", &Scanner::Finish, "finish() -> list: the links still open at the end of the input");
}
