#pragma once
// ToUnicode CMaps: the bfchar and bfrange sections read into a map from character codes to
// UTF-16BE values, and the questions the Unicode rules ask of it (is a code mapped to
// usable text, to the Private Use Area, are reserved values present). Which codes are asked
// about, and the rules, belong to the unicode_mapping unit.
//
// A few bytes of bfrange can stand for 65,536 mappings, and a destination can be as long as
// the stream. The mapping count is checked against max_unicode_cmap_mappings before anything
// is stored, and a range is kept as its first code and destination plus an offset per
// mapping, so memory grows with the count and the program's own bytes, never with their
// product.

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"

namespace vorn {

// Non-empty, even length, and well-formed UTF-16BE (surrogates only in high-low pairs).
bool valid_unicode_bytes(ByteView bytes);

class UnicodeCmap {
public:
    // Nothing when the program is malformed; an error when it expands beyond the mapping
    // limit.
    static Result<std::optional<UnicodeCmap>> parse(ByteView bytes, const SafetyLimits& limits);

    // The UTF-16BE value the code maps to.
    std::optional<ByteString> value(ByteView code) const;
    // Mapped to a value that is valid UTF-16.
    bool maps_usable(ByteView code) const;
    // Mapped to a value holding a Private Use Area character.
    bool maps_pua(ByteView code) const;
    // Some value holds the unit 0x0000, 0xFEFF or 0xFFFE.
    bool has_reserved_values() const { return has_reserved_values_; }
    // Distinct codes mapped.
    std::size_t size() const { return mappings_.size(); }

private:
    enum class Utf16State : std::uint8_t { Ready, PendingHigh, Invalid };

    // One bfchar entry, or one bfrange entry standing for span + 1 mappings. Codes and
    // values keep their last (up to) four bytes apart: mapping k adds k to them.
    struct Source {
        std::size_t code_offset = 0;
        std::size_t code_prefix = 0;  // bytes ahead of the tail
        std::uint32_t code_tail = 0;
        std::uint8_t code_tail_bytes = 0;
        std::size_t value_offset = 0;
        std::size_t value_prefix = 0;
        std::uint32_t value_tail = 0;
        std::uint8_t value_tail_bytes = 0;
        // The value's prefix read as UTF-16: where it leaves the reader, and what it held.
        Utf16State prefix_state = Utf16State::Ready;
        std::uint16_t prefix_pending_unit = 0;
        bool prefix_reserved = false;
        bool prefix_pua = false;
    };
    struct Mapping {
        std::uint32_t source = 0;
        std::uint32_t offset = 0;
        // The code's first four bytes, left-aligned, above its length (capped): codes of up to
        // four bytes, the usual kind, order by this alone.
        std::uint64_t key = 0;
    };
    struct ValueFacts {
        bool valid = false;
        bool reserved = false;
        bool pua = false;
    };

    static std::uint64_t code_key(ByteView code);
    std::uint64_t mapping_key(const Mapping& mapping) const;
    int compare_code(const Mapping& mapping, ByteView code) const;
    int compare_codes(const Mapping& a, const Mapping& b) const;
    const Mapping* find(ByteView code) const;
    ValueFacts facts(const Mapping& mapping) const;
    ByteString value_of(const Mapping& mapping) const;
    void code_tail_bytes(const Mapping& mapping, unsigned char out[4]) const;

    ByteString pool_;
    std::vector<Source> sources_;
    // Sorted by code, one per code (the last written wins).
    std::vector<Mapping> mappings_;
    bool has_reserved_values_ = false;
};

}  // namespace vorn
