/*
 * Exposes the validation entry points to Python and maps their errors onto Python exceptions. Each
 * bound function converts its input first, then its limits, profile or details. It copies the
 * limit values while a LimitsReadGuard marks the SafetyLimits object as read, releases the
 * interpreter lock for the engine call, and unwraps the Validated result. An error becomes a
 * Python exception through raise_validation_error. The four exception classes are created once per
 * process in bind_exceptions and stored in globals that the raising code shares. Their base class
 * gets a __reduce__ that routes pickling through _restore_error.
 */
#include <array>
#include <optional>
#include <vector>

#include "bindings.hpp"
#include "vorn/engine/early_exit.hpp"
#include "vorn/engine/stream_floor.hpp"

namespace vorn::python {

namespace {

// Created once per process and shared by every import of the module.
PyObject* g_validation_error = nullptr;
// These three subclass ValidationError (see bind_exceptions), so catching ValidationError catches
// all of them.
PyObject* g_parse_error = nullptr;
PyObject* g_safety_limit_error = nullptr;
PyObject* g_profile_error = nullptr;

// Throws on failure, so module setup stops with the pending Python error.
PyObject* new_exception(const char* name, PyObject* base) {
    PyObject* type = PyErr_NewException(name, base, nullptr);
    if (!type) throw py::error_already_set();
    return type;
}

// Keeps a SafetyLimits object marked as read for the whole call.
class LimitsReadGuard {
public:
    explicit LimitsReadGuard(PySafetyLimits* limits) : limits_(limits) {
        // A null pointer, meaning limits=None, makes the guard do nothing.
        if (limits_) ++limits_->readers;
    }
    ~LimitsReadGuard() {
        // The destructor runs on every exit, including when the call throws, so readers always
        // returns to its earlier value.
        if (limits_) --limits_->readers;
    }
    LimitsReadGuard(const LimitsReadGuard&) = delete;
    LimitsReadGuard& operator=(const LimitsReadGuard&) = delete;

private:
    PySafetyLimits* limits_;
};

// Accepts str, bytes and os.PathLike via PyOS_FSPath. Bytes pass through unchanged, and str is
// encoded with the filesystem encoding and error handler.
ByteString convert_path(const py::handle& path) {
    PyObject* fs = PyOS_FSPath(path.ptr());
    if (!fs) {
        // A wrong type, such as an int, gets its message prefixed with the argument name; any
        // other error raised by __fspath__ propagates as it was raised.
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            py::error_already_set original;
            throw py::type_error("argument 'path': " + std::string(py::str(original.value())));
        }
        throw py::error_already_set();
    }
    // Stealing the new reference means it is released on every path out of this function.
    py::object fspath = py::reinterpret_steal<py::object>(fs);
    if (PyBytes_Check(fspath.ptr())) {
        return ByteString(PyBytes_AS_STRING(fspath.ptr()),
                          static_cast<std::size_t>(PyBytes_GET_SIZE(fspath.ptr())));
    }
    PyObject* encoded = PyUnicode_EncodeFSDefault(fspath.ptr());
    if (!encoded) throw py::error_already_set();
    py::object bytes = py::reinterpret_steal<py::object>(encoded);
    return ByteString(PyBytes_AS_STRING(bytes.ptr()),
                      static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
}

py::bytes convert_data(const py::handle& data) {
    // Only bytes and its subclasses are accepted. Because bytes is immutable, the view taken later
    // stays valid while the lock is released. bytearray and memoryview are refused with a
    // TypeError naming the argument.
    if (!PyBytes_Check(data.ptr())) {
        throw py::type_error("argument 'data': '" + std::string(Py_TYPE(data.ptr())->tp_name) +
                             "' object cannot be converted to 'PyBytes'");
    }
    return py::reinterpret_borrow<py::bytes>(data);
}

PySafetyLimits* convert_limits(const py::handle& limits) {
    // None means default limits and yields a null pointer. Subclasses of SafetyLimits pass the
    // isinstance test, and the returned pointer refers into the caller's Python object.
    if (limits.is_none()) return nullptr;
    if (!py::isinstance<PySafetyLimits>(limits)) {
        throw py::type_error("argument 'limits': '" + std::string(Py_TYPE(limits.ptr())->tp_name) +
                             "' object cannot be converted to 'SafetyLimits'");
    }
    return limits.cast<PySafetyLimits*>();
}

// Accepts a plain str or a ValidationProfile member, whose value string is parsed. Text that names
// no profile raises ValueError with ParseValidationProfileError's message, and None means no
// profile was requested.
std::optional<ValidationProfile> convert_profile(const py::handle& profile) {
    if (profile.is_none()) return std::nullopt;
    py::object enum_type = py::module_::import("vorn._enums").attr("ValidationProfile");
    std::string text;
    if (PyUnicode_Check(profile.ptr())) {
        text = profile.cast<std::string>();
    } else if (py::isinstance(profile, enum_type)) {
        text = profile.attr("value").cast<std::string>();
    } else {
        throw py::type_error("profile must be a ValidationProfile, a string, or None");
    }
    const auto parsed = profile_from_str(text);
    if (!parsed) throw py::value_error(ParseValidationProfileError{text}.display());
    return parsed;
}

struct CallInputs {
    std::optional<ValidationProfile> profile;
    SafetyLimits limits;
};

CallInputs convert_options(PySafetyLimits* limits, const py::handle& profile) {
    CallInputs in;
    in.profile = convert_profile(profile);
    // The values are copied out of the Python object; without a limits object, the
    // default-constructed SafetyLimits applies.
    if (limits) in.limits = limits->values;
    return in;
}

template <class T>
T unwrap(Validated<T>&& result, const py::handle& filename) {
    // raise_validation_error throws on every path, so the move runs only on success.
    if (!result) raise_validation_error(result.error(), filename);
    return std::move(*result);
}

[[noreturn]] void raise_object(const py::object& exception) {
    // Raises an instance that is already built, with its extra attributes set, by making it the
    // pending error under its own type.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw py::error_already_set();
}

// Python's own file errors carry errno, strerror and filename; callers test them rather than
// the text, which stays ours.
[[noreturn]] void raise_input_error(const ValidationError& error, const py::handle& filename) {
    // A missing file raises FileNotFoundError and any other input failure raises OSError; both
    // classes are looked up in vorn._errors.
    py::object type = py::module_::import("vorn._errors")
                          .attr(error.io_not_found ? "FileNotFoundError" : "OSError");
    py::object exception = type(error.text);
    // An io_errno of 0 means there is no OS code, so errno and strerror keep their class defaults;
    // otherwise strerror is taken from os.strerror for the same code.
    if (error.io_errno != 0) {
        exception.attr("errno") = error.io_errno;
        exception.attr("strerror") = py::module_::import("os").attr("strerror")(error.io_errno);
    }
    // filename is the caller's original path object passed through os.fspath, so it is the str or
    // bytes the caller gave, not the encoded ByteString.
    if (!filename.is_none()) {
        exception.attr("filename") = py::module_::import("os").attr("fspath")(filename);
    }
    raise_object(exception);
}

// What kind of declaration problem a ProfileError is, so that a caller can offer a profile
// for a document that declares none and name the profile it cannot check.
[[noreturn]] void raise_profile_error(const ValidationError& error) {
    py::object exception = py::handle(g_profile_error)(error.display());
    const bool missing = error.variant == ValidationError::Variant::MissingProfileDeclaration;
    const bool unsupported = !error.unsupported_profile.empty();
    // "undeclared" when the document declares no profile, "unsupported" when the error names a
    // profile that cannot be checked, and "invalid" otherwise.
    exception.attr("reason") = missing ? "undeclared" : unsupported ? "unsupported" : "invalid";
    // Only the unsupported case carries a profile name; the other reasons set None.
    exception.attr("declared_profile") =
        unsupported ? py::object(py::str(error.unsupported_profile)) : py::object(py::none());
    raise_object(exception);
}

}  // namespace

void raise_validation_error(const ValidationError& error, const py::handle& filename) {
    // The I/O and profile branches raise from their own helpers. The other two branches set the
    // pending error and reach the throw below.
    switch (error.kind()) {
        case ValidationErrorKind::InputIo:
            raise_input_error(error, filename);
        case ValidationErrorKind::Profile:
            raise_profile_error(error);
        case ValidationErrorKind::SafetyLimit:
            PyErr_SetString(g_safety_limit_error, error.display().c_str());
            break;
        case ValidationErrorKind::Parser:
            PyErr_SetString(g_parse_error, error.display().c_str());
            break;
    }
    throw py::error_already_set();
}

namespace {

struct ErrorType {
    const char* name;
    PyObject* type;
};

// Built on each call from the globals, so it sees the classes after bind_exceptions has created
// them.
std::array<ErrorType, 4> error_types() {
    return {{{"ValidationError", g_validation_error},
             {"ParseError", g_parse_error},
             {"SafetyLimitError", g_safety_limit_error},
             {"ProfileError", g_profile_error}}};
}

// The classes name the module "_vorn", which no process can import under that name, so
// instances are pickled through a function of this module that finds the class again.
py::object reduce_error(const py::handle& self, const py::object& restore) {
    for (const ErrorType& e : error_types()) {
        // Only exact instances of the four classes match, because type identity excludes
        // subclasses.
        if (Py_TYPE(self.ptr()) != reinterpret_cast<PyTypeObject*>(e.type)) continue;
        py::object state = py::none();
        // Attributes set on the instance, such as reason and declared_profile, travel as the third
        // element, and unpickling applies them to the new instance.
        if (py::hasattr(self, "__dict__") && py::len(self.attr("__dict__")) > 0) {
            state = self.attr("__dict__");
        }
        // Unpickling calls _restore_error(name, args), which finds the class again by name.
        return py::make_tuple(restore, py::make_tuple(e.name, self.attr("args")), state);
    }
    // A caller's own subclass pickles by its own importable name.
    return py::handle(PyExc_BaseException).attr("__reduce__")(self);
}

}  // namespace

void bind_exceptions(py::module_& m) {
    // The module's init can run more than once per process. The classes and the __reduce__ patch
    // are made only the first time, while the module attributes and _restore_error are set on each
    // run.
    const bool created = g_validation_error != nullptr;
    if (!created) {
        g_validation_error = new_exception("_vorn.ValidationError", PyExc_Exception);
        // ParseError, SafetyLimitError and ProfileError all derive from ValidationError.
        g_parse_error = new_exception("_vorn.ParseError", g_validation_error);
        g_safety_limit_error = new_exception("_vorn.SafetyLimitError", g_validation_error);
        g_profile_error = new_exception("_vorn.ProfileError", g_validation_error);
    }
    m.attr("ValidationError") = py::handle(g_validation_error);
    m.attr("ParseError") = py::handle(g_parse_error);
    m.attr("SafetyLimitError") = py::handle(g_safety_limit_error);
    m.attr("ProfileError") = py::handle(g_profile_error);

    m.def("_restore_error", [](const std::string& name, const py::tuple& args) -> py::object {
        for (const ErrorType& e : error_types()) {
            // Rebuilds the instance by calling the class with the pickled args.
            if (name == e.name) return py::handle(e.type)(*args);
        }
        // Any other name raises ValueError, so only the four classes can be rebuilt here.
        throw py::value_error("not an error class of this module: " + name);
    });
    if (!created) {
        // Instances the validator raises set their own; one built elsewhere reads these.
        py::setattr(py::handle(g_profile_error), "reason", py::none());
        py::setattr(py::handle(g_profile_error), "declared_profile", py::none());
        const py::object restore = m.attr("_restore_error");
        const py::handle base(g_validation_error);
        // Installed on the base class so that every subclass inherits it; reduce_error sends
        // subclasses other than the four back to BaseException.__reduce__.
        py::setattr(base, "__reduce__",
                    py::cpp_function(
                        [restore](const py::handle& self) { return reduce_error(self, restore); },
                        py::name("__reduce__"), py::is_method(base)));
    }
}

namespace {

// Converts the arguments in the documented order (input, limits, profile), then runs `call`
// on the input without the interpreter lock while the limits object stays held for reading.
template <class Input, class Call>
auto run_validation(const Input& input, const py::handle& filename, const py::object& profile,
                    const py::object& limits, Call call, bool details = false) {
    PySafetyLimits* held = convert_limits(limits);
    const CallInputs in = convert_options(held, profile);
    // The guard is taken after both conversions, so a failing conversion never leaves the object
    // marked as read.
    LimitsReadGuard guard(held);
    const ValidationOptions options{in.profile, in.limits, details};
    auto result = [&] {
        // The lock is released only around call. Unwrapping, and any exception it raises, happens
        // after the lock is taken back.
        py::gil_scoped_release release;
        return call(input, options);
    }();
    return unwrap(std::move(result), filename);
}

ByteView bytes_view(const py::bytes& bytes) {
    // A view over the bytes object's buffer with no copy; it stays valid only while the callers
    // hold that py::bytes.
    return ByteView(PyBytes_AS_STRING(bytes.ptr()),
                    static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr())));
}

