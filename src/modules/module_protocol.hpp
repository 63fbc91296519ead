// The load protocol both extension modules follow (multi-phase initialisation): the name
// from the host's spec, registration in sys.modules before the body, removal on failure.
#pragma once

#include <Python.h>

namespace velmora::modules {

// A module body: 0 on success, -1 with a Python error set on failure.
using ModuleBody = int (*)(PyObject* module);

// The create slot: a module named by spec.name, or by the definition's built-in name when
// the host passes no name.
PyObject* create_module(PyObject* spec, PyModuleDef* definition);

// The exec slot's frame around a body: registers the module, gives it its set-up
// attributes, runs the body, and on any failure removes the module again and fails.
int run_module_body(PyObject* module, ModuleBody body);

}  // namespace velmora::modules
