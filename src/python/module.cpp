// The _vorn extension module: four validation functions and the small value classes that
// carry options in and reports out.

#include "bindings.hpp"

PYBIND11_MODULE(_vorn, m) {
    // Every function documents itself with an exact text signature of its own.
    py::options options;
    options.disable_function_signatures();
    options.disable_user_defined_docstrings();
    options.enable_user_defined_docstrings();
    vorn::python::bind_exceptions(m);
    vorn::python::bind_limits(m);
    vorn::python::bind_report(m);
    vorn::python::bind_validate(m);
}
