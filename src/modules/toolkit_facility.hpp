// The GUI toolkit as a Python facility: its runner, page, control event and controls.
#pragma once

#include <pybind11/pybind11.h>

#include "toolkit/page.hpp"

namespace velmora::modules {

namespace py = pybind11;

// Python's hold on the page of one window. The page itself lives inside the runner; once
// its window is gone, every use through the handle raises instead of reaching it.
class PageHandle {
  public:
    explicit PageHandle(toolkit::Page& page) : page_(&page) {}

    // The page; RuntimeError once its window is gone.
    toolkit::Page& get() const;
    bool alive() const { return page_ != nullptr; }
    void close() { page_ = nullptr; }

  private:
    toolkit::Page* page_;
};

// The toolkit's module object, made on first use and the same for the whole process.
py::object toolkit_facility();

// Binds the control types if that has not happened yet; needed before a control goes from
// C++ to Python, so that it arrives as its own type.
void require_control_types();

}  // namespace velmora::modules
