// Binding a C++ type once per process.
#pragma once

#include <pybind11/pybind11.h>

#include <typeinfo>

namespace velmora::modules {

// pybind11 keeps one Python type per C++ type for the whole process, while a module body
// can run more than once (as "__main__" and then as "main", or again after a failed load):
// later runs bind the type the first one registered.
template <class T, class Define>
void bind_type(pybind11::handle scope, const char* name, Define define) {
    if (pybind11::handle existing = pybind11::detail::get_type_handle(typeid(T), false)) {
        scope.attr(name) = existing;
    } else {
        define();
    }
}

}  // namespace velmora::modules
