#pragma once
// Findings about how the file is written: header, trailer identifiers, cross-reference
// layout. Computed from the raw bytes by the syntax inspection before any inspector runs.

#include <optional>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/syntax/object_limits.hpp"

namespace vorn {

struct HeaderSummary {
    bool has_valid_pdfa23_header = false;
    std::optional<ByteString> last_trailer_id;
    bool has_first_linearized_trailer_id = false;
    std::optional<ByteString> first_linearized_trailer_id;
};

struct SyntaxSummary {
    HeaderSummary header;
    ObjectLimitsSummary object_limits;
};

}  // namespace vorn
