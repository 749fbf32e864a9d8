// SPDX-License-Identifier: MIT
// korvel._korvel_archive: libkorvel's archive scanner (korvel.h)
// for Python, under korvel.archive.  A module of its own beside _korvel,
// whose exceptions it raises.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>

#include "binding.h"
#include "korvel.h"

namespace py = pybind11;
using korvel::python::Check;
using korvel::python::errors;
using korvel::python::Fail;
using korvel::python::Guarded;

namespace {

// A call made with no buffer, to learn the size it needs: too small is the answer.
void CheckSizeAsked(korvel_status status) {
  if (status != KORVEL_BUFFER_TOO_SMALL) Check(status);
}

korvel_charset CharsetOf(py::handle name) {
  if (!PyUnicode_Check(name.ptr())) {
    Fail(errors.argument_type,
         "ArchiveScanner() argument 'charset' must be str, not " + korvel::python::TypeName(name));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
  if (data == nullptr) PyErr_Clear();  // a name with a lone surrogate names nothing
  korvel_charset charset;
  if (data == nullptr || korvel_charset_named(data, static_cast<std::size_t>(size), &charset) != KORVEL_OK) {
    Fail(errors.argument, "unknown charset " + py::repr(name).cast<std::string>() + " (use auto, gbk, gb18030 or utf-8)");
  }
  return charset;
}

// One input fed a piece at a time; each call gives the JSON lines it made.
class ArchiveScanner {
public:
  // `name`: str, or bytes for a file name that is no UTF-8 (os.fsencode).
  ArchiveScanner(py::handle name, py::handle charset) {
    std::string name_bytes;
    if (PyBytes_Check(name.ptr())) {
      name_bytes = py::cast<std::string>(name);
    } else if (PyUnicode_Check(name.ptr())) {
      // A file name that os.fsdecode gave carries its other bytes as
      // surrogates: they are its bytes again.
      PyObject* encoded = PyUnicode_AsEncodedString(name.ptr(), "utf-8", "surrogateescape");
      if (encoded == nullptr) {
        PyErr_Clear();
        Fail(errors.argument, "ArchiveScanner() argument 'name' holds a lone surrogate that escapes no byte");
      }
      name_bytes = py::cast<std::string>(py::reinterpret_steal<py::bytes>(encoded));
    } else {
      Fail(errors.argument_type,
           "ArchiveScanner() argument 'name' must be str or bytes, not " + korvel::python::TypeName(name));
    }
    korvel_archive_scanner* made = nullptr;
    Check(korvel_archive_scanner_new(CharsetOf(charset), name_bytes.data(), name_bytes.size(), &made));
    scanner_.reset(made);
  }

  py::bytes Feed(py::handle data) {
    return Guarded([&] {
      const korvel::python::OneCallAtATime one(busy_);
      const korvel::python::HeldBuffer held(data, "feed");
      std::string_view bytes = held.bytes();
      // The scanner takes a bounded piece a call: the lines of each are
      // taken before the next, and handed over together.
      py::list pieces;
      do {
        std::size_t taken = 0;
        korvel_status status;
        {
          py::gil_scoped_release released;
          status = korvel_archive_scanner_feed(scanner_.get(), bytes.data(), bytes.size(), &taken);
        }
        py::bytes lines = Lines();
        if (PyBytes_GET_SIZE(lines.ptr()) > 0) pieces.append(lines);
        Check(status);
        if (taken == 0 && !bytes.empty()) korvel::python::FailStatus(KORVEL_INTERNAL);  // it takes some of what it is given
        bytes.remove_prefix(taken);
      } while (!bytes.empty());
      if (pieces.size() == 1) return py::reinterpret_borrow<py::bytes>(pieces[0]);
      return py::bytes("").attr("join")(pieces).cast<py::bytes>();
    });
  }

  py::bytes Finish() {
    return Guarded([&] {
      const korvel::python::OneCallAtATime one(busy_);
      korvel_status status;
      {
        py::gil_scoped_release released;
        status = korvel_archive_scanner_finish(scanner_.get());
      }
      py::bytes lines = Lines();
      Check(status);
      return lines;
    });
  }

  py::list Damage() const {
    return Guarded([&] {
      const korvel::python::OneCallAtATime one(busy_);
      const korvel_archive_counts counts = CountsNow();
      py::list messages;
      for (std::size_t i = 0; i < counts.damaged; ++i) {
        std::size_t size = 0;
        CheckSizeAsked(korvel_archive_scanner_damage(scanner_.get(), i, nullptr, 0, &size));
        std::string message(size, '\0');
        Check(korvel_archive_scanner_damage(scanner_.get(), i, message.data(), size, &size));
        // UTF-8 always (what came from the archive is shown \xHH); "replace"
        // keeps a message readable should that ever fail.
        PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
        if (text == nullptr) throw py::error_already_set();
        messages.append(py::reinterpret_steal<py::str>(text));
      }
      return messages;
    });
  }

  py::dict Counts() const {
    return Guarded([&] {
      const korvel::python::OneCallAtATime one(busy_);
      const korvel_archive_counts counts = CountsNow();
      py::dict out;
      out["bytes"] = counts.bytes_in;
      out["scanned"] = counts.bytes_scanned;
      out["records"] = counts.records;
      out["links"] = counts.links;
      out["damaged"] = counts.damaged;
      return out;
    });
  }

private:
  korvel_archive_counts CountsNow() const {
    korvel_archive_counts counts{};
    counts.size = sizeof counts;
    Check(korvel_archive_scanner_counts(scanner_.get(), &counts));
    return counts;
  }

  // The lines made, taken straight into a bytes object of their size.
  py::bytes Lines() {
    std::size_t size = 0;
    CheckSizeAsked(korvel_archive_scanner_lines(scanner_.get(), nullptr, 0, &size));
    PyObject* lines = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (lines == nullptr) throw py::error_already_set();
    py::bytes owned = py::reinterpret_steal<py::bytes>(lines);
    Check(korvel_archive_scanner_lines(scanner_.get(), PyBytes_AS_STRING(lines), size, &size));
    return owned;
  }

  struct Free {
    void operator()(korvel_archive_scanner* scanner) const { korvel_archive_scanner_free(scanner); }
  };
  std::unique_ptr<korvel_archive_scanner, Free> scanner_;
  mutable bool busy_ = false;  // a call is under way (OneCallAtATime)
};

}  // namespace

PYBIND11_MODULE(_korvel_archive, m) {
  m.doc() = "libkorvel's archive scanner for Python (see korvel.archive).";
  // korvel's exceptions are _korvel's: one class each, whichever module raises it.
  const py::module_ korvel = py::module_::import("korvel._korvel");
  const auto error = [&](const char* name) { return py::object(korvel.attr(name)).release().ptr(); };
  errors.base = error("Error");
  errors.link = error("LinkError");
  errors.argument = error("ArgumentError");
  errors.argument_type = error("ArgumentTypeError");
  errors.out_of_memory = error("OutOfMemoryError");
  errors.busy = error("BusyError");
  korvel::python::TranslateFailures();
  py::options options;
  options.disable_function_signatures();  // the docstrings give them
  py::class_<ArchiveScanner>(m, "ArchiveScanner",
                             "ArchiveScanner(name, charset='auto'): one input scanned as korvel-cli --scan --json "
                             "scans a file named `name` (str, or bytes as os.fsencode gives them).  Feeding after "
                             "finish() starts a new input.  One thread at a time may use it.")
      .def(py::init<py::handle, py::handle>(), py::arg("name"), py::arg("charset") = "auto")
      .def("feed", &ArchiveScanner::Feed, py::arg("data"),
           "feed(data) -> bytes: the JSON lines that `data` (a bytes-like object) completed")
      .def("finish", &ArchiveScanner::Finish, "finish() -> bytes: the JSON lines still open at the end of the input")
      .def("damage", &ArchiveScanner::Damage,
           "damage() -> list of str: each damaged part passed over so far, \"byte offset N: what\"")
      .def("counts", &ArchiveScanner::Counts,
           "counts() -> dict: bytes (taken, as given), scanned (payload bytes), records, links, damaged");
}
