/*
 * Exposes SafetyLimits to Python as a class whose constructor, properties, class-level defaults,
 * repr and pickle support are all generated by walking kSafetyLimitFields. Each field listed there
 * therefore gets a keyword, a property and a DEFAULT_ constant with no code of its own. Every
 * value coming from Python passes through to_u64, which accepts any object with __index__ and
 * reports type errors under the argument's name. The PySafetyLimits wrapper pairs the values with
 * a readers count. Setters refuse changes while that count is above zero, and every instance built
 * here starts at zero.
 */
#include <iterator>
#include <string>
#include <string_view>

#include "bindings.hpp"

namespace vorn::python {

namespace {

// The Python names of the defaults: DEFAULT_ and the limit's name in capitals.
std::string default_name(std::string_view name) {
    std::string s = "DEFAULT_";
    // Only ASCII lowercase letters are shifted, and digits and underscores pass through, so a
    // field named, say, max_depth becomes DEFAULT_MAX_DEPTH.
    for (char c : name) s.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return s;
}

// Builds the keyword-only part of a text signature, e.g. "*, a=None, b=None" for fields a and b.
// class_doc and init_doc put it before "--" so that inspect shows it as the signature.
std::string keyword_signature() {
    std::string s = "*";
    for (const SafetyLimitField& f : kSafetyLimitFields) s += ", " + std::string(f.name) + "=None";
    return s;
}

}  // namespace

std::uint64_t to_u64(const py::handle& value, std::string_view name) {
    // PyNumber_Index accepts ints and objects with __index__, and raises TypeError for floats and
    // strings.
    PyObject* index = PyNumber_Index(value.ptr());
    if (index) {
        const unsigned long long v = PyLong_AsUnsignedLongLong(index);
        Py_DECREF(index);
        // PyLong_AsUnsignedLongLong returns all ones both for 2**64-1 and on error, so only
        // PyErr_Occurred tells them apart: 2**64-1 is returned, while -1 or 2**64 fall through
        // with OverflowError pending.
        if (!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return v;
    }
    // Like other argument conversions: a type error names the argument, other errors (such
    // as the overflow of a negative value) keep their own class and text.
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        // Capturing the pending error into error_already_set clears it, so the new type_error is
        // raised with the original message text prefixed by the argument's name.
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
    // Reads *args and **kwargs by hand, so that a positional argument or an unknown keyword fails
    // with a TypeError worded like a Python signature error.
    cls.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
                if (!args.empty()) {
                    throw py::type_error("SafetyLimits() takes no positional arguments");
                }
                SafetyLimits limits;
                for (auto item : kwargs) {
                    const std::string key = py::str(item.first);
                    const SafetyLimitField* field = nullptr;
                    for (const SafetyLimitField& f : kSafetyLimitFields) {
                        if (key == f.name) field = &f;
                    }
                    if (!field) {
                        throw py::type_error("SafetyLimits() got an unexpected keyword argument '" +
                                             key + "'");
                    }
                    // An explicit None keeps the field's SafetyLimits default; it does not mean
                    // zero.
                    if (!item.second.is_none()) {
                        limits.*(field->member) = to_u64(item.second, field->name);
                    }
                }
                // A new object starts with readers at zero, so it can be changed until a
                // validation call holds it.
                return PySafetyLimits{limits, 0};
            }),
            init_doc.c_str());

    for (const SafetyLimitField& f : kSafetyLimitFields) {
        const auto member = f.member;
        // The names are string literals, so their views end in a NUL.
        const char* name = f.name.data();
        // The getter and setter capture member and name by value because f is a loop variable; the
        // setter passes name to to_u64 so a TypeError names this property.
        cls.def_property(
            name, [member](const PySafetyLimits& self) { return self.values.*member; },
            [member, name](PySafetyLimits& self, const py::object& value) {
                // readers is above zero only while a validation call holds this object, and during
                // that time assignment raises RuntimeError.
                if (self.readers > 0) throw std::runtime_error("Already borrowed");
                self.values.*member = to_u64(value, name);
            });
        // The DEFAULT_ class attributes are read from a default-constructed SafetyLimits, so they
        // follow whatever the C++ defaults are.
        cls.attr(default_name(f.name).c_str()) = SafetyLimits{}.*member;
    }
    cls.def_static(
        "unlimited",
        [] {
            // Each call returns a fresh object with no readers.
            return PySafetyLimits{SafetyLimits::unlimited(), 0};
        },
        "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted "
        "files.");
    // Lists every field in table order, e.g. SafetyLimits(a=1, b=2).
    cls.def("__repr__", [](const PySafetyLimits& self) {
        std::string s = "SafetyLimits(";
        bool first = true;
        for (const SafetyLimitField& f : kSafetyLimitFields) {
            if (!first) s += ", ";
            first = false;
            s += std::string(f.name) + "=" + std::to_string(self.values.*(f.member));
        }
        return s + ")";
    });
    // The state is the values in field order; a copy is never marked as being read.
    cls.def(py::pickle(
        [](const PySafetyLimits& self) {
            // One slot per field, in table order.
            py::tuple state(std::size(kSafetyLimitFields));
            std::size_t i = 0;
            for (const SafetyLimitField& f : kSafetyLimitFields) state[i++] = py::int_(self.values.*(f.member));
            return state;
        },
        [](const py::tuple& state) {
            // The length must equal the current field count; a state written with a different
            // field list is rejected instead of being assigned to the wrong fields.
            if (py::len(state) != std::size(kSafetyLimitFields)) {
                throw py::value_error("invalid pickled state for SafetyLimits");
            }
            SafetyLimits limits;
            std::size_t i = 0;
            // Values go through to_u64 again, so a negative or non-integer entry fails just as it
            // would in the constructor.
            for (const SafetyLimitField& f : kSafetyLimitFields) limits.*(f.member) = to_u64(state[i++], f.name);
            return PySafetyLimits{limits, 0};
        }));
}

}  // namespace vorn::python
