// SPDX-License-Identifier: MIT
// What the modules' scanners share: the bytes of a buffer object, held for
// a call, and a guard that keeps a scanner to one call at a time.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel::python {

// The bytes of a bytes-like object, as one run in memory, held (the object
// cannot be resized or closed) until this is destroyed.  A view whose bytes
// are not one run (a memoryview with a step) is a TypeError: its bytes
// would be read as if they were.
class HeldBuffer {
public:
  HeldBuffer(pybind11::handle object, const char* function) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      throw pybind11::type_error(std::string(function) +
                                 "() argument 'data' must be a bytes-like object whose bytes are one run "
                                 "(bytes, bytearray, a contiguous memoryview), not " +
                                 std::string(Py_TYPE(object.ptr())->tp_name));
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
// RuntimeError instead of two threads in one scan.  Made and dropped with
// the GIL held, which orders the checks.
class OneCallAtATime {
public:
  explicit OneCallAtATime(bool& busy) : busy_(busy) {
    if (busy_) throw std::runtime_error("this scanner is in use by another thread");
    busy_ = true;
  }
  ~OneCallAtATime() { busy_ = false; }
  OneCallAtATime(const OneCallAtATime&) = delete;
  OneCallAtATime& operator=(const OneCallAtATime&) = delete;

private:
  bool& busy_;
};

}  // namespace korvel::python
