#pragma once
// CMap programs as the font inspection reads them: the code and integer tokens, the decoding
// of embedded CMap streams under the stream limit, the maximal CID a program mentions, and
// the file-wide scan of embedded CMap streams for CIDs above 65,535. Parsing CMaps into
// decoders, usecmap inheritance and the predefined resources belong here as well; the
// composite-font rules that use them live with the font scanner.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// The largest CID a CID-keyed font can select.
inline constexpr std::uint32_t kMaximumCid = 65535;

// "<" + 2, 4, 6 or 8 hex digits + ">": (length in bytes, big-endian value).
std::optional<std::pair<std::uint8_t, std::uint32_t>> parse_cmap_code(ByteView token);
// Decimal digits with an optional leading "+", within unsigned 32 bits.
std::optional<std::uint32_t> parse_cmap_integer(ByteView token);

// The largest CID any cidchar, cidrange, notdefchar or notdefrange entry of the program
// mentions, entries the parser would drop included; nothing when there is no entry. A range
// contributes its last CID, saturating.
std::optional<std::uint32_t> cmap_maximal_cid(ByteView program);

// The bytes of an embedded CMap stream. A program whose filters fail is read as stored, the
// way the font inspection treats every embedded program; only the size limit is an error.
Result<ByteString> decode_cmap_stream(const LoadedDocument& document, const PdfObject& stream,
                                      const SafetyLimits& limits);

// Every stream with a /CMapName in ascending id order, used by a font or not.
Result<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(const LoadedDocument& document,
                                                                const SafetyLimits& limits);

}  // namespace vorn
