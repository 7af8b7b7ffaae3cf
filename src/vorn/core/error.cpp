/*
 * Builds the two error records and turns them into kinds and messages. PdfError factories fill a
 * kind plus either up to five numbers in message order or a text, and display() puts those into
 * one sentence per kind. ValidationError factories pick a variant; its kind() and display() defer
 * to the wrapped PdfError for the Pdf variant. Callers that branch use kind(), which sorts PDF
 * errors into safety limits and parser failures.
 */
#include "vorn/core/error.hpp"

#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

// Leaves unused number slots at zero. Limit-only errors pass just a, so their limit sits in
// numbers[0], where display() reads it.
PdfError make(PdfErrorKind kind, std::uint64_t a = 0, std::uint64_t b = 0) {
    PdfError e;
    e.kind = kind;
    e.numbers[0] = a;
    e.numbers[1] = b;
    return e;
}

// The numbers stay zero for text-carrying kinds, because display() reads only the text for them.
PdfError make_text(PdfErrorKind kind, std::string text) {
    PdfError e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

}  // namespace

PdfError PdfError::input_too_large(std::uint64_t actual, std::uint64_t limit) {
    return make(PdfErrorKind::InputTooLarge, actual, limit);
}
// The reader error is kept whole, since is_safety_limit reads its flag and display reads its
// message.
PdfError PdfError::parse(ReaderError error) {
    PdfError e;
    e.kind = PdfErrorKind::Parse;
    e.reader = std::move(error);
    return e;
}
PdfError PdfError::too_many_objects(std::uint64_t actual, std::uint64_t limit) {
    return make(PdfErrorKind::TooManyObjects, actual, limit);
}
PdfError PdfError::reference_depth(std::uint64_t limit) {
    return make(PdfErrorKind::ReferenceDepth, limit);
}
PdfError PdfError::unexpected_object(std::string what) {
    return make_text(PdfErrorKind::UnexpectedObject, std::move(what));
}
PdfError PdfError::xmp_decode_limit(std::string reason) {
    return make_text(PdfErrorKind::XmpDecodeLimit, std::move(reason));
}
PdfError PdfError::icc_decode_limit(std::string reason) {
    return make_text(PdfErrorKind::IccDecodeLimit, std::move(reason));
}
PdfError PdfError::content_decode_limit(std::uint64_t limit) {
    // Content, font and XFA limit errors record only the configured limit, not the size that was
    // reached.
    return make(PdfErrorKind::ContentDecodeLimit, limit);
}
PdfError PdfError::total_content_decode_limit(std::uint64_t limit) {
    return make(PdfErrorKind::TotalContentDecodeLimit, limit);
}
PdfError PdfError::total_decoded_stream_limit(std::uint64_t limit) {
    return make(PdfErrorKind::TotalDecodedStreamLimit, limit);
}
PdfError PdfError::form_invocation_limit(std::uint64_t limit) {
    return make(PdfErrorKind::FormInvocationLimit, limit);
}
PdfError PdfError::table_span_limit(std::uint64_t actual, std::uint64_t limit) {
    return make(PdfErrorKind::TableSpanLimit, actual, limit);
}
PdfError PdfError::table_grid_limit(std::uint64_t rows, std::uint64_t columns,
                                    std::uint64_t max_rows, std::uint64_t max_columns,
                                    std::uint64_t max_cells) {
    // Rows and columns go to slots 0 and 1 through make, and the three maxima fill slots 2 to 4,
    // matching the five placeholders of the TableGridLimit message.
    PdfError e = make(PdfErrorKind::TableGridLimit, rows, columns);
    e.numbers[2] = max_rows;
    e.numbers[3] = max_columns;
    e.numbers[4] = max_cells;
    return e;
}
PdfError PdfError::unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit) {
    return make(PdfErrorKind::UnicodeCmapMappingLimit, actual, limit);
}
PdfError PdfError::font_decode_limit(std::uint64_t limit) {
    return make(PdfErrorKind::FontDecodeLimit, limit);
}
PdfError PdfError::xfa_decode_limit(std::uint64_t limit) {
    return make(PdfErrorKind::XfaDecodeLimit, limit);
}

bool PdfError::is_safety_limit() const {
    // A parse error counts as a safety limit only when the reader hit its decompression ceiling.
    // An unexpected object type never does, and every other kind is a configured limit.
    switch (kind) {
        case PdfErrorKind::Parse:
            return reader.decompression_limit;
        case PdfErrorKind::UnexpectedObject:
            return false;
        default:
            return true;
    }
}