template <class Call>
void def_path_function(py::module_& m, const char* name, const char* doc, Call call) {
    m.def(
        name,
        [call](const py::object& path, const py::object& profile, const py::object& limits) {
            // The original path object is passed as the filename, so an OSError shows what the
            // caller gave.
            return run_validation(convert_path(path), path, profile, limits, call);
        },
        py::arg("path"), py::kw_only(), py::arg("profile") = py::none(),
        py::arg("limits") = py::none(), doc);
}

template <class Call>
void def_bytes_function(py::module_& m, const char* name, const char* doc, Call call) {
    m.def(
        name,
        [call](const py::object& data, const py::object& profile, const py::object& limits) {
            const py::bytes bytes = convert_data(data);
            // Bytes input has no filename, so its errors carry none.
            return run_validation(bytes_view(bytes), py::none(), profile, limits, call);
        },
        py::arg("data"), py::kw_only(), py::arg("profile") = py::none(),
        py::arg("limits") = py::none(), doc);
}

bool convert_details(const py::handle& details) {
    // Only real bools are accepted: 1, 0 or None raise a TypeError instead of being judged by
    // truthiness.
    if (!PyBool_Check(details.ptr())) {
        throw py::type_error("argument 'details': '" +
                             std::string(Py_TYPE(details.ptr())->tp_name) +
                             "' object cannot be converted to 'bool'");
    }
    // Comparing with Py_True is enough, since True is a singleton.
    return details.ptr() == Py_True;
}

