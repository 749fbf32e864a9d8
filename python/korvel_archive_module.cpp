// SPDX-License-Identifier: MIT
// korvel._korvel_archive: libkorvel's archive scanner (korvel.h)
// for Python, under korvel.archive.  A module of its own beside _korvel.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>

#include "korvel.h"

namespace py = pybind11;

namespace {

void Check(korvel_status status) {
  if (status == KORVEL_OK) return;
  if (status == KORVEL_OUT_OF_MEMORY) throw std::bad_alloc();
  throw py::value_error(korvel_status_message(status));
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
  ArchiveScanner(const std::string& name, const std::string& charset) {
    korvel_archive_scanner* made = nullptr;
    Check(korvel_archive_scanner_new(CharsetNamed(charset), name.data(), name.size(), &made));
    scanner_.reset(made);
  }

  py::bytes Feed(py::buffer data) {
    const py::buffer_info info = data.request();
    const std::string_view bytes(static_cast<const char*>(info.ptr), static_cast<std::size_t>(info.size * info.itemsize));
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
    korvel_archive_counts counts{};
    korvel_archive_scanner_counts(scanner_.get(), &counts);
    py::list messages;
    for (std::size_t i = 0; i < counts.damaged; ++i) {
      std::size_t size = 0;
      korvel_archive_scanner_damage(scanner_.get(), i, nullptr, 0, &size);
      std::string message(size, '\0');
      Check(korvel_archive_scanner_damage(scanner_.get(), i, message.data(), size, &size));
      messages.append(py::str(message));
    }
    return messages;
  }

  py::dict Counts() const {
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
    korvel_archive_scanner_lines(scanner_.get(), nullptr, 0, &size);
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
};

}  // namespace

PYBIND11_MODULE(_korvel_archive, m) {
  m.doc() = "libkorvel's archive scanner for Python (see korvel.archive).";
  py::class_<ArchiveScanner>(m, "ArchiveScanner", "One input scanned as korvel-cli --scan --json scans a file.")
      .def(py::init<const std::string&, const std::string&>(), py::arg("name"), py::arg("charset") = "auto")
      .def("feed", &ArchiveScanner::Feed, py::arg("data"), "feed(data) -> bytes: the JSON lines that `data` completed")
      .def("finish", &ArchiveScanner::Finish, "finish() -> bytes: the JSON lines still open at the end of the input")
      .def("damage", &ArchiveScanner::Damage, "damage() -> list of str: each damaged part passed over, by byte offset")
      .def("counts", &ArchiveScanner::Counts, "counts() -> dict: bytes, scanned, records, links, damaged");
}
