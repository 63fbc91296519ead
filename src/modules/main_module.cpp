// The application module main: the toolkit and the logger as Python facilities, its
// settings, ColorTheme, Program, word_form and App bound for Python over src/app, and the
// entry guard that runs the window through the toolkit's runner.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <pybind11/stl_bind.h>

#include <Python.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/color_theme.hpp"
#include "app/module_location.hpp"
#include "app/program.hpp"
#include "app/settings.hpp"
#include "bind_type.hpp"
#include "core/word_form.hpp"
#include "module_protocol.hpp"
#include "platform/logger.hpp"
#include "python_tasks.hpp"
#include "toolkit/controls.hpp"
#include "toolkit_facility.hpp"

using Programs = std::vector<std::shared_ptr<velmora::app::Program>>;
// App.programs is the App's own list, not a copy made on each read.
PYBIND11_MAKE_OPAQUE(Programs)

namespace py = pybind11;
using namespace pybind11::literals;

namespace velmora::modules {
namespace {

using app::App;
using app::Program;

// Types that Python reaches only through main's objects (the logger, App.programs); their
// scope stays out of main's namespace.
py::module_ private_scope() {
    static PyObject* made = [] {
        PyObject* scope = PyModule_New("velmora.app");
        if (scope == nullptr) {
            throw py::error_already_set();
        }
        return scope;  // kept for the process, as pybind11's registry of its types is
    }();
    return py::reinterpret_borrow<py::module_>(made);
}

py::str text(std::string_view value) {
    return {value.data(), value.size()};
}

// What Python may still reach of each App it made: the App itself, while it lives, and
// the handle on the page its main received.
struct AppRecord {
    std::weak_ptr<App> app;
    std::shared_ptr<PageHandle> page;
};

std::unordered_map<const App*, AppRecord>& app_records() {
    static auto* records = new std::unordered_map<const App*, AppRecord>;
    return *records;
}

std::shared_ptr<App> new_app() {
    std::shared_ptr<App> made(new App(), [](App* application) {
        app_records().erase(application);
        delete application;
    });
    app_records()[made.get()].app = made;
    return made;
}

std::shared_ptr<App> owner_of(const Program& program) {
    const auto record = app_records().find(program._app);
    auto owner = record == app_records().end() ? nullptr : record->second.app.lock();
    if (!owner) {
        throw std::runtime_error("the App of program " + program.name.str() + " is gone");
    }
    return owner;
}

// The operations past main work on the controls main builds and on the live window.
void require_window(const App& application, const char* what) {
    // App::page gives way with the window; the handle recorded by App.main says it is gone.
    const auto& page = app_records().at(&application).page;
    if (!page || !application.tabs_container || !application.install_button ||
        !application.progress_bar || !application.error_message) {
        throw std::runtime_error(std::string(what) +
                                 " needs the window that App.main builds; await App.main first");
    }
    if (!page->alive() || !application.page) {
        throw std::runtime_error(std::string(what) + ": the App's window is gone");
    }
}

// A field holding one of the controls, read as that control's own type.
template <class Owner, class T>
auto control_field(std::shared_ptr<T> Owner::*field) {
    return [field](const Owner& owner) {
        require_control_types();
        return owner.*field;
    };
}

// main.logger: the application's one logger, for Python code.
struct Logger {};

// A message from Python is outside text: it cannot break a log line either.
template <spdlog::level::level_enum level>
void log_message(const Logger&, const std::string& message) {
    platform::logger().log(level, "{}", platform::loggable(message));
}

void define_logger(py::module_& m) {
    bind_type<Logger>(private_scope(), "Logger", [] {
        py::class_<Logger>(private_scope(), "Logger")
            .def("debug", &log_message<spdlog::level::debug>, "message"_a)
            .def("warning", &log_message<spdlog::level::warn>, "message"_a)
            .def("error", &log_message<spdlog::level::err>, "message"_a);
    });
    m.attr("logger") = Logger{};
}

void define_settings(py::module_& m) {
    m.attr("SILENT_INSTALLATION_TOOLTIP") = text(app::SILENT_INSTALLATION_TOOLTIP);
    m.attr("MANUAL_INSTALLATION_TOOLTIP") = text(app::MANUAL_INSTALLATION_TOOLTIP);
    m.attr("NO_INTERNET_ERROR") = text(app::NO_INTERNET_ERROR);
    m.attr("SERVER_ERROR") = text(app::SERVER_ERROR);
    m.attr("SILENT_INSTALLATION_ICON_URL") = text(app::SILENT_INSTALLATION_ICON_URL);
    m.attr("DOWNLOAD_CHUNK_SIZE") = app::DOWNLOAD_CHUNK_SIZE;
    m.attr("INSTALLATION_TIMEOUT_SECONDS") = app::INSTALLATION_TIMEOUT_SECONDS;
    m.attr("DOWNLOAD_DIRECTORY") = text(app::DOWNLOAD_DIRECTORY);
}

// Python reads a shared text as a plain str.
template <class Owner>
auto text_of(toolkit::SharedText Owner::*member) {
    return [member](const Owner& owner) {
        return (owner.*member).str();
    };
}

void define_color_theme(py::module_& m) {
    using app::ColorTheme;
    py::class_<ColorTheme>(m, "ColorTheme")
        .def(py::init([](std::string primary, std::string button_primary) {
                 return ColorTheme{std::move(primary), std::move(button_primary)};
             }),
             "primary"_a, "button_primary"_a)
        .def_property_readonly("primary", text_of(&ColorTheme::primary))
        .def_property_readonly("button_primary", text_of(&ColorTheme::button_primary))
        .def(
            "__eq__",
            [](const ColorTheme& a, const ColorTheme& b) {
                return a.primary == b.primary && a.button_primary == b.button_primary;
            },
            py::is_operator())
        .def("__repr__", [](const ColorTheme& theme) {
            return py::str("ColorTheme(primary={!r}, button_primary={!r})")
                .format(theme.primary.str(), theme.button_primary.str());
        });
}

void define_program(py::module_& m) {
    py::class_<Program, std::shared_ptr<Program>>(m, "Program")
        .def(py::init([](App& owner, std::string name, std::string description, std::string version,
                         std::string category, std::string icon_url, std::string install_args,
                         std::string download_link) {
                 return std::make_shared<Program>(owner, std::move(name), std::move(description),
                                                  std::move(version), std::move(category),
                                                  std::move(icon_url), std::move(install_args),
                                                  std::move(download_link));
             }),
             "app"_a, "name"_a, "description"_a, "version"_a, "category"_a, "icon_url"_a,
             "install_args"_a, "download_link"_a,
             // The record refers to its App without owning it; Python keeps the App alive.
             py::keep_alive<1, 2>())
        .def_property_readonly("has_silent_installation", &Program::has_silent_installation)
        .def(
            "on_selection_changed",
            [](py::object self, const toolkit::ControlEvent& event) {
                auto& program = self.cast<Program&>();
                if (!std::dynamic_pointer_cast<toolkit::Checkbox>(event.control)) {
                    throw py::type_error("on_selection_changed takes the event of a Checkbox");
                }
                require_window(*owner_of(program), "Program.on_selection_changed");
                return Awaitable(program.on_selection_changed(event),
                                 "Program.on_selection_changed", self);
            },
            "event"_a)
        .def_property_readonly("_app", [](const Program& program) { return owner_of(program); })
        .def_property_readonly("name", text_of(&Program::name))
        .def_property_readonly("description", text_of(&Program::description))
        .def_property_readonly("version", text_of(&Program::version))
        .def_property_readonly("category", text_of(&Program::category))
        .def_property_readonly("icon_url", text_of(&Program::icon_url))
        .def_readonly("install_args", &Program::install_args)
        .def_readonly("download_link", &Program::download_link)
        .def_readwrite("selected", &Program::selected)
        .def_property_readonly("card", control_field(&Program::card));
}

// The forms are read as the program's own code reads them: the first three entries.
py::object word_form(const py::int_& count, const py::sequence& forms) {
    if (py::isinstance<py::str>(forms)) {
        throw py::type_error("word_form: forms must be a list of three texts, not a str");
    }
    const auto given = py::len(forms);
    if (given < 3) {
        throw py::index_error("word_form needs three forms, got " + std::to_string(given));
    }
    std::array<std::string, 3> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const py::object form = forms[i];
        if (!py::isinstance<py::str>(form)) {
            throw py::type_error("word_form: form " + std::to_string(i) + " is not a text");
        }
        texts[i] = form.cast<std::string>();
    }
    // The rule reads only count modulo 100 (floor modulo), which fits any integer.
    const auto remainder =
        py::reinterpret_steal<py::object>(PyNumber_Remainder(count.ptr(), py::int_(100).ptr()));
    if (!remainder) {
        throw py::error_already_set();
    }
    const std::string& chosen = core::word_form(remainder.cast<long long>(), texts);
    return forms[static_cast<std::size_t>(&chosen - texts.data())];
}

template <class... Arguments, class Operation>
auto app_operation(const char* what, Operation operation) {
    return [what, operation](py::object self, Arguments... arguments) {
        auto& application = self.cast<App&>();
        require_window(application, what);
        return Awaitable((application.*operation)(std::move(arguments)...), what, self);
    };
}

void define_app(py::module_& m) {
    py::class_<App, std::shared_ptr<App>> app_class(m, "App");
    // pybind11 makes every class with a placeholder constructor first in its namespace; the
    // real one goes after BASE_API_URL, where the members' order puts it.
    py::delattr(app_class, "__init__");
    app_class.attr("BASE_API_URL") = text(App::BASE_API_URL);
    app_class.def(py::init(&new_app))
        .def(
            "main",
            [](py::object self, const std::shared_ptr<PageHandle>& page) {
                auto& application = self.cast<App&>();
                if (!page) {
                    throw py::type_error("App.main needs the window's page");
                }
                toolkit::Page& window_page = page->get();
                app_records().at(&application).page = page;
                return Awaitable(application.main(window_page), "App.main", self);
            },
            "page"_a)
        .def("fill_content", app_operation("App.fill_content", &App::fill_content))
        .def("update_ui", app_operation("App.update_ui", &App::update_ui))
        .def("install_programs",
             app_operation<toolkit::ControlEvent>("App.install_programs", &App::install_programs),
             "event"_a)
        .def("get_current_dir", &App::get_current_dir)
        .def_property_readonly("page",
                               [](const App& application) -> std::shared_ptr<PageHandle> {
                                   // Null before App.main; a gone window's handle says so.
                                   return app_records().at(&application).page;
                               })
        .def_property_readonly(
            "programs",
            [](App& application) -> Programs& {
                // Bound on first use, as the control types are: start-up never reads it.
                bind_type<Programs>(private_scope(), "ProgramList", [] {
                    py::bind_vector<Programs>(private_scope(), "ProgramList",
                                              py::module_local(false));
                });
                return application.programs;
            },
            py::return_value_policy::reference_internal)
        .def_readonly("theme", &App::theme)
        .def_property_readonly("tabs_container", control_field(&App::tabs_container))
        .def_property_readonly("install_button", control_field(&App::install_button))
        .def_property_readonly("progress_bar", control_field(&App::progress_bar))
        .def_property_readonly("error_message", control_field(&App::error_message));
}

// Run as the host's entry module: one App, and its main handed to the toolkit's runner as
// any Python host would hand it.
void run_application(py::module_& m) {
    py::object application = m.attr("App")();
    m.attr("app") = application;
    m.attr("toolkit").attr("run_app")("target"_a = application.attr("main"));
}

int main_body(PyObject* module) {
    try {
        auto m = py::reinterpret_borrow<py::module_>(module);
        app::record_module_file(m.attr("__file__").cast<std::filesystem::path>());
        m.attr("toolkit") = toolkit_facility();
        define_logger(m);
        define_settings(m);
        bind_type<app::ColorTheme>(m, "ColorTheme", [&] { define_color_theme(m); });
        bind_type<Program>(m, "Program", [&] { define_program(m); });
        m.def("word_form", &word_form, "count"_a, "forms"_a);
        bind_type<App>(m, "App", [&] { define_app(m); });
        if (py::str(m.attr("__name__")).equal(py::str("__main__"))) {
            run_application(m);
        }
        return 0;
    } catch (...) {
        py::detail::translate_exception(std::current_exception());
        return -1;
    }
}

int exec_main(PyObject* module) {
    return run_module_body(module, main_body);
}

PyModuleDef_Slot main_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(exec_main)},
    {0, nullptr},
};

PyModuleDef main_definition = {
    PyModuleDef_HEAD_INIT, "main", nullptr, 0, nullptr, main_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace velmora::modules

PyMODINIT_FUNC PyInit_main() {
    return PyModuleDef_Init(&velmora::modules::main_definition);
}