py::list profile_list(const std::vector<ValidationProfile>& profiles) {
    py::list out;
    for (ValidationProfile p : profiles) {
        out.append(python_enum_value("ValidationProfile", std::string(as_str(p))));
    }
    return out;
}

// Converts the input first, then the limits, and reads the declaration without the
// interpreter lock, like the validation functions.
template <class Input, class Call>
py::list run_declared(const Input& input, const py::handle& filename, const py::object& limits,
                      Call call) {
    PySafetyLimits* held = convert_limits(limits);
    LimitsReadGuard guard(held);
    // The limit values are copied before the lock is released; without a limits object the
    // defaults apply.
    const SafetyLimits values = held ? held->values : SafetyLimits{};
    auto result = [&] {
        py::gil_scoped_release release;
        return call(input, values);
    }();
    // The engine's profiles are turned into ValidationProfile members after the lock is back.
    return profile_list(unwrap(std::move(result), filename));
}

}  // namespace

void bind_validate(py::module_& m) {
    def_path_function(m, "is_pdf_compliant",
                      "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n",
                      [](const ByteString& path, const ValidationOptions& options) {
                          return is_pdf_compliant(path, options);
                      });
    def_bytes_function(m, "is_pdf_compliant_bytes",
                       "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n",
                       [](ByteView data, const ValidationOptions& options) {
                           return is_pdf_compliant_bytes(data, options);
                       });
    // The validation functions also take `details`: every occurrence of every failed rule,
    // with its page, in the report.
    m.def(
        "validate_pdf",
        [](const py::object& path, const py::object& profile, const py::object& limits,
           const py::object& details) {
            // The path is converted first and details second, before limits and profile inside
            // run_validation, so with several bad arguments the error names the first in that
            // order.
            const ByteString converted = convert_path(path);
            const bool detailed = convert_details(details);
            return run_validation(
                converted, path, profile, limits,
                [](const ByteString& p, const ValidationOptions& o) {
                    return vorn::validate_pdf(p, o);
                },
                detailed);
        },
        py::arg("path"), py::kw_only(), py::arg("profile") = py::none(),
        py::arg("limits") = py::none(), py::arg("details") = false,
        "validate_pdf(path, *, profile=None, limits=None, details=False)\n--\n\n");
    m.def(
        "validate_pdf_bytes",
        [](const py::object& data, const py::object& profile, const py::object& limits,
           const py::object& details) {
            const py::bytes bytes = convert_data(data);
            const bool detailed = convert_details(details);
            return run_validation(
                bytes_view(bytes), py::none(), profile, limits,
                [](ByteView d, const ValidationOptions& o) { return vorn::validate_pdf_bytes(d, o); },
                detailed);
        },
        py::arg("data"), py::kw_only(), py::arg("profile") = py::none(),
        py::arg("limits") = py::none(), py::arg("details") = false,
        "validate_pdf_bytes(data, *, profile=None, limits=None, details=False)\n--\n\n");
    m.def(
        "declared_profiles",
        [](const py::object& path, const py::object& limits) {
            return run_declared(convert_path(path), path, limits,
                                [](const ByteString& p, const SafetyLimits& l) {
                                    return declared_profiles_of_file(p, l);
                                });
        },
        py::arg("path"), py::kw_only(), py::arg("limits") = py::none(),
        "declared_profiles(path, *, limits=None)\n--\n\n");
    m.def(
        "declared_profiles_bytes",
        [](const py::object& data, const py::object& limits) {
            const py::bytes bytes = convert_data(data);
            return run_declared(bytes_view(bytes), py::none(), limits,
                                [](ByteView d, const SafetyLimits& l) {
                return declared_profiles_of_bytes(d, l);
            });
        },
        py::arg("data"), py::kw_only(), py::arg("limits") = py::none(),
        "declared_profiles_bytes(data, *, limits=None)\n--\n\n");
    // For the benchmarks: the floor a validation is measured against (see stream_floor.hpp),
    // as (streams decoded, decoded bytes). Bytes are read in place, anything else is a path.
    m.def(
        "_floor",
        [](const py::object& source) {
            // Bytes and their subclasses are read in place. Any other object goes to convert_path,
            // which raises a TypeError naming 'path' for objects that are not paths.
            const bool in_memory = PyBytes_Check(source.ptr());
            auto result = [&] {
                if (in_memory) {
                    const py::bytes bytes = convert_data(source);
                    py::gil_scoped_release release;
                    // The floor always uses default limits.
                    return decode_every_stream(bytes_view(bytes), SafetyLimits{});
                }
                const ByteString path = convert_path(source);
                py::gil_scoped_release release;
                return decode_every_stream_of_file(path, SafetyLimits{});
            }();
            // Only a path source is named as the filename of a resulting OSError.
            const StreamFloor floor = unwrap(std::move(result), in_memory ? py::handle(py::none()) : py::handle(source));
            // Returned as (streams decoded, decoded bytes), the order the benchmarks read.
            return py::make_tuple(floor.streams, floor.decoded_bytes);
        },
        py::arg("source"), "_floor(source)\n--\n\n");
}

}  // namespace vorn::python