std::string PdfError::display() const {
    // Each case reads only the slots its factory filled, e.g. input_too_large(120, 100) shows
    // "input is 120 bytes, exceeding the 100-byte limit".
    const auto& n = numbers;
    switch (kind) {
        case PdfErrorKind::InputTooLarge:
            return format_text("input is {} bytes, exceeding the {}-byte limit", n[0], n[1]);
        case PdfErrorKind::Parse:
            return format_text("PDF parser rejected the input: {}", reader.message);
        case PdfErrorKind::TooManyObjects:
            return format_text("PDF contains {} objects, exceeding the {}-object limit", n[0],
                               n[1]);
        case PdfErrorKind::ReferenceDepth:
            return format_text("reference chain exceeds the configured depth of {}", n[0]);
        case PdfErrorKind::UnexpectedObject:
            return format_text("required object has an unexpected type: {}", text);
        case PdfErrorKind::XmpDecodeLimit:
            return format_text("XMP metadata stream exceeds the decoded-size limit: {}", text);
        case PdfErrorKind::IccDecodeLimit:
            return format_text("ICC profile stream exceeds the decoded-size limit: {}", text);
        case PdfErrorKind::ContentDecodeLimit:
            return format_text("a content stream exceeds the decoded-size limit of {} bytes", n[0]);
        case PdfErrorKind::TotalContentDecodeLimit:
            return format_text("content streams exceed the total decoded-size limit of {} bytes",
                               n[0]);
        case PdfErrorKind::TotalDecodedStreamLimit:
            return format_text(
                "decoded content and retained font streams exceed the total decoded-size "
                "limit of {} bytes",
                n[0]);
        case PdfErrorKind::FormInvocationLimit:
            return format_text("Form XObject invocations exceed the configured limit of {}", n[0]);
        case PdfErrorKind::TableSpanLimit:
            return format_text("table cell span {} exceeds the configured {} span limit", n[0],
                               n[1]);
        case PdfErrorKind::TableGridLimit:
            return format_text(
                "table grid dimensions {}x{} violate configured limits: at most {} rows, {} "
                "columns, and {} cells",
                n[0], n[1], n[2], n[3], n[4]);
        case PdfErrorKind::UnicodeCmapMappingLimit:
            return format_text(
                "ToUnicode CMap expands to {} mappings, exceeding the configured {}-mapping "
                "limit",
                n[0], n[1]);
        case PdfErrorKind::FontDecodeLimit:
            return format_text("embedded font program exceeds the decoded-size limit of {} bytes",
                               n[0]);
        case PdfErrorKind::XfaDecodeLimit:
            return format_text("an XFA stream exceeds the decoded-size limit of {} bytes", n[0]);
    }
    // Reached only for a kind value outside the enumerators; the message is then empty.
    return {};
}

ValidationError ValidationError::input_io(std::string system_text, bool not_found,
                                          int io_errno) {
    ValidationError e;
    e.variant = Variant::InputIo;
    e.text = std::move(system_text);
    // io_not_found lets callers tell a missing file from other read failures without parsing the
    // system text.
    e.io_not_found = not_found;
    e.io_errno = io_errno;
    return e;
}

// The missing-declaration record carries no text; display() supplies its fixed sentence.
ValidationError ValidationError::missing_profile_declaration() {
    ValidationError e;
    e.variant = Variant::MissingProfileDeclaration;
    return e;
}

ValidationError ValidationError::invalid_profile_declaration(std::string what) {
    ValidationError e;
    e.variant = Variant::InvalidProfileDeclaration;
    e.text = std::move(what);
    return e;
}

ValidationError ValidationError::unsupported_profile_declaration(std::string what,
                                                                std::string profile) {
    // Built on the invalid-declaration record, so kind() reports Profile and display() shows the
    // invalid-declaration text; only unsupported_profile tells the two apart.
    ValidationError e = invalid_profile_declaration(std::move(what));
    e.unsupported_profile = std::move(profile);
    return e;
}

ValidationErrorKind ValidationError::kind() const {
    switch (variant) {
        case Variant::InputIo:
            return ValidationErrorKind::InputIo;
        case Variant::MissingProfileDeclaration:
        case Variant::InvalidProfileDeclaration:
            return ValidationErrorKind::Profile;
        case Variant::Pdf:
            break;
    }
    // The Pdf variant breaks out of the switch to here. Its kind comes from is_safety_limit, so a
    // decompression-limit parse error reports SafetyLimit and other parse errors report Parser.
    return pdf.is_safety_limit() ? ValidationErrorKind::SafetyLimit : ValidationErrorKind::Parser;
}

std::string ValidationError::display() const {
    switch (variant) {
        case Variant::InputIo:
            // The InputIo message carries the system error text unchanged after a fixed prefix.
            return "could not read input: " + text;
        case Variant::Pdf:
            return pdf.display();
        case Variant::MissingProfileDeclaration:
            return "document does not declare a PDF/A or PDF/UA validation profile; an "
                   "explicit profile is required";
        case Variant::InvalidProfileDeclaration:
            return "document has an invalid validation profile declaration: " + text;
    }
    // Reached only for a variant value outside the enumerators.
    return {};
}

}  // namespace vorn
