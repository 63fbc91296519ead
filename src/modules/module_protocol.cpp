// The load protocol shared by the extension modules, on the plain CPython API.
#include "module_protocol.hpp"

#include <exception>
#include <string>

#include "native_library.hpp"
#include "py_ref.hpp"

namespace velmora::modules {

namespace {

PyObject* modules_table() {
    PyObject* modules = PySys_GetObject("modules");  // borrowed
    if (modules == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "sys.modules is missing");
    }
    return modules;
}

int register_module(PyObject* module, PyObject* name) {
    PyObject* modules = modules_table();
    if (modules == nullptr) {
        return -1;
    }
    int present = PySequence_Contains(modules, name);
    if (present != 0) {
        return present < 0 ? -1 : 0;
    }
    return PyObject_SetItem(modules, name, module);
}

// Removes the module's own entry, keeping the pending error and dropping any of its own.
void unregister_module(PyObject* module, PyObject* name) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (PyObject* modules = modules_table()) {
        PyRef registered(PyObject_GetItem(modules, name));
        if (registered.get() == module) {
            PyObject_DelItem(modules, name);
        }
    }
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

// The attributes every loaded module carries; the host normally gave them all, but a
// caller that sets no __file__ gets the loaded library's own path.
int set_up_module(PyObject* module) {
    PyRef file(PyObject_GetAttrString(module, "__file__"));
    if (file && PyUnicode_Check(file.get())) {
        return 0;
    }
    if (!file && !PyErr_ExceptionMatches(PyExc_AttributeError)) {
        return -1;
    }
    PyErr_Clear();
    std::string path;
    try {
        path = this_library_file().string();
    } catch (const std::exception& failure) {
        PyErr_SetString(PyExc_ImportError, failure.what());
        return -1;
    }
    PyRef text(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
    return text ? PyObject_SetAttrString(module, "__file__", text.get()) : -1;
}

}  // namespace

PyObject* create_module(PyObject* spec, PyModuleDef* definition) {
    PyRef name(spec == Py_None ? nullptr : PyObject_GetAttrString(spec, "name"));
    if (!name) {
        if (spec != Py_None && !PyErr_ExceptionMatches(PyExc_AttributeError)) {
            return nullptr;
        }
        PyErr_Clear();
        return PyModule_New(definition->m_name);
    }
    if (!PyUnicode_Check(name.get())) {
        PyErr_Format(PyExc_TypeError, "module spec name must be str, not %.100s",
                     Py_TYPE(name.get())->tp_name);
        return nullptr;
    }
    return PyModule_NewObject(name.get());
}

int run_module_body(PyObject* module, ModuleBody body) {
    PyRef name(PyModule_GetNameObject(module));
    if (!name) {
        return -1;
    }
    int result = register_module(module, name.get());
    if (result == 0) {
        result = set_up_module(module);
    }
    if (result == 0) {
        result = body(module);
    }
    // Never report success with an error pending, nor failure without one.
    if (result == 0 && PyErr_Occurred()) {
        result = -1;
    } else if (result != 0 && !PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "module body failed without setting an error");
    }
    if (result != 0) {
        unregister_module(module, name.get());
        return -1;
    }
    return 0;
}

}  // namespace velmora::modules
