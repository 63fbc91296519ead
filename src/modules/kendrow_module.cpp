// The launcher module Kendrow: loads the top-level module "main" and binds its App.
#include <Python.h>

#include "module_protocol.hpp"
#include "py_ref.hpp"

namespace {

using velmora::modules::PyRef;

// The importing statement's rule for taking one name out of a loaded module: the
// attribute, else the submodule already in sys.modules, else ImportError.
PyObject* take_name(PyObject* from, PyObject* name) {
    // On success the caller receives a new reference. Only an AttributeError leads to the
    // fallback; any other exception stays set and is passed on.
    PyObject* value = PyObject_GetAttr(from, name);
    if (value != nullptr || !PyErr_ExceptionMatches(PyExc_AttributeError)) {
        return value;
    }
    // Must be cleared before the fallback, whose PyErr_Occurred check would otherwise take the old
    // error for a new one.
    PyErr_Clear();

    PyRef module_name(PyObject_GetAttrString(from, "__name__"));
    if (module_name && PyUnicode_Check(module_name.get())) {
        PyRef full_name(PyUnicode_FromFormat("%U.%U", module_name.get(), name));
        if (!full_name) {
            return nullptr;
        }
        // Helps with circular imports, where a submodule is already in sys.modules but not yet an
        // attribute of its parent. A plain miss returns null with no exception set, hence the
        // second test.
        PyObject* submodule = PyImport_GetModule(full_name.get());
        if (submodule != nullptr || PyErr_Occurred()) {
            return submodule;
        }
    }
    // Drops an error from reading __name__, so that the ImportError built below is the one
    // reported.
    PyErr_Clear();

    bool named = module_name && PyUnicode_Check(module_name.get());
    // The extra reference lets shown_name and module_name each release their own.
    PyRef shown_name(named ? Py_NewRef(module_name.get())
                           : PyUnicode_FromString("<unknown module name>"));
    if (!shown_name) {
        return nullptr;
    }
    // A module without a file makes this fail; the error is dropped and the message says "unknown
    // location".
    PyRef path(PyModule_GetFilenameObject(from));
    PyErr_Clear();
    bool located = path && PyUnicode_Check(path.get());
    PyRef message(located ? PyUnicode_FromFormat("cannot import name %R from %R (%S)", name,
                                                 shown_name.get(), path.get())
                          : PyUnicode_FromFormat("cannot import name %R from %R (unknown location)",
                                                 name, shown_name.get()));
    if (!message) {
        return nullptr;
    }
    PyErr_SetImportError(message.get(), named ? module_name.get() : nullptr,
                         located ? path.get() : nullptr);
    return nullptr;
}

// Returns 0 on success, or -1 with a Python exception set.
int kendrow_body(PyObject* module) {
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    // Taken from the builtins at run time, so a replaced __import__ hook is honoured as in an
    // import statement.
    PyObject* import = builtins ? PyDict_GetItemString(builtins, "__import__") : nullptr;
    if (import == nullptr) {
        PyErr_SetString(PyExc_ImportError, "__import__ not found");
        return -1;
    }
    // Interned, as the interpreter's own names are: lookups then behave as in a statement.
    PyRef main_name(PyUnicode_InternFromString("main"));
    PyRef app_name(PyUnicode_InternFromString("App"));
    // A failed name skips this call and leaves from_list null, so one check covers all three
    // objects.
    PyRef from_list(main_name && app_name ? Py_BuildValue("[O]", app_name.get()) : nullptr);
    if (!from_list) {
        return -1;
    }
    // The last argument, level 0, asks for an absolute import. The module's own dictionary is
    // passed as the globals.
    PyRef loaded(PyObject_CallFunction(import, "OOOOi", main_name.get(), PyModule_GetDict(module),
                                       Py_None, from_list.get(), 0));
    if (!loaded) {
        return -1;
    }
    PyRef app(take_name(loaded.get(), app_name.get()));
    if (!app) {
        return -1;
    }
    return PyObject_SetAttr(module, app_name.get(), app.get());
}

int exec_kendrow(PyObject* module) {
    return velmora::modules::run_module_body(module, kendrow_body);
}

// The interpreter runs the create slot before the exec slot; the zero entry ends the list.
PyModuleDef_Slot kendrow_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(velmora::modules::create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(exec_kendrow)},
    {0, nullptr},
};

PyModuleDef kendrow_definition = {
    PyModuleDef_HEAD_INIT, "Kendrow", nullptr, 0, nullptr, kendrow_slots, nullptr, nullptr, nullptr,
};

}  // namespace

// Returns the definition, not a finished module: under multi-phase initialization the interpreter
// creates and executes the module from its slots. The suffix after PyInit_ must match the imported
// name.
PyMODINIT_FUNC PyInit_Kendrow() {
    return PyModuleDef_Init(&kendrow_definition);
}
