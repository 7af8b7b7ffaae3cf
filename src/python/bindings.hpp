#pragma once
// Shared pieces of the _vorn binding: the binding library alias, the Python-side value
// holders, and the conversions every bind_*.cpp uses.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "vorn/core/limits.hpp"
#include "vorn/engine/driver.hpp"

namespace py = pybind11;

namespace vorn::python {

// A SafetyLimits object is held for reading for the whole of a validation call, including
// the part without the interpreter lock; assigning a field meanwhile is refused.
struct PySafetyLimits {
    SafetyLimits values;
    int readers = 0;
};

struct PyPdfDocument {
    std::string version;
    bool encrypted = false;
    std::uint64_t page_count = 0;
    std::uint64_t object_count = 0;
};

// Converts a keyword argument to an unsigned 64-bit value, naming the keyword when the
// value is of the wrong type.
std::uint64_t to_u64(const py::handle& value, std::string_view name);
// Calls vorn._enums.<name>(value); errors propagate unchanged.
py::object python_enum_value(const char* name, const std::string& value);
// Raises the Python exception of `error`; `filename` is the path argument of a path function
// (None for bytes), which an OSError carries as Python's own file errors do.
[[noreturn]] void raise_validation_error(const ValidationError& error,
                                         const py::handle& filename = py::none());

void bind_exceptions(py::module_& m);
void bind_limits(py::module_& m);
void bind_report(py::module_& m);
void bind_validate(py::module_& m);

}  // namespace vorn::python
