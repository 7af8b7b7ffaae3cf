#pragma once
// Small decoders of the document model that several inspectors reuse: PDF text strings,
// the display text of any object, Latin-1 signatures and ASCII-hex stream data.

#include <cstdint>
#include <optional>
#include <string>

#include "vorn/core/bytes.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// UTF-16BE or UTF-8 with byte-order mark, otherwise PDFDocEncoding; always valid UTF-8.
std::string decode_text_string(ByteView bytes);
char32_t pdfdoc_codepoint(std::uint8_t byte);
std::string object_display_text(const PdfObject& object);
// Each byte becomes the character of the same code point.
std::string signature(ByteView bytes);
// Decodes stored ASCII-hex data when the stream's only filter is ASCIIHexDecode; nothing
// for any other filter setting; an error text for bad data or too much output.
std::optional<Result<ByteString, DecodeFailure>> decode_ascii_hex_stream(
    const LoadedDocument& doc, const PdfObject& stream, std::uint64_t max_decoded_size);

// Formats a real as fixed-point with six decimals, trailing zeros removed but one kept.
std::string format_real(double value);

}  // namespace vorn
