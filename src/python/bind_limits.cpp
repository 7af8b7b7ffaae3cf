#include <iterator>
#include <string>

#include "bindings.hpp"

namespace vorn::python {

namespace {

struct Field {
    const char* name;
    const char* default_name;
    std::uint64_t SafetyLimits::*member;
};

constexpr Field kFields[] = {
    {"max_input_size", "DEFAULT_MAX_INPUT_SIZE", &SafetyLimits::max_input_size},
    {"max_decoded_stream_size", "DEFAULT_MAX_DECODED_STREAM_SIZE",
     &SafetyLimits::max_decoded_stream_size},
    {"max_total_decoded_content_size", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE",
     &SafetyLimits::max_total_decoded_content_size},
    {"max_form_invocations", "DEFAULT_MAX_FORM_INVOCATIONS", &SafetyLimits::max_form_invocations},
    {"max_object_count", "DEFAULT_MAX_OBJECT_COUNT", &SafetyLimits::max_object_count},
    {"max_reference_depth", "DEFAULT_MAX_REFERENCE_DEPTH", &SafetyLimits::max_reference_depth},
    {"max_xref_revisions", "DEFAULT_MAX_XREF_REVISIONS", &SafetyLimits::max_xref_revisions},
    {"max_table_span", "DEFAULT_MAX_TABLE_SPAN", &SafetyLimits::max_table_span},
    {"max_table_grid_rows", "DEFAULT_MAX_TABLE_GRID_ROWS", &SafetyLimits::max_table_grid_rows},
    {"max_table_grid_columns", "DEFAULT_MAX_TABLE_GRID_COLUMNS",
     &SafetyLimits::max_table_grid_columns},
    {"max_table_grid_cells", "DEFAULT_MAX_TABLE_GRID_CELLS", &SafetyLimits::max_table_grid_cells},
    {"max_unicode_cmap_mappings", "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS",
     &SafetyLimits::max_unicode_cmap_mappings},
};

std::string keyword_signature() {
    std::string s = "*";
    for (const Field& f : kFields) s += std::string(", ") + f.name + "=None";
    return s;
}

}  // namespace

std::uint64_t to_u64(const py::handle& value, const char* name) {
    PyObject* index = PyNumber_Index(value.ptr());
    if (index) {
        const unsigned long long v = PyLong_AsUnsignedLongLong(index);
        Py_DECREF(index);
        if (!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return v;
    }
    // Like other argument conversions: a type error names the argument, other errors (such
    // as the overflow of a negative value) keep their own class and text.
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        py::error_already_set original;
        const std::string text = py::str(original.value());
        throw py::type_error("argument '" + std::string(name) + "': " + text);
    }
    throw py::error_already_set();
}

void bind_limits(py::module_& m) {
    const std::string class_doc = "SafetyLimits(" + keyword_signature() + ")\n--\n\n";
    auto cls = py::class_<PySafetyLimits>(m, "SafetyLimits", class_doc.c_str());

    const std::string init_doc = "__init__(self, /, " + keyword_signature() + ")\n--\n\n";
    cls.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
                if (!args.empty()) {
                    throw py::type_error("SafetyLimits() takes no positional arguments");
                }
                SafetyLimits limits;
                for (auto item : kwargs) {
                    const std::string key = py::str(item.first);
                    const Field* field = nullptr;
                    for (const Field& f : kFields) {
                        if (key == f.name) field = &f;
                    }
                    if (!field) {
                        throw py::type_error("SafetyLimits() got an unexpected keyword argument '" +
                                             key + "'");
                    }
                    if (!item.second.is_none()) {
                        limits.*(field->member) = to_u64(item.second, field->name);
                    }
                }
                return PySafetyLimits{limits, 0};
            }),
            init_doc.c_str());

    for (const Field& f : kFields) {
        const auto member = f.member;
        const char* name = f.name;
        cls.def_property(
            name, [member](const PySafetyLimits& self) { return self.values.*member; },
            [member, name](PySafetyLimits& self, const py::object& value) {
                if (self.readers > 0) throw std::runtime_error("Already borrowed");
                self.values.*member = to_u64(value, name);
            });
        cls.attr(f.default_name) = SafetyLimits{}.*member;
    }
    cls.def_static(
        "unlimited",
        [] {
            return PySafetyLimits{SafetyLimits::unlimited(), 0};
        },
        "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted "
        "files.");
    cls.def("__repr__", [](const PySafetyLimits& self) {
        std::string s = "SafetyLimits(";
        bool first = true;
        for (const Field& f : kFields) {
            if (!first) s += ", ";
            first = false;
            s += std::string(f.name) + "=" + std::to_string(self.values.*(f.member));
        }
        return s + ")";
    });
    // The state is the twelve values in field order; a copy is never marked as being read.
    cls.def(py::pickle(
        [](const PySafetyLimits& self) {
            py::tuple state(std::size(kFields));
            std::size_t i = 0;
            for (const Field& f : kFields) state[i++] = py::int_(self.values.*(f.member));
            return state;
        },
        [](const py::tuple& state) {
            if (py::len(state) != std::size(kFields)) {
                throw py::value_error("invalid pickled state for SafetyLimits");
            }
            SafetyLimits limits;
            std::size_t i = 0;
            for (const Field& f : kFields) limits.*(f.member) = to_u64(state[i++], f.name);
            return PySafetyLimits{limits, 0};
        }));
}

}  // namespace vorn::python
