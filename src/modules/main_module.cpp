// The application module main: its settings, ColorTheme, Program, word_form and App
// bound for Python over src/app, and the entry guard that runs the window.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <Python.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/color_theme.hpp"
#include "app/module_location.hpp"
#include "app/program.hpp"
#include "app/settings.hpp"
#include "core/word_form.hpp"
#include "module_protocol.hpp"
#include "toolkit/app_runner.hpp"
#include "toolkit/controls.hpp"
#include "toolkit/page.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace velmora::modules {
namespace {

// pybind11 keeps one Python type per C++ type for the whole process, while this body can
// run more than once (as "__main__" and then as "main", or again after a failed load):
// later runs bind the type the first one registered.
template <class T, class Define>
void bind_type(py::module_& module, const char* name, Define define) {
    if (py::handle existing = py::detail::get_type_handle(typeid(T), false)) {
        module.attr(name) = existing;
    } else {
        define();
    }
}

// Toolkit objects reach Python only as opaque handles (App.page, Program.card); their
// types live in a scope of their own so that main's namespace holds only its own names.
void register_toolkit_handles() {
    if (py::detail::get_type_handle(typeid(toolkit::Page), false)) {
        return;
    }
    auto scope = py::reinterpret_steal<py::module_>(PyModule_New("velmora.toolkit"));
    if (!scope) {
        throw py::error_already_set();
    }
    py::class_<toolkit::Page>(scope, "Page");
    py::class_<toolkit::Card, std::shared_ptr<toolkit::Card>>(scope, "Card");
    // Kept for the process, as pybind11's registry of them is.
    scope.inc_ref();
}

py::str text(std::string_view value) {
    return {value.data(), value.size()};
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

void define_color_theme(py::module_& m) {
    using app::ColorTheme;
    py::class_<ColorTheme>(m, "ColorTheme")
        .def(py::init([](std::string primary, std::string button_primary) {
                 return ColorTheme{std::move(primary), std::move(button_primary)};
             }),
             "primary"_a, "button_primary"_a)
        .def_readonly("primary", &ColorTheme::primary)
        .def_readonly("button_primary", &ColorTheme::button_primary)
        .def(
            "__eq__",
            [](const ColorTheme& a, const ColorTheme& b) {
                return a.primary == b.primary && a.button_primary == b.button_primary;
            },
            py::is_operator())
        .def("__repr__", [](const ColorTheme& theme) {
            return py::str("ColorTheme(primary={!r}, button_primary={!r})")
                .format(theme.primary, theme.button_primary);
        });
}

void define_program(py::module_& m) {
    using app::Program;
    py::class_<Program, std::shared_ptr<Program>>(m, "Program")
        .def(py::init([](app::App& owner, std::string name, std::string description,
                         std::string version, std::string category, std::string icon_url,
                         std::string install_args, std::string download_link) {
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
        .def_property_readonly("_app", [](const Program& program) { return program._app; })
        .def_readonly("name", &Program::name)
        .def_readonly("description", &Program::description)
        .def_readonly("version", &Program::version)
        .def_readonly("category", &Program::category)
        .def_readonly("icon_url", &Program::icon_url)
        .def_readonly("install_args", &Program::install_args)
        .def_readonly("download_link", &Program::download_link)
        .def_readwrite("selected", &Program::selected)
        .def_property_readonly("card", [](const Program& program) { return program.card; });
}

void define_word_form(py::module_& m) {
    m.def(
        "word_form",
        [](long long count, const std::vector<std::string>& forms) {
            if (forms.size() != 3) {
                throw py::value_error("forms must hold exactly three noun forms, got " +
                                      std::to_string(forms.size()));
            }
            return core::word_form(count, {forms[0], forms[1], forms[2]});
        },
        "count"_a, "forms"_a);
}

void define_app(py::module_& m) {
    using app::App;
    py::class_<App, std::shared_ptr<App>> app_class(m, "App");
    app_class.attr("BASE_API_URL") = text(App::BASE_API_URL);
    app_class.def(py::init<>())
        .def_property_readonly("page", [](const App& application) { return application.page; })
        .def_readonly("programs", &App::programs)
        .def_readonly("theme", &App::theme)
        .def("get_current_dir", &App::get_current_dir);
}

// Run as the host's entry module: one App, its window, until the window is gone.
void run_application(py::module_& m) {
    auto application = std::make_shared<app::App>();
    m.attr("app") = application;
    toolkit::RunOptions options;
    // Python only notes a Ctrl-C while the Qt loop runs; raising it here closes the window.
    options.poll = [] {
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    };
    toolkit::run_app([application](toolkit::Page& page) { return application->main(page); },
                     std::move(options));
}

int main_body(PyObject* module) {
    try {
        auto m = py::reinterpret_borrow<py::module_>(module);
        app::record_module_file(m.attr("__file__").cast<std::filesystem::path>());
        register_toolkit_handles();
        define_settings(m);
        bind_type<app::ColorTheme>(m, "ColorTheme", [&] { define_color_theme(m); });
        bind_type<app::Program>(m, "Program", [&] { define_program(m); });
        define_word_form(m);
        bind_type<app::App>(m, "App", [&] { define_app(m); });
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
