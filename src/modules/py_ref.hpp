// One owned reference to a Python object, released on every exit.
#pragma once

#include <Python.h>

#include <utility>

namespace velmora::modules {

class PyRef {
  public:
    explicit PyRef(PyObject* owned = nullptr) : object_(owned) {}
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    PyObject* object_;
};

}  // namespace velmora::modules
