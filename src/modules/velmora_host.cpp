// velmora: embeds CPython and runs the extension module main, found beside this
// executable, as the entry module "__main__".
#include <Python.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "native_library.hpp"
#include "py_ref.hpp"

namespace {

using velmora::modules::PyRef;

using InitEntry = PyObject* (*)();

int start_interpreter(int argc, char** argv) {
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The program takes no options of its own: neither the interpreter's nor environment.
    config.parse_argv = 0;
    config.use_environment = 0;
    config.user_site_directory = 0;
    config.safe_path = 1;
    config.install_signal_handlers = 1;  // Ctrl-C becomes KeyboardInterrupt
    config.site_import = 0;              // main needs nothing from site-packages
    PyStatus status = PyConfig_SetBytesArgv(&config, argc, argv);
    if (!PyStatus_Exception(status)) {
        status = Py_InitializeFromConfig(&config);
    }
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        std::fprintf(stderr, "velmora: cannot start Python: %s\n",
                     status.err_msg ? status.err_msg : "unknown failure");
        return -1;
    }
    return 0;
}

int put_modules_folder_on_path(const std::string& folder) {
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyRef entry(
        PyUnicode_DecodeFSDefaultAndSize(folder.data(), static_cast<Py_ssize_t>(folder.size())));
    if (path == nullptr || !PyList_Check(path)) {
        PyErr_SetString(PyExc_RuntimeError, "sys.path is not a list");
        return -1;
    }
    return entry ? PyList_Insert(path, 0, entry.get()) : -1;
}

// main's definition, found by the interpreter's own search and loaded from its file.
PyObject* find_main_definition(PyObject* machinery, PyRef& loader, PyRef& origin) {
    PyRef finder(PyObject_GetAttrString(machinery, "PathFinder"));
    PyRef spec(finder ? PyObject_CallMethod(finder.get(), "find_spec", "s", "main") : nullptr);
    if (!spec) {
        return nullptr;
    }
    if (spec.get() == Py_None) {
        PyRef message(PyUnicode_FromString("No module named 'main'"));
        PyRef name(PyUnicode_FromString("main"));
        PyErr_SetImportErrorSubclass(PyExc_ModuleNotFoundError, message.get(), name.get(), nullptr);
        return nullptr;
    }
    loader = PyRef(PyObject_GetAttrString(spec.get(), "loader"));
    origin = PyRef(loader ? PyObject_GetAttrString(spec.get(), "origin") : nullptr);
    PyRef extension_loader(origin ? PyObject_GetAttrString(machinery, "ExtensionFileLoader")
                                  : nullptr);
    if (!extension_loader) {
        return nullptr;
    }
    int is_extension = PyObject_IsInstance(loader.get(), extension_loader.get());
    if (is_extension < 0) {
        return nullptr;
    }
    if (is_extension == 0 || !PyUnicode_Check(origin.get())) {
        PyErr_Format(PyExc_ImportError, "main at %R is not an extension module", origin.get());
        return nullptr;
    }
    PyRef origin_bytes(PyUnicode_EncodeFSDefault(origin.get()));
    if (!origin_bytes) {
        return nullptr;
    }
    InitEntry init = nullptr;
    try {
        init = reinterpret_cast<InitEntry>(velmora::modules::load_library_symbol(
            PyBytes_AsString(origin_bytes.get()), "PyInit_main"));
    } catch (const std::exception& failure) {
        PyErr_SetString(PyExc_ImportError, failure.what());
        return nullptr;
    }
    PyObject* definition = init();
    if (definition != nullptr && !PyObject_TypeCheck(definition, &PyModuleDef_Type)) {
        PyErr_SetString(PyExc_ImportError, "main does not use multi-phase initialisation");
        return nullptr;
    }
    return definition;
}

// Creates main under the entry module's name and runs its body; -1 with the error set.
int run_main_as_entry() {
    PyRef machinery(PyImport_ImportModule("importlib.machinery"));
    PyRef loader, origin;
    PyObject* definition =
        machinery ? find_main_definition(machinery.get(), loader, origin) : nullptr;
    if (definition == nullptr) {
        return -1;
    }
    PyRef spec_type(PyObject_GetAttrString(machinery.get(), "ModuleSpec"));
    PyRef arguments(spec_type ? Py_BuildValue("(sO)", "__main__", loader.get()) : nullptr);
    PyRef keywords(arguments ? Py_BuildValue("{sO}", "origin", origin.get()) : nullptr);
    PyRef spec(keywords ? PyObject_Call(spec_type.get(), arguments.get(), keywords.get())
                        : nullptr);
    auto* module_definition = reinterpret_cast<PyModuleDef*>(definition);
    PyRef module(spec ? PyModule_FromDefAndSpec(module_definition, spec.get()) : nullptr);
    if (!module) {
        return -1;
    }
    PyRef package(PyUnicode_FromString(""));
    if (!package || PyObject_SetAttrString(module.get(), "__file__", origin.get()) < 0 ||
        PyObject_SetAttrString(module.get(), "__spec__", spec.get()) < 0 ||
        PyObject_SetAttrString(module.get(), "__loader__", loader.get()) < 0 ||
        PyObject_SetAttrString(module.get(), "__package__", package.get()) < 0) {
        return -1;
    }
    // The interpreter's own empty __main__ gives way before the body runs.
    PyObject* modules = PySys_GetObject("modules");  // borrowed
    if (modules == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "sys.modules is missing");
        return -1;
    }
    if (PyMapping_SetItemString(modules, "__main__", module.get()) < 0) {
        return -1;
    }
    return PyModule_ExecDef(module.get(), module_definition);
}

// Reports the pending failure as the interpreter would and gives the exit status.
int report_failure() {
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        // PyErr_Print would end the process on it, before the interpreter is finalised.
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        PyRef owned_type(type), owned_traceback(traceback), owned_value(value);
        PyRef code(value ? PyObject_GetAttrString(value, "code") : nullptr);
        PyErr_Clear();
        if (!code || code.get() == Py_None) {
            return 0;
        }
        if (PyLong_Check(code.get())) {
            return static_cast<int>(PyLong_AsLong(code.get()));
        }
        PyObject_Print(code.get(), stderr, Py_PRINT_RAW);
        std::fputc('\n', stderr);
        return 1;
    }
    bool interrupted = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt);
    PyErr_Print();
    return interrupted ? 130 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    try {
        folder = velmora::modules::executable_file().parent_path();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "velmora: cannot find its own folder: %s\n", failure.what());
        return 1;
    }
    // Mapping main's libraries (Qt above all) is half of start-up: the loader does it while
    // the interpreter starts, and the real load then finds them in place.
    std::thread preload(velmora::modules::preload_library, folder / VELMORA_MAIN_LIBRARY);
    const int started = start_interpreter(argc, argv);
    preload.join();
    if (started < 0) {
        return 1;
    }
    int status = put_modules_folder_on_path(folder.string()) < 0 || run_main_as_entry() < 0
                     ? report_failure()
                     : 0;
    if (Py_FinalizeEx() < 0 && status == 0) {
        status = 120;  // as the python command does when flushing fails at exit
    }
    return status;
}
