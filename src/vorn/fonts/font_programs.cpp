#include "vorn/fonts/font_programs.hpp"

#include <cstring>
#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace vorn {

struct FontTableReader::Library {
    FT_Library library = nullptr;
    bool failed = false;

    ~Library() {
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

namespace {

// An open face over borrowed bytes, closed on every path.
class Face {
public:
    Face(void* library, ByteView bytes) {
        if (library == nullptr || bytes.empty() ||
            bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
            return;
        }
        if (FT_New_Memory_Face(static_cast<FT_Library>(library),
                               reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &face_) != 0) {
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
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    FT_ULong length = 0;
    if (head == nullptr || FT_Load_Sfnt_Table(face, TTAG_loca, 0, nullptr, &length) != 0) {
        return {};
    }
    std::vector<FT_Byte> loca(length);
    if (length == 0 || FT_Load_Sfnt_Table(face, TTAG_loca, 0, loca.data(), &length) != 0) {
        return {};
    }
    const bool long_offsets = head->Index_To_Loc_Format != 0;
    const std::size_t entry = long_offsets ? 4 : 2;
    auto offset = [&](std::size_t g) -> std::optional<std::uint32_t> {
        if ((g + 1) * entry > loca.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < entry; ++i) value = (value << 8) | loca[g * entry + i];
        return long_offsets ? value : value * 2;
    };
    std::vector<bool> flags(glyph_count, false);
    for (std::uint32_t g = 0; g < glyph_count; ++g) {
        const auto start = offset(g);
        const auto end = offset(g + 1);
        if (!start || !end) break;
        flags[g] = *end > *start;
    }
    return flags;
}

}  // namespace

FontTableReader::FontTableReader() : library_(std::make_unique<Library>()) {}
FontTableReader::~FontTableReader() = default;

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
    for (FT_Int i = 0; i < face.get()->num_charmaps; ++i) {
        const FT_CharMap map = face.get()->charmaps[i];
        facts.cmap_records.emplace_back(map->platform_id, map->encoding_id);
    }
    facts.glyph_has_data = glyph_data_flags(face.get(), facts.glyph_count);
    return facts;
}

std::optional<std::set<std::uint16_t>> FontTableReader::cff_cids(ByteView bytes) {
    const Face face(handle(), bytes);
    if (!face.is_bare_cff()) return std::nullopt;
    FT_Bool cid_keyed = 0;
    if (FT_Get_CID_Is_Internally_CID_Keyed(face.get(), &cid_keyed) != 0 || !cid_keyed) {
        return std::nullopt;
    }
    const FT_Long glyphs = face.get()->num_glyphs;
    if (glyphs < 0 || glyphs > 65536) return std::nullopt;
    std::set<std::uint16_t> cids;
    for (FT_Long glyph = 0; glyph < glyphs; ++glyph) {
        FT_UInt cid = 0;
        if (FT_Get_CID_From_Glyph_Index(face.get(), static_cast<FT_UInt>(glyph), &cid) != 0) {
            continue;
        }
        if (cid <= 0xFFFF) cids.insert(static_cast<std::uint16_t>(cid));
    }
    return cids;
}

}  // namespace vorn
