#pragma once
// CMap programs as the font inspection reads them: tokens, codes and integers; parsing a
// program into code spaces and CID mappings with usecmap inheritance from the predefined
// resources; decoders that turn shown bytes into CIDs; and the few facts the composite-font
// rules read straight from a program (its usecmap base, WMode, largest CID and
// CIDSystemInfo). The rules themselves live with the font scanner.
//
// Programs come from hostile files. Entry counts written in a program are never trusted
// beyond the tokens that follow them, inheritance is cut at a fixed depth and at cycles, and
// lookups go through indexes built once per decoder, so decoding cost grows with the shown
// bytes, not with the number of entries times the shown bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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
// usecmap inheritance deeper than this gives nothing.
inline constexpr std::uint32_t kMaximumCmapInheritanceDepth = 16;

// Reads a program token by token without materialising them: a forged program of millions of
// tokens costs no memory beyond its own bytes. Tokens end at white space, and also where
// PostScript delimiters begin one: hex strings ("<0003><0020>" is two codes, as producers write
// them), "<<" and ">>", names ("/A/B"), and brackets and braces, which stand alone. With
// `comments` set, everything from a "%" to the end of its line is dropped first.
class CmapTokenizer {
public:
    CmapTokenizer(ByteView bytes, bool comments) : bytes_(bytes), comments_(comments) {}
    std::optional<ByteView> next();

private:
    ByteView bytes_;
    std::size_t position_ = 0;
    bool comments_ = true;
};

// All tokens of a program, with comments removed.
std::vector<ByteView> cmap_tokens(ByteView bytes);

// "<" + 2, 4, 6 or 8 hex digits + ">": (length in bytes, big-endian value).
std::optional<std::pair<std::uint8_t, std::uint32_t>> parse_cmap_code(ByteView token);
// Decimal digits with an optional leading "+", within unsigned 32 bits.
std::optional<std::uint32_t> parse_cmap_integer(ByteView token);
// A PostScript integer token (PLRM 3.2.2): signed decimal, or a radix number base#digits with a
// base of 2 to 36, read as 32 bits in two's complement. Nothing for reals and for integers a
// PostScript interpreter would not read as such.
std::optional<std::int64_t> parse_postscript_integer(ByteView token);

struct CmapCode {
    std::uint8_t bytes = 0;
    std::uint32_t value = 0;
    friend auto operator<=>(const CmapCode&, const CmapCode&) = default;
};

// One code mapped to one CID. Tables of these are sorted by code with one entry per code,
// which keeps a forged program of millions of entries at a few bytes each.
struct CmapChar {
    CmapCode code;
    std::uint16_t cid = 0;
};
using CmapCharTable = std::vector<CmapChar>;
std::optional<std::uint16_t> find_cmap_char(const CmapCharTable& table, CmapCode code);

struct CmapCodeSpace {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

struct CmapCidRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t first_cid = 0;
};

struct CmapNotDefRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t cid = 0;
};

struct ParsedCmap {
    // Ordered by code length (stable).
    std::vector<CmapCodeSpace> code_spaces;
    CmapCharTable chars;
    // In lookup priority: the first range containing a code decides.
    std::vector<CmapCidRange> ranges;
    CmapCharTable notdef_chars;
    std::vector<CmapNotDefRange> notdef_ranges;

    bool empty() const;
    // The base's code spaces join these; its single mappings fill only codes this map lacks;
    // its ranges are searched after these.
    void inherit(const ParsedCmap& base);
};

// One program on its own; nothing when it holds no code space and no mapping.
std::optional<ParsedCmap> parse_cmap(ByteView bytes);
// One 2-byte code space and one range mapping every 2-byte code to the same CID.
ParsedCmap identity_parsed_cmap();
// The program with its usecmap base from the predefined resources. `active_names` holds the
// bases being parsed further up (a name met again is a cycle and gives nothing).
std::optional<ParsedCmap> parse_cmap_with_bases(ByteView bytes, std::set<ByteString>& active_names,
                                                std::uint32_t depth);

// A stretch of codes of one length and the first entry (by index) that covers it.
struct CmapSegment {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t index = 0;
};

