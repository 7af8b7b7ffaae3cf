#pragma once
// The two error records of a run. A PdfError ends a run after the input was read; a
// ValidationError is what a whole call fails with. Callers branch on kinds, never on text.

#include <cstdint>
#include <string>

namespace vorn {

enum class PdfErrorKind : std::uint8_t {
    InputTooLarge,
    Parse,
    TooManyObjects,
    ReferenceDepth,
    UnexpectedObject,
    XmpDecodeLimit,
    IccDecodeLimit,
    ContentDecodeLimit,
    TotalContentDecodeLimit,
    TotalDecodedStreamLimit,
    FormInvocationLimit,
    TableSpanLimit,
    TableGridLimit,
    UnicodeCmapMappingLimit,
    FontDecodeLimit,
    XfaDecodeLimit,
};

// An error of the PDF object reader, carried by PdfErrorKind::Parse. The only reader error
// the validator tells apart is the decompression ceiling, which is a safety limit.
struct ReaderError {
    std::string message;
    bool decompression_limit = false;
    // An object was not where the cross-reference data said; loading leniently may help.
    bool invalid_indirect_object = false;
};

struct PdfError {
    PdfErrorKind kind = PdfErrorKind::Parse;
    // Numbers in the order of the message placeholders (actual/limit, the limit alone, or
    // rows, columns, max_rows, max_columns, max_cells).
    std::uint64_t numbers[5] = {0, 0, 0, 0, 0};
    std::string text;    // UnexpectedObject, XmpDecodeLimit, IccDecodeLimit
    ReaderError reader;  // Parse

    static PdfError input_too_large(std::uint64_t actual, std::uint64_t limit);
    static PdfError parse(ReaderError error);
    static PdfError too_many_objects(std::uint64_t actual, std::uint64_t limit);
    static PdfError reference_depth(std::uint64_t limit);
    static PdfError unexpected_object(std::string what);
    static PdfError xmp_decode_limit(std::string reason);
    static PdfError icc_decode_limit(std::string reason);
    static PdfError content_decode_limit(std::uint64_t limit);
    static PdfError total_content_decode_limit(std::uint64_t limit);
    static PdfError total_decoded_stream_limit(std::uint64_t limit);
    static PdfError form_invocation_limit(std::uint64_t limit);
    static PdfError table_span_limit(std::uint64_t actual, std::uint64_t limit);
    static PdfError table_grid_limit(std::uint64_t rows, std::uint64_t columns,
                                     std::uint64_t max_rows, std::uint64_t max_columns,
                                     std::uint64_t max_cells);
    static PdfError unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit);
    static PdfError font_decode_limit(std::uint64_t limit);
    static PdfError xfa_decode_limit(std::uint64_t limit);

    bool is_safety_limit() const;
    std::string display() const;
};

enum class ValidationErrorKind : std::uint8_t { InputIo, Parser, SafetyLimit, Profile };

struct ValidationError {
    enum class Variant : std::uint8_t {
        InputIo,
        Pdf,
        MissingProfileDeclaration,
        InvalidProfileDeclaration,
    };
    Variant variant = Variant::Pdf;
    PdfError pdf;               // Pdf
    std::string text;           // InputIo: the system error text; InvalidProfileDeclaration
    bool io_not_found = false;  // InputIo: the operating system said "not found"
    int io_errno = 0;           // InputIo: the operating system's error number, 0 when none
    // InvalidProfileDeclaration: the profile a well-formed declaration names when it is one of
    // a part this validator does not check ("PDF/A-4f", "PDF/UA-2"); empty otherwise. Callers
    // tell "declares something we cannot check" from "declares something malformed" by it.
    std::string unsupported_profile;

    ValidationError() = default;
    ValidationError(PdfError error) : variant(Variant::Pdf), pdf(std::move(error)) {}

    static ValidationError input_io(std::string system_text, bool not_found, int io_errno = 0);
    static ValidationError missing_profile_declaration();
    static ValidationError invalid_profile_declaration(std::string what);
    static ValidationError unsupported_profile_declaration(std::string what,
                                                           std::string profile);

    ValidationErrorKind kind() const;
    std::string display() const;
};

}  // namespace vorn
