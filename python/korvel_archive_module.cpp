// SPDX-License-Identifier: MIT
// korvel._korvel_archive: libkorvel's archive scanner (korvel.h)
// for Python, under korvel.archive.  A module of its own beside _korvel.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>

#include "held_buffer.h"
#include "korvel.h"

namespace py = pybind11;

namespace {

void Check(korvel_status status) {
  if (status == KORVEL_OK) return;
  if (status == KORVEL_OUT_OF_MEMORY) throw std::bad_alloc();
  throw py::value_error(korvel_status_message(status));
}

// A call made with no buffer, to learn the size it needs: too small is the answer.
void CheckSizeAsked(korvel_status status) {
  if (status != KORVEL_BUFFER_TOO_SMALL) Check(status);
}

korvel_charset CharsetNamed(const std::string& name) {
  korvel_charset charset;
  if (korvel_charset_named(name.data(), name.size(), &charset) != KORVEL_OK) {
    throw py::value_error("unknown charset '" + name + "' (use gbk, utf-8 or auto)");
  }
  return charset;
}

// One input fed a piece at a time; each call gives the JSON lines it made.
class ArchiveScanner {
public:
  // `name`: str, or bytes for a file name that is no UTF-8 (os.fsencode).
  ArchiveScanner(py::handle name, const std::string& charset) {
    std::string name_bytes;
    if (PyBytes_Check(name.ptr())) {
      name_bytes = py::cast<std::string>(name);
    } else if (PyUnicode_Check(name.ptr())) {
      // A file name that os.fsdecode gave carries its other bytes as
      // surrogates: they are its bytes again.
      name_bytes = py::cast<std::string>(py::reinterpret_borrow<py::str>(name).attr("encode")("utf-8", "surrogateescape"));
    } else {
      throw py::type_error("ArchiveScanner() argument 'name' must be str or bytes, not " +
                           std::string(Py_TYPE(name.ptr())->tp_name));
    }
    korvel_archive_scanner* made = nullptr;
    Check(korvel_archive_scanner_new(CharsetNamed(charset), name_bytes.data(), name_bytes.size(), &made));
    scanner_.reset(made);
  }

  py::bytes Feed(py::handle data) {
    const korvel::python::OneCallAtATime one(busy_);
    const korvel::python::HeldBuffer held(data, "feed");
    const std::string_view bytes = held.bytes();
    korvel_status status;
    {
      py::gil_scoped_release released;
      status = korvel_archive_scanner_feed(scanner_.get(), bytes.data(), bytes.size());
    }
    py::bytes lines = Lines();
    Check(status);
    return lines;
  }

  py::bytes Finish() {
    const korvel::python::OneCallAtATime one(busy_);
    korvel_status status;
    {
      py::gil_scoped_release released;
      status = korvel_archive_scanner_finish(scanner_.get());
    }
    py::bytes lines = Lines();
    Check(status);
    return lines;
  }

  py::list Damage() const {
    const korvel::python::OneCallAtATime one(busy_);
    korvel_archive_counts counts{};
    korvel_archive_scanner_counts(scanner_.get(), &counts);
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
  }

  py::dict Counts() const {
    const korvel::python::OneCallAtATime one(busy_);
    korvel_archive_counts counts{};
    korvel_archive_scanner_counts(scanner_.get(), &counts);
    py::dict out;
    out["bytes"] = counts.bytes_in;
    out["scanned"] = counts.bytes_scanned;
    out["records"] = counts.records;
    out["links"] = counts.links;
    out["damaged"] = counts.damaged;
    return out;
  }

private:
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
  py::class_<ArchiveScanner>(m, "ArchiveScanner", "One input scanned as korvel-cli --scan --json scans a file.")
      .def(py::init<py::handle, const std::string&>(), py::arg("name"), py::arg("charset") = "auto")
      .def("feed", &ArchiveScanner::Feed, py::arg("data"), "feed(data) -> bytes: the JSON lines that `data` completed")
      .def("finish", &ArchiveScanner::Finish, "finish() -> bytes: the JSON lines still open at the end of the input")
      .def("damage", &ArchiveScanner::Damage, "damage() -> list of str: each damaged part passed over, by byte offset")
      .def("counts", &ArchiveScanner::Counts, "counts() -> dict: bytes, scanned, records, links, damaged");
}