// Turns shown bytes into codes and CIDs the way a composite font's /Encoding does.
class CmapDecoder {
public:
    enum class Kind : std::uint8_t { IdentityBytes, Parsed, Unavailable };

    static CmapDecoder identity_bytes();
    static CmapDecoder parsed(ParsedCmap cmap);
    static CmapDecoder unavailable();

    Kind kind() const { return kind_; }
    // Nothing when a position matches no code space, or its code space gives no CID.
    std::optional<std::vector<std::uint16_t>> decode(ByteView bytes) const;
    // The lengths of the codes the bytes split into; nothing where decode gives nothing.
    std::optional<std::vector<std::uint8_t>> code_lengths(ByteView bytes) const;
    // The same codes as byte strings.
    std::optional<std::vector<ByteString>> codes(ByteView bytes) const;

private:
    struct Index {
        // Per code length 1 to 4 (slot 0 unused); disjoint and sorted.
        std::vector<CmapSegment> code_spaces[5];
        std::vector<CmapSegment> ranges[5];
        std::vector<CmapSegment> notdef_ranges[5];
    };
    // (code length, CID) of the code at the start of `bytes`.
    std::optional<std::pair<std::uint8_t, std::uint16_t>> decode_one(ByteView bytes) const;

    Kind kind_ = Kind::Unavailable;
    std::shared_ptr<const ParsedCmap> cmap_;
    std::shared_ptr<const Index> index_;
};

// The bytes of an embedded CMap stream. A program whose filters fail is read as stored, the
// way the font inspection treats every embedded program; only the size limit is an error.
// `decoded`, when given, tells whether the bytes are the decoded data rather than the stored.
Result<ByteString> decode_cmap_stream(const LoadedDocument& document, const PdfObject& stream,
                                      const SafetyLimits& limits, bool* decoded = nullptr);

// The decoder of a Type 0 font's resolved or unresolved /Encoding value.
Result<CmapDecoder> resolve_cmap_decoder(const LoadedDocument& document,
                                         const std::optional<PdfObject>& encoding,
                                         const SafetyLimits& limits);

// The operand of the program's first usecmap, without its slash.
std::optional<ByteString> cmap_usecmap_name(ByteView bytes);
// The program's WMode as "/WMode n def" or "n /WMode exch def" defines it (the last such
// definition), else 0.
std::int64_t cmap_content_wmode(ByteView bytes);
// Whether every operator the program executes belongs to the CMap file format (the CMap
// operators and the PostScript ones of its resource framing). A program that computes or
// calls anything else is no CMap file a reader must interpret.
bool cmap_uses_only_cmap_operators(ByteView bytes);
// The largest CID any cidchar, cidrange, notdefchar or notdefrange entry of the program
// mentions, entries the parser would drop included; nothing when there is no entry. A range
// contributes its last CID, saturating.
std::optional<std::uint32_t> cmap_maximal_cid(ByteView bytes);

struct CidSystemInfo {
    ByteString registry;
    ByteString ordering;
    std::optional<std::int64_t> supplement;
};

// Registry, Ordering and Supplement as a CMap program writes them; all three are needed.
std::optional<CidSystemInfo> cmap_bytes_system_info(ByteView bytes);
// /CIDSystemInfo of a CIDFont or (with `cmap`) CMap dictionary: Registry and Ordering strings
// required. A CMap may hold the dictionary in a one-element array.
Result<std::optional<CidSystemInfo>> cid_system_info(const LoadedDocument& document,
                                                     const PdfObject& dictionary,
                                                     const SafetyLimits& limits,
                                                     bool cmap = false);
// /UseCMap of a CMap stream as a name, or the /CMapName of the stream it refers to.
Result<std::optional<ByteString>> resolved_cmap_reference_name(const LoadedDocument& document,
                                                               const PdfObject& stream,
                                                               const SafetyLimits& limits);
// The names of ISO 32000-1:2008 Table 118, Identity-H and Identity-V included.
bool is_pdfa_2_3_predefined_cmap(ByteView name);

// Every stream with a /CMapName in ascending id order, used by a font or not.
Result<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(const LoadedDocument& document,
                                                                const SafetyLimits& limits);

}  // namespace vorn
