// SPDX-License-Identifier: MIT
// What the modules share: korvel's exceptions, the bytes of a buffer object
// held for a call, and a guard that keeps a scanner to one call at a time.
#pragma once

#include <pybind11/pybind11.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "korvel.h"

namespace korvel::python {

// korvel.Error and its subclasses, made by _korvel and looked up by
// _korvel_archive when each module starts.
struct Errors {
  PyObject* base = nullptr;           // korvel.Error: a fault of the library's own
  PyObject* link = nullptr;           // LinkError (ValueError)
  PyObject* argument = nullptr;       // ArgumentError (ValueError)
  PyObject* argument_type = nullptr;  // ArgumentTypeError (TypeError)
  PyObject* out_of_memory = nullptr;  // OutOfMemoryError (MemoryError)
  PyObject* busy = nullptr;           // BusyError (RuntimeError)
};
inline Errors errors;

// A failure to raise as `type` with `message`; Raised() turns it into
// Python's exception.
struct Failure {
  PyObject* type;
  std::string message;
};

[[noreturn]] inline void Fail(PyObject* type, std::string message) { throw Failure{type, std::move(message)}; }

[[noreturn]] inline void FailStatus(korvel_status status) {
  if (status == KORVEL_OUT_OF_MEMORY) throw std::bad_alloc();
  Fail(errors.base, std::string("korvel: ") + korvel_status_message(status));
}

inline void Check(korvel_status status) {
  if (status != KORVEL_OK) FailStatus(status);
}

inline std::string TypeName(pybind11::handle object) { return Py_TYPE(object.ptr())->tp_name; }

// Sets Python's exception for the C++ exception in flight, each failure as
// a korvel.Error, the memory that Python itself ran out of included.  For
// a catch (...) block.
inline void SetRaised() {
  try {
    throw;
  } catch (const Failure& failure) {
    PyErr_SetString(failure.type, failure.message.c_str());
  } catch (pybind11::error_already_set& error) {
    if (error.matches(PyExc_MemoryError) && !error.matches(errors.base)) {
      PyErr_SetString(errors.out_of_memory, "out of memory");
    } else {
      error.restore();
    }
  } catch (const std::bad_alloc&) {
    PyErr_SetString(errors.out_of_memory, "out of memory");
  } catch (const std::exception& error) {
    PyErr_SetString(errors.base, error.what());
  }
}

// Runs `call` for pybind11, which passes a Python exception on without its
// translators: one of memory becomes korvel's here, the rest there.
template <class Call>
auto Guarded(Call call) -> decltype(call()) {
  try {
    return call();
  } catch (pybind11::error_already_set& error) {
    if (error.matches(PyExc_MemoryError) && !error.matches(errors.base)) throw std::bad_alloc();
    throw;
  }
}

// pybind11's translator for the failures above, for the module in hand.
inline void TranslateFailures() {
  pybind11::register_local_exception_translator([](std::exception_ptr raised) {
    if (!raised) return;
    try {
      std::rethrow_exception(raised);
    } catch (...) {
      SetRaised();
    }
  });
}

// The bytes of a bytes-like object, as one run in memory, held (the object
// cannot be resized or closed) until this is destroyed.  A view whose bytes
// are not one run (a memoryview with a step) is refused: its bytes would be
// read as if they were.
class HeldBuffer {
public:
  HeldBuffer(pybind11::handle object, const char* function) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      Fail(errors.argument_type, std::string(function) +
                                     "() argument 'data' must be a bytes-like object whose bytes are one run "
                                     "(bytes, bytearray, a contiguous memoryview), not " +
                                     TypeName(object));
    }
  }
  ~HeldBuffer() { PyBuffer_Release(&view_); }
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;

  [[nodiscard]] std::string_view bytes() const {
    return {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

private:
  Py_buffer view_{};
};

// Marks a scanner busy for one call.  Its calls let other threads run while
// they work, so a second thread could call it meanwhile: that call is a
// BusyError instead of two threads in one scan.  Made and dropped with the
// GIL held, which orders the checks.
class OneCallAtATime {
public:
  explicit OneCallAtATime(bool& busy) : busy_(busy) {
    if (busy_) Fail(errors.busy, "this scanner is in use by another thread");
    busy_ = true;
  }
  ~OneCallAtATime() { busy_ = false; }
  OneCallAtATime(const OneCallAtATime&) = delete;
  OneCallAtATime& operator=(const OneCallAtATime&) = delete;

private:
  bool& busy_;
};

}  // namespace korvel::python
