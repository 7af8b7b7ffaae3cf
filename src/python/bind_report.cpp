/*
 * Binds the validation result types to Python as read-only classes: object ids, failures,
 * occurrences, counts, the document summary and the report itself. Each class gets properties, a
 * repr and pickle support. Pickling goes through the *_state and *_from_state pairs in the
 * anonymous namespace. Each state is a tuple of plain Python values whose type and length
 * checked_state verifies, and nested values such as object ids, counts and the document are tuples
 * decoded by their own pair. ValidationFailure and ValidationReport each accept two tuple lengths
 * and pick the shape from the length of the incoming state. Enum-valued properties are built by
 * calling the vorn._enums classes with a code string.
 */
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "vorn/core/json_report.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/report.hpp"

namespace vorn::python {

namespace {

// Lowercase text for reprs, not Python's True/False.
const char* bool_text(bool b) { return b ? "true" : "false"; }

// Returns None for a missing id; otherwise returns a PdfObjectId instance of the class bound in
// bind_report.
py::object object_id_or_none(const std::optional<PdfObjectId>& id) {
    if (!id) return py::none();
    return py::cast(*id);
}

const char* category_code(FailureCategory c) {
    // Every category other than Metadata maps to "conformance". These codes are both the enum
    // values passed to vorn._enums and what pickles store, and category_from_state reverses them.
    return c == FailureCategory::Metadata ? "metadata" : "conformance";
}

// Pickled states are plain tuples of Python values, so a state written by one process reads
// in any other that has the module, whatever its memory layout.
py::tuple checked_state(const py::handle& state, std::size_t size, const char* cls) {
    // The isinstance test runs before len, so a non-tuple state raises this ValueError instead of
    // whatever len would raise.
    if (!py::isinstance<py::tuple>(state) || py::len(state) != size) {
        throw py::value_error(std::string("invalid pickled state for ") + cls);
    }
    // Borrowing adds a reference, so the returned tuple shares the caller's object.
    return py::reinterpret_borrow<py::tuple>(state);
}

py::object object_id_state(const std::optional<PdfObjectId>& id) {
    if (!id) return py::none();
    // A nested id is pickled as (object_number, generation), or as None when there is none.
    return py::make_tuple(id->object_number, id->generation);
}

PdfObjectId object_id_from_state(const py::handle& state) {
    const py::tuple t = checked_state(state, 2, "PdfObjectId");
    // These casts throw rather than wrap when a value does not fit, e.g. a generation above 65535
    // for the uint16_t.
    return PdfObjectId{t[0].cast<std::uint32_t>(), t[1].cast<std::uint16_t>()};
}

std::optional<PdfObjectId> optional_object_id_from_state(const py::handle& state) {
    if (state.is_none()) return std::nullopt;
    return object_id_from_state(state);
}

py::object page_or_none(const std::optional<std::uint32_t>& page) {
    if (!page) return py::none();
    return py::int_(*page);
}

std::optional<std::uint32_t> page_from_state(const py::handle& state) {
    // A page that is negative or beyond 32 bits fails the uint32_t cast.
    if (state.is_none()) return std::nullopt;
    return state.cast<std::uint32_t>();
}

FailureCategory category_from_state(const py::handle& state, const char* cls) {
    const std::string category = state.cast<std::string>();
    // Only the two codes that category_code writes are accepted; any other text, such as
    // "Metadata" with a capital, raises ValueError.
    if (category != "metadata" && category != "conformance") {
        throw py::value_error(std::string("invalid pickled state for ") + cls);
    }
    return category == "metadata" ? FailureCategory::Metadata : FailureCategory::Conformance;
}

// A failure without a page keeps the four-value state that earlier versions wrote and read.
py::tuple failure_state(const ValidationFailure& f) {
    // The page goes last, so the five-value form is the four-value form plus a page, and
    // failure_from_state can tell the two apart by length alone.
    if (f.page) {
        return py::make_tuple(f.rule_id, f.message, object_id_state(f.object_id),
                              category_code(f.category), *f.page);
    }
    return py::make_tuple(f.rule_id, f.message, object_id_state(f.object_id),
                          category_code(f.category));
}

ValidationFailure failure_from_state(const py::handle& state) {
    // A length of 5 selects the page form. Any other length, and any non-tuple, is checked against
    // 4, so the error names ValidationFailure.
    const bool with_page = py::isinstance<py::tuple>(state) && py::len(state) == 5;
    const py::tuple t = checked_state(state, with_page ? 5 : 4, "ValidationFailure");
    return ValidationFailure{t[0].cast<std::string>(), t[1].cast<std::string>(),
                             optional_object_id_from_state(t[2]),
                             category_from_state(t[3], "ValidationFailure"),
                             with_page ? page_from_state(t[4]) : std::nullopt};
}

py::tuple occurrence_state(const ValidationOccurrence& o) {
    // Unlike a failure, an occurrence always writes five values: the page, or None, comes fourth
    // and the category comes last.
    return py::make_tuple(o.rule_id, o.message, object_id_state(o.object_id), page_or_none(o.page),
                          category_code(o.category));
}

ValidationOccurrence occurrence_from_state(const py::handle& state) {
    // Reads in the same order occurrence_state writes.
    const py::tuple t = checked_state(state, 5, "ValidationOccurrence");
    ValidationOccurrence o;
    o.rule_id = t[0].cast<std::string>();
    o.message = t[1].cast<std::string>();
    o.object_id = optional_object_id_from_state(t[2]);
    o.page = page_from_state(t[3]);
    o.category = category_from_state(t[4], "ValidationOccurrence");
    return o;
}

py::tuple counts_state(const ValidationCounts& c) {
    // Stored as total, passed, failed; counts_from_state reads them back in that order.
    return py::make_tuple(c.total, c.passed, c.failed);
}

ValidationCounts counts_from_state(const py::handle& state) {
    const py::tuple t = checked_state(state, 3, "ValidationCounts");
    // The uint64_t casts reject negative counts.
    return ValidationCounts{t[0].cast<std::uint64_t>(), t[1].cast<std::uint64_t>(),
                            t[2].cast<std::uint64_t>()};
}

ValidationCheckCounts check_counts_from_state(const py::handle& state) {
    // A single-element tuple, matching both the ValidationCheckCounts pickle and the fifth element
    // of report_state.
    const py::tuple t = checked_state(state, 1, "ValidationCheckCounts");
    return ValidationCheckCounts{t[0].cast<std::uint64_t>()};
}

py::tuple document_state(const std::string& version, bool encrypted, std::uint64_t page_count,
                         std::uint64_t object_count) {
    // Shared by PdfDocument pickling and report_state, so both write the same four-value shape.
    return py::make_tuple(version, encrypted, page_count, object_count);
}

PyPdfDocument document_from_state(const py::handle& state) {
    const py::tuple t = checked_state(state, 4, "PdfDocument");
    return PyPdfDocument{t[0].cast<std::string>(), t[1].cast<bool>(), t[2].cast<std::uint64_t>(),
                         t[3].cast<std::uint64_t>()};
}

// A report keeps what Python can see of it: its properties, text form and JSON form. The
// document summary beyond its four shown fields is not part of the state.
py::tuple report_state(const ValidationReport& r) {
    py::list failures;
    for (const auto& f : r.failures) failures.append(failure_state(f));
    py::object source = py::none();
    // source is stored as bytes and not as the str the source property returns, so the exact bytes
    // come back on unpickling instead of their text conversion.
    if (r.source) source = py::bytes(*r.source);
    // The profile is stored as its string form, which report_from_state parses back with
    // profile_from_str.
    return py::make_tuple(source, std::string(as_str(r.profile)), r.is_compliant,
                          counts_state(r.rules), py::make_tuple(r.checks.failed),
                          document_state(r.document.version, r.document.encrypted,
                                         r.document.page_count, r.document.object_count),
                          failures);
}

// A report made with details adds its occurrences to the seven values of one made without.
py::tuple detailed_report_state(const ValidationReport& r) {
    const py::tuple plain = report_state(r);
    // For a report made without details, the state is the seven-value tuple itself.
    if (!r.details) return plain;
    py::list occurrences;
    for (const auto& o : r.occurrences) occurrences.append(occurrence_state(o));
    py::dict omitted;
    // Rule names become str keys and counts become Python ints.
    for (const auto& [rule, count] : r.occurrences_omitted) omitted[py::str(rule)] = count;
    return py::make_tuple(plain[0], plain[1], plain[2], plain[3], plain[4], plain[5], plain[6],
                          occurrences, omitted);
}

ValidationReport report_from_state(const py::handle& state) {
    // Nine values mean a report made with details; any other length is held to seven.
    const bool detailed = py::isinstance<py::tuple>(state) && py::len(state) == 9;
    const py::tuple t = checked_state(state, detailed ? 9 : 7, "ValidationReport");
    ValidationReport r;
    // A None in the first slot leaves source unset, so the property reads None again.
    if (!t[0].is_none()) r.source = t[0].cast<py::bytes>().cast<std::string>();
    const auto profile = profile_from_str(t[1].cast<std::string>());
    // An unknown profile name raises the same ValueError as a malformed tuple.
    if (!profile) throw py::value_error("invalid pickled state for ValidationReport");
    r.profile = *profile;
    r.is_compliant = t[2].cast<bool>();
    r.rules = counts_from_state(t[3]);
    r.checks = check_counts_from_state(t[4]);
    // Only the four summarized fields are restored; the rest of r.document keeps its
    // default-constructed values.
    const PyPdfDocument document = document_from_state(t[5]);
    r.document.version = document.version;
    r.document.encrypted = document.encrypted;
    r.document.page_count = document.page_count;
    r.document.object_count = document.object_count;
    for (const auto item : t[6].cast<py::list>()) r.failures.push_back(failure_from_state(item));
    if (detailed) {
        // details is set only for a nine-value state, so a report unpickled from seven values
        // again shows None for occurrences and occurrences_omitted.
        r.details = true;
        for (const auto item : t[7].cast<py::list>()) {
            r.occurrences.push_back(occurrence_from_state(item));
        }
        for (const auto& [rule, count] : t[8].cast<py::dict>()) {
            r.occurrences_omitted[rule.cast<std::string>()] = count.cast<std::uint64_t>();
        }
    }
    return r;
}

}  // namespace

// Imports vorn._enums on each call, which after the first call is a lookup in the module cache. It
// then calls the named class with the value string.
py::object python_enum_value(const char* name, const std::string& value) {
    py::module_ enums = py::module_::import("vorn._enums");
    return enums.attr(name)(value);
}

void bind_report(py::module_& m) {
    py::class_<PdfObjectId>(m, "PdfObjectId")
        .def_property_readonly("object_number",
                               [](const PdfObjectId& id) { return id.object_number; })
        .def_property_readonly("generation", [](const PdfObjectId& id) { return id.generation; })
        .def("__repr__",
             [](const PdfObjectId& id) {
                 // For example PdfObjectId(12, 0).
                 return "PdfObjectId(" + std::to_string(id.object_number) + ", " +
                        std::to_string(id.generation) + ")";
             })
        .def(py::pickle(
            [](const PdfObjectId& id) { return py::make_tuple(id.object_number, id.generation); },
            [](const py::tuple& state) { return object_id_from_state(state); }));

    py::class_<ValidationFailure>(m, "ValidationFailure")
        .def_property_readonly("rule_id", [](const ValidationFailure& f) { return f.rule_id; })
        .def_property_readonly("message", [](const ValidationFailure& f) { return f.message; })
        .def_property_readonly(
            "object_id", [](const ValidationFailure& f) { return object_id_or_none(f.object_id); })
        .def_property_readonly("category",
                               [](const ValidationFailure& f) {
                                   // A fresh FailureCategory member is built from the code string
                                   // on each access.
                                   return python_enum_value("FailureCategory",
                                                            category_code(f.category));
                               })
        .def_property_readonly("page",
                               [](const ValidationFailure& f) { return page_or_none(f.page); })
        .def("__repr__",
             [](const ValidationFailure& f) {
                 // The repr omits the object id and the page.
                 return "ValidationFailure(rule_id=" + quote_text(f.rule_id) +
                        ", category=" + category_text(f.category) +
                        ", message=" + quote_text(f.message) + ")";
             })
        .def(py::pickle([](const ValidationFailure& f) { return failure_state(f); },
                        [](const py::tuple& state) { return failure_from_state(state); }));

    py::class_<ValidationOccurrence>(m, "ValidationOccurrence")
        .def_property_readonly("rule_id", [](const ValidationOccurrence& o) { return o.rule_id; })
        .def_property_readonly("message", [](const ValidationOccurrence& o) { return o.message; })
        .def_property_readonly(
            "object_id",
            [](const ValidationOccurrence& o) { return object_id_or_none(o.object_id); })
        .def_property_readonly("page",
                               [](const ValidationOccurrence& o) { return page_or_none(o.page); })
        .def_property_readonly("category",
                               [](const ValidationOccurrence& o) {
                                   return python_enum_value("FailureCategory",
                                                            category_code(o.category));
                               })
        .def("__repr__",
             [](const ValidationOccurrence& o) {
                 // This repr shows the page, or None, in place of the category.
                 return "ValidationOccurrence(rule_id=" + quote_text(o.rule_id) +
                        ", page=" + (o.page ? std::to_string(*o.page) : "None") +
                        ", message=" + quote_text(o.message) + ")";
             })
        .def(py::pickle([](const ValidationOccurrence& o) { return occurrence_state(o); },
                        [](const py::tuple& state) { return occurrence_from_state(state); }));

    py::class_<ValidationCounts>(m, "ValidationCounts")
        .def_property_readonly("total", [](const ValidationCounts& c) { return c.total; })
        .def_property_readonly("passed", [](const ValidationCounts& c) { return c.passed; })
        .def_property_readonly("failed", [](const ValidationCounts& c) { return c.failed; })
        .def("__repr__",
             [](const ValidationCounts& c) {
                 // The repr lists all three counts.
                 return "ValidationCounts(total=" + std::to_string(c.total) +
                        ", passed=" + std::to_string(c.passed) +
                        ", failed=" + std::to_string(c.failed) + ")";
             })
        .def(py::pickle([](const ValidationCounts& c) { return counts_state(c); },
                        [](const py::tuple& state) { return counts_from_state(state); }));

    py::class_<ValidationCheckCounts>(m, "ValidationCheckCounts")
        .def_property_readonly("failed", [](const ValidationCheckCounts& c) { return c.failed; })
        .def("__repr__",
             [](const ValidationCheckCounts& c) {
                 // The repr shows the single failed count.
                 return "ValidationCheckCounts(failed=" + std::to_string(c.failed) + ")";
             })
        .def(py::pickle([](const ValidationCheckCounts& c) { return py::make_tuple(c.failed); },
                        [](const py::tuple& state) { return check_counts_from_state(state); }));

    py::class_<PyPdfDocument>(m, "PdfDocument")
        .def_property_readonly("version", [](const PyPdfDocument& d) { return d.version; })
        .def_property_readonly("encrypted", [](const PyPdfDocument& d) { return d.encrypted; })
        .def_property_readonly("page_count", [](const PyPdfDocument& d) { return d.page_count; })
        .def_property_readonly("object_count",
                               [](const PyPdfDocument& d) { return d.object_count; })
        .def("__repr__",
             [](const PyPdfDocument& d) {
                 // The version is quoted and encrypted is shown in lowercase.
                 return "PdfDocument(version=" + quote_text(d.version) +
                        ", encrypted=" + bool_text(d.encrypted) +
                        ", page_count=" + std::to_string(d.page_count) +
                        ", object_count=" + std::to_string(d.object_count) + ")";
             })
        .def(py::pickle(
            [](const PyPdfDocument& d) {
                return document_state(d.version, d.encrypted, d.page_count, d.object_count);
            },
            [](const py::tuple& state) { return document_from_state(state); }));

    py::class_<ValidationReport>(m, "ValidationReport")
        .def_property_readonly("source",
                               [](const ValidationReport& r) -> py::object {
                                   if (!r.source) return py::none();
                                   // The property gives text through utf8_lossy, while pickling
                                   // keeps the raw bytes.
                                   return py::str(utf8_lossy(*r.source));
                               })
        .def_property_readonly("profile",
                               [](const ValidationReport& r) {
                                   return python_enum_value("ValidationProfile",
                                                            std::string(as_str(r.profile)));
                               })
        .def_property_readonly("is_compliant",
                               [](const ValidationReport& r) { return r.is_compliant; })
        .def_property_readonly("rules", [](const ValidationReport& r) { return r.rules; })
        .def_property_readonly("checks", [](const ValidationReport& r) { return r.checks; })
        .def_property_readonly("document",
                               [](const ValidationReport& r) {
                                   // Builds a new PdfDocument from the report's four fields on
                                   // each access.
                                   return PyPdfDocument{r.document.version, r.document.encrypted,
                                                        r.document.page_count,
                                                        r.document.object_count};
                               })
        .def_property_readonly("failures",
                               [](const ValidationReport& r) {
                                   // The list is built anew on each access, so appending to it
                                   // leaves the report unchanged.
                                   py::list out;
                                   for (const auto& f : r.failures) out.append(py::cast(f));
                                   return out;
                               })
        .def_property_readonly("occurrences",
                               [](const ValidationReport& r) -> py::object {
                                   // Returns None rather than an empty list for a report made
                                   // without details, so callers can tell details that were never
                                   // collected from a rule that had no occurrences.
                                   if (!r.details) return py::none();
                                   py::list out;
                                   for (const auto& o : r.occurrences) out.append(py::cast(o));
                                   return std::move(out);
                               })
        .def_property_readonly("occurrences_omitted",
                               [](const ValidationReport& r) -> py::object {
                                   // Returns None for the same reason as occurrences when the
                                   // report has no details.
                                   if (!r.details) return py::none();
                                   py::dict out;
                                   for (const auto& [rule, count] : r.occurrences_omitted) {
                                       out[py::str(rule)] = count;
                                   }
                                   return std::move(out);
                               })
        .def(
            "to_json",
            [](const ValidationReport& r, bool details) {
                // Detailed JSON needs the occurrences, and a report made without details never
                // collected them.
                if (details && !r.details) {
                    throw py::value_error(
                        "to_json(details=True) needs a report made with details=True");
                }
                // details=False writes the plain JSON form even for a detailed report.
                return to_json_text(json_report(r, details));
            },
            py::kw_only(), py::arg("details") = false,
            "to_json($self, *, details=False)\n--\n\n")
        .def("__str__", [](const ValidationReport& r) { return r.display(); })
        .def("__repr__",
             [](const ValidationReport& r) {
                 // The repr counts the failures instead of listing them.
                 return "ValidationReport(profile=" + quote_text(as_str(r.profile)) +
                        ", is_compliant=" + bool_text(r.is_compliant) +
                        ", failures=" + std::to_string(r.failures.size()) + ")";
             })
        .def(py::pickle([](const ValidationReport& r) { return detailed_report_state(r); },
                        [](const py::tuple& state) { return report_from_state(state); }));
}

}  // namespace vorn::python
