#pragma once
// Small, local byte repairs that let the object reader load slightly malformed files: junk
// before the header, blanks after the version, a startxref aimed at white-space,
// cross-reference entries with a one-byte end of line, padded or indented subsection
// headers, stale offsets and stray characters in hexadecimal strings. Without them the
// reader refuses such files and no rule could be judged at all.
//
// The repaired copy only ever feeds the reader; every syntax finding is made on the bytes as
// stored. Which copy the loader tries when is the loader's business. No repair can fail: a
// pattern that is not found, or a structure that ends early, just stops that repair.

#include <cstdint>
#include <optional>

#include "vorn/core/bytes.hpp"

namespace vorn {

// The copy with every repair applied, or nothing when no repair changed a byte.
std::optional<ByteString> repair_for_reader(ByteView bytes);

// The steps, in the order repair_for_reader applies them; each reports whether it changed
// the work copy.
bool repair_header_syntax(ByteString& work);
// Shifts cross-reference offsets and the startxref number after `prefix` bytes were removed
// from the front.
bool repair_offsets_for_header(ByteString& work, std::uint64_t prefix);
bool repair_startxref_whitespace(ByteString& work);
bool repair_xref_entry_eols(ByteString& work);
bool repair_xref_syntax(ByteString& work);
bool repair_xref_offsets(ByteString& work);
bool repair_hex_strings(ByteString& work);

}  // namespace vorn
