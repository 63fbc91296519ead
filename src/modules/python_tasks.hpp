// Python coroutines on Qt's one event loop: the awaitable that toolkit and application
// operations give Python, and the driver that steps a Python coroutine through them.
#pragma once

#include <pybind11/pybind11.h>

#include <QCoro/QCoroTask>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/control.hpp"

namespace velmora::modules {

namespace py = pybind11;

// A started C++ task, as Python's `await` sees it. `__await__` yields the awaitable itself
// once; the driver that receives it awaits the task and resumes the coroutine with None,
// or throws the task's failure into it.
class Awaitable {
  public:
    // `owner` is kept alive until the task is done (the object whose operation it runs).
    Awaitable(QCoro::Task<> task, std::string what, py::object owner);

    // Awaits the task once; a second await of the same awaitable is refused.
    QCoro::Task<> wait();
    bool finished() const { return finished_; }
    const std::string& what() const { return what_; }

  private:
    std::optional<QCoro::Task<>> task_;
    std::string what_;
    py::object owner_;
    bool finished_ = false;
};

// Registers Awaitable in `scope` (once per process).
void define_awaitable(py::module_& scope);

// Runs what a Python call gave back to its end: None, an Awaitable, or a coroutine, which
// is stepped on the loop. Anything else is a TypeError naming `what`.
QCoro::Task<> awaited(py::object result, std::string what);

// Calls `callable` with `argument` and awaits what it gives back, as the runner does with
// its target and the dispatch with a Python handler. Python raises a Ctrl-C wherever it next
// checks for signals, often inside such a task, where it would end only that task: it is
// noted, and the runner's next poll takes it and closes the window, as for a Ctrl-C that
// comes between steps.
QCoro::Task<> call_and_await(py::object callable, py::object argument);
bool take_noted_interrupt();

// The C++ failure as the Python exception the interpreter would raise for it.
py::object python_exception(std::exception_ptr failure);

// An event handler that calls a Python callable with the event and awaits what it gives.
toolkit::EventHandler python_handler(py::object callable);

// The handler as Python sees it: the callable it was made from, a callable that starts a
// C++ handler, or None.
py::object handler_object(const toolkit::EventHandler& handler);

}  // namespace velmora::modules
