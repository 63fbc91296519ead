// Stepping Python coroutines from C++ coroutines: one driver per Python coroutine, on the
// same loop as everything else, with no thread and no second loop.
#include "python_tasks.hpp"

#include <exception>
#include <utility>

#include "bind_type.hpp"

namespace velmora::modules {

namespace {

// The test goes by methods and not by type, so a plain generator passes as well as an `async def`
// coroutine.
bool is_coroutine(const py::object& result) {
    return py::hasattr(result, "send") && py::hasattr(result, "throw");
}

// Sends into the coroutine until it returns; each value it yields must be an Awaitable,
// whose outcome goes back in (None, or the failure thrown at the await).
QCoro::Task<> drive(py::object coroutine) {
    const py::object send = coroutine.attr("send");
    const py::object throw_into = coroutine.attr("throw");
    std::exception_ptr failure;
    for (;;) {
        py::object yielded;
        try {
            // std::exchange empties failure before the step, so one failure is thrown in once and
            // the next round goes back to sending None.
            yielded = failure ? throw_into(python_exception(std::exchange(failure, nullptr)))
                              : send(py::none());
        } catch (py::error_already_set& error) {
            // StopIteration is how a Python coroutine returns; the return value it carries is
            // dropped.
            if (error.matches(PyExc_StopIteration)) {
                co_return;
            }
            throw;
        }
        if (!py::isinstance<Awaitable>(yielded)) {
            // Kept for the next turn of the loop, which throws it in at the offending await, where
            // the Python code can catch it.
            failure = std::make_exception_ptr(py::type_error(
                "the toolkit's runner awaits only toolkit and application operations, not " +
                py::repr(yielded).cast<std::string>()));
            continue;
        }
        try {
            // yielded lives in this frame across the suspension, which keeps the Awaitable alive
            // while its own wait() is running.
            co_await yielded.cast<Awaitable&>().wait();
        } catch (...) {
            failure = std::current_exception();
        }
    }
}

struct PythonHandler {
    py::object callable;

    // Not a coroutine itself: call_and_await takes its own copy of callable, so a handler that
    // replaces this object on its control while running keeps its callable.
    QCoro::Task<> operator()(toolkit::ControlEvent event) const {
        return call_and_await(callable, py::cast(std::move(event)));
    }
};

}  // namespace

Awaitable::Awaitable(QCoro::Task<> task, std::string what, py::object owner)
    : task_(std::move(task)), what_(std::move(what)), owner_(std::move(owner)) {}

QCoro::Task<> Awaitable::wait() {
    if (!task_) {
        throw std::runtime_error(what_ + " is awaited already");
    }
    // The task is taken out before the first suspension, so a second wait() finds task_ empty and
    // throws even while the first is still running.
    auto task = std::move(*task_);
    task_.reset();
    try {
        co_await std::move(task);
    } catch (...) {
        finished_ = true;
        owner_ = py::none();
        throw;
    }
    // Set before the waiter resumes: the driver then sends None, __next__ runs again and has to
    // find finished_ true to raise StopIteration, which ends the Python await.
    finished_ = true;
    owner_ = py::none();
}

void define_awaitable(py::module_& scope) {
    bind_type<Awaitable>(scope, "Awaitable", [&] {
        py::class_<Awaitable>(scope, "Awaitable")
            .def("__await__", [](py::object self) { return self; })
            // Yields itself to the driver until its task is done, then returns None.
            .def("__next__",
                 [](py::object self) -> py::object {
                     if (self.cast<const Awaitable&>().finished()) {
                         throw py::stop_iteration();
                     }
                     return self;
                 })
            .def("__repr__", [](const Awaitable& awaitable) {
                return "<toolkit awaitable " + awaitable.what() + ">";
            });
    });
}

namespace {
bool interrupt_noted = false;  // only touched with the interpreter's lock held
}  // namespace

QCoro::Task<> call_and_await(py::object callable, py::object argument) {
    try {
        const std::string what = py::repr(callable).cast<std::string>();
        // A failure in the call itself and one raised later while awaiting both reach the handler
        // below.
        co_await awaited(callable(std::move(argument)), what);
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_KeyboardInterrupt)) {
            interrupt_noted = true;
        }
        throw;
    }
}

bool take_noted_interrupt() {
    // Reading clears the note, so one noted Ctrl-C is raised once by the poll in run_app.
    return std::exchange(interrupt_noted, false);
}

QCoro::Task<> awaited(py::object result, std::string what) {
    if (result.is_none()) {
        co_return;
    }
    if (py::isinstance<Awaitable>(result)) {
        co_await result.cast<Awaitable&>().wait();
    } else if (is_coroutine(result)) {
        co_await drive(std::move(result));
    } else {
        throw py::type_error(what + " gave " + py::repr(result).cast<std::string>() +
                             ", which the toolkit cannot await");
    }
}

py::object python_exception(std::exception_ptr failure) {
    // Translation sets Python's error indicator and error_already_set takes it off again, so the
    // exception is returned as an object with no error left pending. A std::runtime_error, for
    // instance, comes out as RuntimeError.
    py::detail::translate_exception(failure);
    py::error_already_set raised;
    return raised.value();
}

toolkit::EventHandler python_handler(py::object callable) {
    if (callable.is_none()) {
        return {};
    }
    // Checked here so that a bad handler fails at the assignment and not at its first event.
    if (!PyCallable_Check(callable.ptr())) {
        throw py::type_error("an event handler must be callable, not " +
                             py::repr(callable).cast<std::string>());
    }
    return PythonHandler{std::move(callable)};
}

py::object handler_object(const toolkit::EventHandler& handler) {
    if (!handler) {
        return py::none();
    }
    // Unwrapping gives Python back the very callable it assigned, not a wrapper around it.
    if (const auto* python = handler.target<PythonHandler>()) {
        return python->callable;
    }
    // The lambda holds a copy of the handler, so it keeps working after the control is given
    // another one.
    return py::cpp_function(
        [handler](toolkit::ControlEvent event) {
            return Awaitable(handler(std::move(event)), "event handler", py::none());
        },
        py::arg("event"));
}

}  // namespace velmora::modules
