#include <pybind11/stl.h>

#include "bindings.hpp"
#include "vorn/core/json_report.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/report.hpp"

namespace vorn::python {

namespace {

const char* bool_text(bool b) { return b ? "true" : "false"; }

py::object object_id_or_none(const std::optional<PdfObjectId>& id) {
    if (!id) return py::none();
    return py::cast(*id);
}

}  // namespace

py::object python_enum_value(const char* name, const std::string& value) {
    py::module_ enums = py::module_::import("vorn._enums");
    return enums.attr(name)(value);
}

void bind_report(py::module_& m) {
    py::class_<PdfObjectId>(m, "PdfObjectId")
        .def_property_readonly("object_number",
                               [](const PdfObjectId& id) { return id.object_number; })
        .def_property_readonly("generation", [](const PdfObjectId& id) { return id.generation; })
        .def("__repr__", [](const PdfObjectId& id) {
            return "PdfObjectId(" + std::to_string(id.object_number) + ", " +
                   std::to_string(id.generation) + ")";
        });

    py::class_<ValidationFailure>(m, "ValidationFailure")
        .def_property_readonly("rule_id", [](const ValidationFailure& f) { return f.rule_id; })
        .def_property_readonly("message", [](const ValidationFailure& f) { return f.message; })
        .def_property_readonly(
            "object_id", [](const ValidationFailure& f) { return object_id_or_none(f.object_id); })
        .def_property_readonly("category",
                               [](const ValidationFailure& f) {
                                   return python_enum_value("FailureCategory",
                                                            f.category == FailureCategory::Metadata
                                                                ? "metadata"
                                                                : "conformance");
                               })
        .def("__repr__", [](const ValidationFailure& f) {
            return "ValidationFailure(rule_id=" + quote_text(f.rule_id) +
                   ", category=" + category_text(f.category) +
                   ", message=" + quote_text(f.message) + ")";
        });

    py::class_<ValidationCounts>(m, "ValidationCounts")
        .def_property_readonly("total", [](const ValidationCounts& c) { return c.total; })
        .def_property_readonly("passed", [](const ValidationCounts& c) { return c.passed; })
        .def_property_readonly("failed", [](const ValidationCounts& c) { return c.failed; })
        .def("__repr__", [](const ValidationCounts& c) {
            return "ValidationCounts(total=" + std::to_string(c.total) +
                   ", passed=" + std::to_string(c.passed) + ", failed=" + std::to_string(c.failed) +
                   ")";
        });

    py::class_<ValidationCheckCounts>(m, "ValidationCheckCounts")
        .def_property_readonly("failed", [](const ValidationCheckCounts& c) { return c.failed; })
        .def("__repr__", [](const ValidationCheckCounts& c) {
            return "ValidationCheckCounts(failed=" + std::to_string(c.failed) + ")";
        });

    py::class_<PyPdfDocument>(m, "PdfDocument")
        .def_property_readonly("version", [](const PyPdfDocument& d) { return d.version; })
        .def_property_readonly("encrypted", [](const PyPdfDocument& d) { return d.encrypted; })
        .def_property_readonly("page_count", [](const PyPdfDocument& d) { return d.page_count; })
        .def_property_readonly("object_count",
                               [](const PyPdfDocument& d) { return d.object_count; })
        .def("__repr__", [](const PyPdfDocument& d) {
            return "PdfDocument(version=" + quote_text(d.version) +
                   ", encrypted=" + bool_text(d.encrypted) +
                   ", page_count=" + std::to_string(d.page_count) +
                   ", object_count=" + std::to_string(d.object_count) + ")";
        });

    py::class_<ValidationReport>(m, "ValidationReport")
        .def_property_readonly("source",
                               [](const ValidationReport& r) -> py::object {
                                   if (!r.source) return py::none();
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
                                   return PyPdfDocument{r.document.version, r.document.encrypted,
                                                        r.document.page_count,
                                                        r.document.object_count};
                               })
        .def_property_readonly("failures",
                               [](const ValidationReport& r) {
                                   py::list out;
                                   for (const auto& f : r.failures) out.append(py::cast(f));
                                   return out;
                               })
        .def(
            "to_json", [](const ValidationReport& r) { return to_json_text(json_report(r)); },
            "to_json($self)\n--\n\n")
        .def("__str__", [](const ValidationReport& r) { return r.display(); })
        .def("__repr__", [](const ValidationReport& r) {
            return "ValidationReport(profile=" + quote_text(as_str(r.profile)) +
                   ", is_compliant=" + bool_text(r.is_compliant) +
                   ", failures=" + std::to_string(r.failures.size()) + ")";
        });
}

}  // namespace vorn::python
