/*
 * Opens embedded font program bytes with FreeType and answers questions about them: whether they
 * form an sfnt or a bare CFF font set; an sfnt's glyph count, cmap records and which glyphs hold
 * data; and a CFF program's CIDs, or its glyph names with a byte-to-glyph encoding. A
 * FontTableReader starts one FreeType library on first use and keeps it until the reader is
 * destroyed. Each query opens a Face over the caller's bytes only for the length of that call. A
 * library that will not start, or bytes that will not open, yield false or an empty optional,
 * never an error.
 */
#include "vorn/fonts/font_programs.hpp"

#include <cstring>
#include <limits>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "vorn/core/quoted.hpp"
#include "vorn/model/generated/standard_encodings.hpp"

namespace vorn {

// The failed flag records a start that did not succeed, so handle() calls FT_Init_FreeType at most
// once per reader.
struct FontTableReader::Library {
    FT_Library library = nullptr;
    bool failed = false;

    ~Library() {
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

namespace {

// Glyph names longer than this are not names any encoding could give.
constexpr std::size_t kMaxGlyphName = 1024;

// An open face over borrowed bytes, closed on every path.
class Face {
public:
    // face_ stays null when there is no library, when there are no bytes, or when there are more
    // bytes than FT_Long can count, which keeps the size cast below exact. Face index 0 opens the
    // first font in the data. FreeType reads the borrowed bytes while the face is open, so they
    // must outlive the Face.
    Face(void* library, ByteView bytes) {
        if (library == nullptr || bytes.empty() ||
            bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
            return;
        }
        if (FT_New_Memory_Face(static_cast<FT_Library>(library),
                               reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) {
            // Reset on failure so the destructor never frees a face that was never made.
            face_ = nullptr;
        }
    }
    ~Face() {
        if (face_ != nullptr) FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face get() const { return face_; }
    bool is_sfnt() const { return face_ != nullptr && FT_IS_SFNT(face_); }
    // An OpenType font with CFF outlines is an sfnt and so gives false here; only a non-sfnt face
    // that FreeType reports as format "CFF" counts.
    bool is_bare_cff() const {
        if (face_ == nullptr || FT_IS_SFNT(face_)) return false;
        const char* format = FT_Get_Font_Format(face_);
        return format != nullptr && std::strcmp(format, "CFF") == 0;
    }

private:
    FT_Face face_ = nullptr;
};

// Glyph g has data when loca's offset for g + 1 lies past its offset for g.
std::vector<bool> glyph_data_flags(FT_Face face, std::uint32_t glyph_count) {
    // head supplies the loca entry format. The first FT_Load_Sfnt_Table call, with a null buffer,
    // only fetches the table's length.
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    FT_ULong length = 0;
    if (head == nullptr || FT_Load_Sfnt_Table(face, TTAG_loca, 0, nullptr, &length) != 0) {
        return {};
    }
    std::vector<FT_Byte> loca(length);
    // A missing, empty or unreadable loca gives an empty vector, which callers read as "no loca".
    if (length == 0 || FT_Load_Sfnt_Table(face, TTAG_loca, 0, loca.data(), &length) != 0) {
        return {};
    }
    // Format 0 stores half the offset in 2-byte entries, e.g. bytes 00 10 give 0x10 * 2 = 32. Any
    // other value stores the offset as is in 4-byte entries.
    const bool long_offsets = head->Index_To_Loc_Format != 0;
    const std::size_t entry = long_offsets ? 4 : 2;
    auto offset = [&](std::size_t g) -> std::optional<std::uint32_t> {
        // Glyph g needs entries g and g + 1, so an entry past the end of the table gives nothing.
        if ((g + 1) * entry > loca.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < entry; ++i) value = (value << 8) | loca[g * entry + i];
        return long_offsets ? value : value * 2;
    };
    std::vector<bool> flags(glyph_count, false);
    for (std::uint32_t g = 0; g < glyph_count; ++g) {
        const auto start = offset(g);
        const auto end = offset(g + 1);
        // A loca too short for glyph_count stops the loop and leaves the remaining flags false.
        // E.g. 10 glyphs with a 12-byte short loca (6 entries) flag only glyphs 0 to 4.
        if (!start || !end) break;
        // Equal offsets mean an empty glyph, as subsets leave for the glyphs they drop. An end
        // below its start also counts as no data.
        flags[g] = *end > *start;
    }
    return flags;
}

}  // namespace

FontTableReader::FontTableReader() : library_(std::make_unique<Library>()) {}
FontTableReader::~FontTableReader() = default;

// Only the first call tries to start FreeType. After a failure every call returns null, and each
// Face built from that null handle stays unopened.
void* FontTableReader::handle() {
    if (library_->library == nullptr && !library_->failed) {
        library_->failed = FT_Init_FreeType(&library_->library) != 0;
        if (library_->failed) library_->library = nullptr;
    }
    return library_->library;
}

bool FontTableReader::accepts_sfnt(ByteView bytes) { return Face(handle(), bytes).is_sfnt(); }

bool FontTableReader::accepts_cff(ByteView bytes) { return Face(handle(), bytes).is_bare_cff(); }

std::optional<SfntFacts> FontTableReader::sfnt_facts(ByteView bytes) {
    const Face face(handle(), bytes);
    if (!face.is_sfnt()) return std::nullopt;
    SfntFacts facts;
    facts.glyph_count = static_cast<std::uint32_t>(face.get()->num_glyphs);
    // One record per charmap FreeType exposes, kept in FreeType's charmap order.
    for (FT_Int i = 0; i < face.get()->num_charmaps; ++i) {
        const FT_CharMap map = face.get()->charmaps[i];
        facts.cmap_records.emplace_back(map->platform_id, map->encoding_id);
    }
    facts.glyph_has_data = glyph_data_flags(face.get(), facts.glyph_count);
    return facts;
}

std::optional<ParsedCffProgram> FontTableReader::cff_program(ByteView bytes) {
    const Face face(handle(), bytes);
    if (!face.is_bare_cff()) return std::nullopt;
    const FT_Face f = face.get();
    // Limiting the count to 65,536 means every glyph index below is at most 65535 and fits the
    // uint16_t casts.
    if (f->num_glyphs < 0 || f->num_glyphs > 65536) return std::nullopt;
    const auto glyphs = static_cast<std::uint32_t>(f->num_glyphs);
    ParsedCffProgram program;
    program.glyph_count = glyphs;
    FT_Bool cid_keyed = 0;
    // For CID-keyed programs, each glyph maps back to its CID. Glyphs whose lookup fails, or whose
    // CID is above 0xFFFF, are left out. Such a program returns without glyph names or a byte
    // encoding.
    if (FT_Get_CID_Is_Internally_CID_Keyed(f, &cid_keyed) == 0 && cid_keyed) {
        program.cid_keyed = true;
        for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
            FT_UInt cid = 0;
            if (FT_Get_CID_From_Glyph_Index(f, glyph, &cid) != 0) continue;
            if (cid <= 0xFFFF) {
                program.glyph_by_cid.emplace(static_cast<std::uint16_t>(cid),
                                             static_cast<std::uint16_t>(glyph));
            }
        }
        return program;
    }

    program.glyph_names.resize(glyphs);
    // The buffer holds kMaxGlyphName + 1 characters plus the terminator. A longer name comes back
    // cut to 1025 characters, more than kMaxGlyphName, so the check below drops it rather than
    // keeping it shortened.
    std::string buffer(kMaxGlyphName + 2, '\0');
    for (std::uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        // Cleared first so that a call writing nothing reads as an empty name.
        buffer[0] = '\0';
        if (FT_Get_Glyph_Name(f, glyph, buffer.data(), static_cast<FT_UInt>(buffer.size())) != 0) {
            continue;
        }
        const std::string name(buffer.c_str());
        // Empty, overlong or non-UTF-8 names leave the glyph's slot empty and keep it out of
        // glyph_by_name. When two glyphs share a name, the assignment leaves the later glyph in
        // glyph_by_name.
        if (name.empty() || name.size() > kMaxGlyphName || !is_valid_utf8(name)) continue;
        program.glyph_names[glyph] = name;
        program.glyph_by_name[name] = static_cast<std::uint16_t>(glyph);
    }
    // The reader presents the program's encoding (standard, expert or its own) as a charmap.
    for (FT_Int i = 0; i < f->num_charmaps; ++i) {
        const FT_CharMap map = f->charmaps[i];
        // Only the first Adobe standard, expert or custom charmap is read. If FT_Set_Charmap
        // fails, the search ends with no byte mapping from the program.
        if (map->encoding != FT_ENCODING_ADOBE_STANDARD &&
            map->encoding != FT_ENCODING_ADOBE_EXPERT &&
            map->encoding != FT_ENCODING_ADOBE_CUSTOM) {
            continue;
        }
        if (FT_Set_Charmap(f, map) != 0) break;
        for (std::uint32_t code = 0; code < 256; ++code) {
            const FT_UInt glyph = FT_Get_Char_Index(f, code);
            // Glyph 0 is FreeType's answer for an unmapped code, so it is not recorded. Indices at
            // or beyond the glyph count are ignored as well.
            if (glyph != 0 && glyph < glyphs) {
                program.glyph_by_byte[code] = static_cast<std::uint16_t>(glyph);
            }
        }
        break;
    }
    // Codes the encoding leaves out fall back to the standard encoding's names.
    for (std::uint32_t code = 0; code < 256; ++code) {
        if (program.glyph_by_byte[code]) continue;
        const auto name = glyph_name(PredefinedEncoding::Standard, static_cast<std::uint8_t>(code));
        if (!name) continue;
        if (const auto it = program.glyph_by_name.find(std::string(*name));
            it != program.glyph_by_name.end()) {
            program.glyph_by_byte[code] = it->second;
        }
    }
    return program;
}

}  // namespace vorn
