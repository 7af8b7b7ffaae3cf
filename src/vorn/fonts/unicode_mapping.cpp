/*
 * Checks, for each font use the scanner recorded, whether the codes it renders can be turned into
 * Unicode, and appends findings to the scanner's summary lists. inspect_rendered_unicode_mappings
 * first asks unicode_mapping_exception whether the font's encoding already implies the values. If
 * not, it reads /ToUnicode through the scanner's caches and judges the shown codes. Type 0 fonts
 * are split into codes with their encoding CMap; simple fonts go byte by byte, with glyph names as
 * a fallback under three profile readings. inspect_unicode_values judges only reserved values, for
 * uses that showed no text. inspect_unicode_pua_actual_text flags runs mapped to the Private Use
 * Area that no /ActualText covers, on the run or on a structure element found by page and MCID.
 */
#include "vorn/fonts/unicode_mapping.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include "vorn/core/quoted.hpp"
#include "vorn/fonts/cff_glyphs.hpp"
#include "vorn/model/font_encodings.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// Matches the six characters the C locale counts as white space, without consulting any locale.
bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrows the view from both ends, so the result still points into the caller's buffer and nothing
// is copied; an all-space input becomes empty.
ByteView trimmed(ByteView text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

// Tries all 256 codes of the Standard encoding on every call; an unassigned code gives an empty
// optional, which never equals a name.
bool is_standard_encoding_glyph_name(std::string_view name) {
    for (int code = 0; code < 256; ++code) {
        if (glyph_name(PredefinedEncoding::Standard, static_cast<std::uint8_t>(code)) == name) {
            return true;
        }
    }
    return false;
}

// The subtypes treated as single-byte simple fonts; Type0 and any unlisted subtype fall outside,
// so they get no encoding-based exemption here.
bool is_simple_font(ByteView subtype) {
    return subtype == "Type1" || subtype == "Type3" || subtype == "TrueType" ||
           subtype == "MMType1";
}

// Multiple master fonts count as Type 1, so they also get the /CharSet test and the
// embedded-program fallback.
bool is_type1(ByteView subtype) { return subtype == "Type1" || subtype == "MMType1"; }

// False for an empty collection, unlike std::all_of alone, so a font that yields no names is never
// exempted by a vacuous match.
template <class Names, class Predicate>
bool all_non_empty(const Names& names, Predicate&& predicate) {
    return !names.empty() && std::all_of(names.begin(), names.end(), predicate);
}

// Finding text for a font with no /ToUnicode entry at all; the other ToUnicode problems set their
// own text.
constexpr std::string_view kNoToUnicode = "does not define a ToUnicode CMap for rendered text";
// Shared by the shown and unshown reserved-value checks, so both produce the same finding text.
constexpr std::string_view kReservedValues =
    "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";

// The font as recorded, when it still resolves to a dictionary.
Result<std::optional<PdfObject>> use_font(Scanner& scanner, const Scanner::FontUse& use) {
    auto font = resolve_optional(scanner.document, use.object, scanner.depth_limit());
    if (!font) return std::move(font).error();
    // A missing or non-dictionary font gives an empty optional, so callers skip the use instead of
    // failing; only resolution errors propagate.
    if (!font->has_value() || !(*font)->is_dictionary()) return std::optional<PdfObject>();
    return std::move(*font);
}

// The ToUnicode map of a font when /ToUnicode is a stream that parses.
Result<std::optional<std::shared_ptr<const UnicodeCmap>>> font_unicode_cmap(Scanner& scanner,
                                                                            const PdfObject& font) {
    std::optional<std::shared_ptr<const UnicodeCmap>> none;
    const auto entry = font.get("ToUnicode");
    if (!entry) return none;
    auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return none;
    // The unresolved entry is passed with the resolved stream; an empty inner optional in the
    // result marks a stream that did not parse, and callers treat it like no map.
    return scanner.cached_unicode_cmap(*entry, **stream);
}

// Answers of a question about codes, each asked once per font: shown text repeats few distinct
// codes many times. Codes of up to four bytes (all that fonts show in practice) are keyed by
// number.
class CodeAnswers {
public:
    // Runs `ask` at most once per distinct code for the life of this object and replays the answer
    // after that, so one instance must serve one question about one font; mixing questions would
    // return stale answers.
    template <class Ask>
    bool get(ByteView code, Ask&& ask) {
        // Asked for every shown code: one-byte codes answer from a table, and the maps are
        // searched before anything is built (emplace makes a node even for a known key).
        if (code.size() == 1) {
            // -1 marks a byte not yet asked; 0 and 1 hold the answer.
            std::int8_t& answer = single_[static_cast<std::uint8_t>(code[0])];
            if (answer < 0) answer = ask(code) ? 1 : 0;
            return answer == 1;
        }
        if (code.size() <= 4) {
            std::uint64_t key = code.size();
            for (const char c : code) key = (key << 8) | static_cast<std::uint8_t>(c);
            // The length enters twice: as the starting value below the bytes and again at bit 40.
            // For example, bytes 12 34 start at 2, become 0x21234, then gain 2<<40. This keeps 00
            // 05 and 00 00 05 apart.
            key |= std::uint64_t{code.size()} << 40;
            // The map is searched first, so a known code costs one lookup; emplace only runs after
            // a miss.
            if (const auto it = short_.find(key); it != short_.end()) return it->second;
            const bool answer = ask(code);
            short_.emplace(key, answer);
            return answer;
        }
        // The transparent comparator lets the view be looked up without building a ByteString; a
        // copy is made only when storing a new answer.
        if (const auto it = long_.find(code); it != long_.end()) return it->second;
        const bool answer = ask(code);
        long_.emplace(ByteString(code), answer);
        return answer;
    }

private:
    std::array<std::int8_t, 256> single_ = filled_unknown();
    // Answers for codes of two to four bytes, under the numeric key built in get.
    std::unordered_map<std::uint64_t, bool> short_;
    // Answers for codes longer than four bytes, keyed by their bytes.
    std::map<ByteString, bool, std::less<>> long_;

    static std::array<std::int8_t, 256> filled_unknown() {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        return table;
    }
};

// Whether some code `bytes` show through the font satisfies `test`: one code per byte for
// simple fonts, the CMap's codes for Type 0 fonts. Nothing when a Type 0 font has no /Encoding
// or its CMap does not split the bytes.
template <class Test>
Result<std::optional<bool>> any_shown_code(Scanner& scanner, const Scanner::FontUse& use,
                                           const PdfObject& font, ByteView bytes, Test&& test) {
    // Any subtype other than Type0, including an absent one, is tested byte by byte. The first
    // byte that passes returns true at once, so later bytes are never asked.
    if (use.subtype != ByteString("Type0")) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (test(bytes.substr(i, 1))) return std::optional<bool>(true);
        }
        return std::optional<bool>(false);
    }
    const auto encoding = font.get("Encoding");
    // Without /Encoding the code boundaries are unknown, so the result is no answer rather than
    // false.
    if (!encoding) return std::optional<bool>();
    auto decoder = scanner.cached_cmap_decoder(*encoding);
    if (!decoder) return std::move(decoder).error();
    const auto lengths = (*decoder)->code_lengths(bytes);
    // code_lengths gives nothing when the bytes do not split into whole codes, and that also
    // yields no answer.
    if (!lengths) return std::optional<bool>();
    std::size_t position = 0;
    // Lengths are taken in order while position advances; lengths 1 and 2 over three bytes test
    // bytes [0,1) and then [1,3).
    for (const std::uint8_t length : *lengths) {
        if (test(bytes.substr(position, length))) return std::optional<bool>(true);
        position += length;
    }
    return std::optional<bool>(false);
}

// Follows the descriptor's /FontFile to the Type 1 program stream. Any missing or wrong-kind link
// gives an empty optional; only resolution and decoding errors propagate.
Result<std::optional<Type1ProgramEncoding>> embedded_type1_encoding(Scanner& scanner,
                                                                    const PdfObject& font) {
    std::optional<Type1ProgramEncoding> none;
    auto descriptor = font_descriptor_dictionary(scanner.document, font, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return none;
    const auto entry = (*descriptor)->get("FontFile");
    if (!entry) return none;
    auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return none;
    auto bytes = scanner.cached_font_stream(*entry, **stream);
    if (!bytes) return std::move(bytes).error();
    return std::optional<Type1ProgramEncoding>(type1_program_encoding(**bytes));
}

// The standard Latin character set of ISO 32000-1 Annex D.2: the names its encodings give.
bool is_latin_glyph_name(std::string_view name) {
    // Built once, on the first call, as the union of every name the three encoding tables assign;
    // later calls only search the set.
    static const std::set<std::string_view> names = [] {
        std::set<std::string_view> all;
        for (const PredefinedEncoding table :
             {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
              PredefinedEncoding::WinAnsi}) {
            for (int code = 0; code < 256; ++code) {
                if (const auto n = glyph_name(table, static_cast<std::uint8_t>(code))) {
                    all.insert(*n);
                }
            }
        }
        return all;
    }();
    return names.count(name) != 0;
}

// How the profiles read the unicode-mapping requirement; the index of each one's list.
enum Reading : std::size_t { kPdfa1 = 0, kPdfa23 = 1, kPdfua1 = 2 };
// Size of the per-reading flag and list arrays in inspect_rendered_unicode_mappings; it must match
// the number of Reading values.
constexpr std::size_t kReadings = 3;

// Whether a simple font's glyph name tells the Unicode value of its code. PDF/A-1 (ISO
// 19005-1 6.3.8) accepts the names of the standard Latin and Symbol character sets; PDF/A-2
// and 3 (ISO 19005-2 6.2.11.7.2) any name of the Adobe Glyph List or the Symbol set; PDF/UA-1
// (ISO 14289-1 7.21.7) the Adobe Glyph List lookup of ISO 32000-1 9.10.2. The ZapfDingbats
// names (a1 to a191) belong to none of these.
bool name_gives_unicode(Reading reading, const std::string& name) {
    // Symbol names are tested first and pass under every reading, before any reading-specific
    // lookup.
    if (is_symbol_glyph_name(name)) return true;
    if (reading == kPdfa1) return is_latin_glyph_name(name);
    return glyph_name_unicode(name).has_value();
}

// The glyph names of the codes an embedded Type 1 or Type1C program encodes itself: what a
// font without /Encoding, or with /Differences over no base encoding, shows.
Result<std::array<std::optional<std::string>, 256>> program_encoding_names(Scanner& scanner,
                                                                           const PdfObject& font) {
    // Entries start empty, so when neither program source yields anything, every code is unnamed.
    std::array<std::optional<std::string>, 256> names;
    auto type1 = embedded_type1_encoding(scanner, font);
    if (!type1) return std::move(type1).error();
    // A Type 1 program in /FontFile takes precedence; the CFF Type1C program is read only when no
    // such encoding is found.
    if (type1->has_value()) {
        for (int byte = 0; byte < 256; ++byte) {
            names[byte] = (*type1)->glyph_name(static_cast<std::uint8_t>(byte));
        }
        return names;
    }
    auto descriptor = font_descriptor_dictionary(scanner.document, font, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return names;
    auto program = descriptor_cff_program(scanner, **descriptor, "Type1C");
    if (!program) return std::move(program).error();
    if (!program->has_value()) return names;
    // A program whose parse failed leaves every name empty instead of raising an error.
    const auto& parsed = (**program)->parsed(scanner.programs);
    if (!parsed) return names;
    for (int byte = 0; byte < 256; ++byte) {
        const auto glyph = parsed->glyph_by_byte[byte];
        // Glyph indices beyond the name list are left unnamed rather than read out of range.
        if (glyph && *glyph < parsed->glyph_names.size()) names[byte] = parsed->glyph_names[*glyph];
    }
    return names;
}

}  // namespace

// Splits on every slash and trims each piece. "/A/B /C" gives A, B and C; bytes before the first
// slash are dropped, empty pieces such as those from "//" are skipped, and repeated names collapse
// in the set.
std::set<std::string> type1_charset_names(ByteView bytes) {
    std::set<std::string> names;
    if (!is_valid_utf8(bytes)) return names;
    std::size_t slash = bytes.find('/');
    while (slash != ByteView::npos) {
        const std::size_t next = bytes.find('/', slash + 1);
        const ByteView part = trimmed(
            bytes.substr(slash + 1, next == ByteView::npos ? ByteView::npos : next - slash - 1));
        if (!part.empty()) names.emplace(part);
        slash = next;
    }
    return names;
}

Result<bool> unicode_mapping_exception(
    const LoadedDocument& document, const PdfObject& font, ByteView subtype, ByteView shown_bytes,
    const std::function<Result<std::optional<Type1ProgramEncoding>>()>& program_encoding,
    const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    // Type 0 fonts are exempt only when the first descendant's CIDSystemInfo has registry Adobe
    // and one of the four orderings; a missing descendant or missing info means no exemption.
    if (subtype == "Type0") {
        auto descendant = first_descendant_dictionary(document, font, limits);
        if (!descendant) return std::move(descendant).error();
        if (!descendant->has_value()) return false;
        auto info = cid_system_info(document, **descendant, limits);
        if (!info) return std::move(info).error();
        if (!info->has_value() || (*info)->registry != "Adobe") return false;
        const ByteString& ordering = (*info)->ordering;
        return ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" ||
               ordering == "Korea1";
    }
    if (!is_simple_font(subtype)) return false;
    auto encoding = simple_font_encoding(document, font, limits);
    if (!encoding) return std::move(encoding).error();
    // A base encoding with no /Differences exempts any simple font at once, before the
    // subtype-specific checks.
    if (encoding->base && encoding->differences.empty()) return true;
    // TrueType and Type3 fonts stop here; only Type 1 variants go on to the /CharSet and
    // glyph-name tests.
    if (!is_type1(subtype)) return false;

    auto descriptor = font_descriptor_dictionary(document, font, limits);
    if (!descriptor) return std::move(descriptor).error();
    if (descriptor->has_value()) {
        auto charset = resolved_entry(document, **descriptor, "CharSet", depth);
        if (!charset) return std::move(charset).error();
        // A /CharSet that is not a string is treated as absent, and the check falls through to the
        // shown bytes.
        const auto text = charset->has_value() ? (*charset)->as_string() : std::nullopt;
        if (text) {
            const auto names = type1_charset_names(*text);
            // Every /CharSet name must come from the same set; a mix of Standard-only and
            // Symbol-only names passes neither test.
            if (all_non_empty(
                    names,
                    [](const std::string& n) { return is_standard_encoding_glyph_name(n); }) ||
                all_non_empty(names,
                              [](const std::string& n) { return is_symbol_glyph_name(n); })) {
                return true;
            }
        }
    }

    // Distinct shown bytes, in ascending order, so each byte is judged once however often it is
    // shown.
    std::set<std::uint8_t> bytes;
    for (const char c : shown_bytes) bytes.insert(static_cast<std::uint8_t>(c));
    std::optional<Type1ProgramEncoding> program;
    bool program_read = false;
    std::vector<std::string> names;
    for (const std::uint8_t byte : bytes) {
        if (auto name = encoding->glyph_name(byte)) {
            names.push_back(std::move(*name));
            continue;
        }
        // program_encoding runs at most once, and only if some byte has no name in the
        // dictionary's encoding; its error aborts the whole check.
        if (!program_read) {
            auto read = program_encoding();
            if (!read) return std::move(read).error();
            program = std::move(*read);
            program_read = true;
        }
        // Without a program encoding, an unnamed byte is left out of names rather than failing the
        // test.
        if (!program) continue;
        if (auto name = program->glyph_name(byte)) names.push_back(std::move(*name));
    }
    // Exempt only when at least one shown byte got a name and every such name is a Symbol name; a
    // single non-Symbol name ends the exemption.
    return all_non_empty(names, [](const std::string& n) { return is_symbol_glyph_name(n); });
}

Result<bool> differences_are_unicode_compliant(const LoadedDocument& document,
                                               const PdfObject& font,
                                               const PdfObject& encoding_dictionary,
                                               const SafetyLimits& limits,
                                               FontTableReader& programs) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto differences = resolved_entry(document, encoding_dictionary, "Differences", depth);
    if (!differences) return std::move(differences).error();
    // No /Differences, or an explicit null, passes without looking at the program.
    if (!differences->has_value() || (*differences)->is_null()) return true;
    if (!(*differences)->is_array()) return false;
    bool named = false;
    const PdfObject& list = **differences;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto item = resolve_optional(document, list.at(i), depth);
        if (!item) return std::move(item).error();
        if (!item->has_value()) return false;
        // Integers are code positions between names and are skipped; an unresolvable item or any
        // other kind of object fails.
        if ((*item)->as_integer()) continue;
        const auto name = (*item)->as_name();
        if (!name || !is_adobe_glyph_name(*name)) return false;
        named = true;
    }
    // An array of integers alone names no glyph and fails.
    if (!named) return false;

    auto descriptor = font_descriptor_dictionary(document, font, limits);
    if (!descriptor) return std::move(descriptor).error();
    // Without a descriptor or an embedded /FontFile2 stream, the names alone decide and the test
    // passes.
    if (!descriptor->has_value()) return true;
    auto stream = resolved_entry(document, **descriptor, "FontFile2", depth);
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return true;
    auto bytes = decode_font_stream(document, **stream, limits);
    if (!bytes) return std::move(bytes).error();
    const auto facts = programs.sfnt_facts(*bytes);
    // A program the reader cannot parse fails.
    if (!facts) return false;
    // Passes when any cmap record has platform 3 and encoding 1.
    return std::any_of(facts->cmap_records.begin(), facts->cmap_records.end(),
                       [](const auto& record) { return record.first == 3 && record.second == 1; });
}

void collect_marked_content_ids(const PdfObject& value, std::vector<std::int64_t>& ids) {
    // Direct arrays nest only as deep as the reader allowed; an explicit stack keeps even
    // that off the call stack.
    std::vector<PdfObject> pending{value};
    while (!pending.empty()) {
        const PdfObject current = std::move(pending.back());
        pending.pop_back();
        if (const auto id = current.as_integer()) {
            ids.push_back(*id);
        } else if (current.is_array()) {
            // Elements are pushed in reverse so that pops visit them left to right and ids keep
            // array order; [1 [2 3] 4] yields 1, 2, 3, 4.
            for (std::size_t i = current.size(); i > 0; --i) pending.push_back(current.at(i - 1));
        } else if (current.is_dictionary()) {
            // A dictionary adds only its own /MCID; its /K is not searched further.
            if (const auto mcid = current.get("MCID")) {
                if (const auto id = mcid->as_integer()) ids.push_back(*id);
            }
        }
    }
}

ActualTextCoverage actual_text_mcid_coverage(const LoadedDocument& document) {
    ActualTextCoverage coverage;
    std::vector<std::int64_t> ids;
    // Scans every object in the document instead of walking the structure tree, so each dictionary
    // typed StructElem is considered.
    for (const PdfObjectId& id : document.object_ids()) {
        const auto object = document.object(id);
        if (!object || !object->is_dictionary()) continue;
        const auto type = object->get("Type");
        if (!type || !type->is_name("StructElem")) continue;
        const auto actual_text = object->get("ActualText");
        if (!actual_text || !actual_text->as_string()) continue;
        const auto page = object->get("Pg");
        // /Pg supplies the key's object id, so it must be a reference; elements without it are
        // skipped even if their kids hold MCIDs.
        if (!page || !page->is_reference()) continue;
        const auto kids = object->get("K");
        if (!kids) continue;
        // The id buffer is reused across elements and cleared here, so one element's ids never
        // count for another's page.
        ids.clear();
        collect_marked_content_ids(*kids, ids);
        for (const std::int64_t mcid : ids) coverage.emplace(page->reference_id(), mcid);
    }
    return coverage;
}

bool structure_element_has_actual_text(const ActualTextCoverage& coverage,
                                       PdfObjectId page_object_id, std::int64_t marked_content_id) {
    return coverage.count({page_object_id, marked_content_id}) != 0;
}

Status inspect_rendered_unicode_mappings(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        // Text in every rendering mode needs Unicode values, invisible text included.
        if (use.shown_bytes.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        const PdfObject& dictionary = **font;
        // A use with no recorded subtype gets an empty one. That makes it neither simple nor
        // Type0, so it gets no exemption and is judged by the simple-font branch.
        const ByteString subtype = use.subtype.value_or(ByteString{});
        // The lambda delays reading the embedded Type 1 program until the exemption test needs it,
        // and answers with nothing for non-Type 1 subtypes.
        auto exempt = unicode_mapping_exception(
            scanner.document, dictionary, subtype, use.shown_bytes,
            [&]() -> Result<std::optional<Type1ProgramEncoding>> {
                if (!is_type1(subtype)) return std::optional<Type1ProgramEncoding>();
                return embedded_type1_encoding(scanner, dictionary);
            },
            scanner.limits);
        if (!exempt) return std::move(exempt).error();
        if (*exempt) continue;

        // What the ToUnicode entry gives, and what a finding says when it is not enough.
        std::string_view message = kNoToUnicode;
        // Each branch below replaces the message, so a finding names the specific ToUnicode
        // problem; all three readings report the same message.
        std::shared_ptr<const UnicodeCmap> unicode;
        if (const auto entry = dictionary.get("ToUnicode")) {
            auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
            if (!stream) return std::move(stream).error();
            if (!stream->has_value()) {
                message = "has an unresolved ToUnicode entry";
            } else if (!(*stream)->is_stream()) {
                message = "has a ToUnicode entry that is not a CMap stream";
            } else {
                auto map = scanner.cached_unicode_cmap(*entry, **stream);
                if (!map) return std::move(map).error();
                if (map->has_value()) {
                    unicode = std::move(**map);
                    message = "has rendered character codes missing from or invalid in its "
                              "ToUnicode CMap";
                } else {
                    message = "has a malformed ToUnicode CMap";
                }
            }
        }
        // Reserved values are reported whether or not the codes are mapped, and a map with them
        // still counts as a map below.
        if (unicode && unicode->has_reserved_values()) {
            // The finding is copied into the PDF/UA list and then moved into the general one.
            RuleFailure finding = font_failure(use.object_id, use.description, kReservedValues);
            scanner.found.invalid_unicode_values_pdfua1.push_back(finding);
            scanner.found.invalid_unicode_values.push_back(std::move(finding));
        }

        // One flag per Reading, indexed by the enum; all start false and are set once any shown
        // code fails under that reading.
        std::array<bool, kReadings> unmapped{};
        if (subtype == "Type0") {
            // Composite fonts have no glyph names to fall back on.
            if (unicode) {
                CodeAnswers usable;
                auto any = any_shown_code(scanner, use, dictionary, use.shown_bytes,
                                          [&](ByteView code) {
                                              return !usable.get(code, [&](ByteView c) {
                                                  return unicode->maps_usable(c);
                                              });
                                          });
                if (!any) return std::move(any).error();
                // Bytes the CMap does not split into codes are judged nowhere.
                if (!*any) continue;
                // True means some code the CMap splits has no usable value, which flags all three
                // readings alike.
                unmapped.fill(**any);
            } else {
                // With no parsed ToUnicode map, every reading fails whatever bytes were shown.
                unmapped.fill(true);
            }
        } else {
            // Code by code: the ToUnicode value, else what the code's glyph name tells.
            auto encoding = simple_font_encoding(scanner.document, dictionary, scanner.limits);
            if (!encoding) return std::move(encoding).error();
            std::optional<std::array<std::optional<std::string>, 256>> program;
            for (const std::uint8_t byte : use.unique_shown_bytes) {
                const char code = static_cast<char>(byte);
                // A usable ToUnicode value settles the code for every reading, so no glyph name is
                // looked up.
                if (unicode && unicode->maps_usable(ByteView(&code, 1))) continue;
                const std::optional<std::string> declared = encoding->glyph_name(byte);
                std::optional<std::string> name = declared;
                if (!name && is_type1(subtype)) {
                    // Program names are read at most once per use, on the first byte that has no
                    // name in the dictionary's encoding.
                    if (!program) {
                        auto names = program_encoding_names(scanner, dictionary);
                        if (!names) return std::move(names).error();
                        program = std::move(*names);
                    }
                    name = (*program)[byte];
                }
                // ISO 32000-1 9.10.2 names codes through the dictionary's encoding only.
                unmapped[kPdfa1] = unmapped[kPdfa1] || !name || !name_gives_unicode(kPdfa1, *name);
                unmapped[kPdfa23] =
                    unmapped[kPdfa23] || !name || !name_gives_unicode(kPdfa23, *name);
                unmapped[kPdfua1] =
                    unmapped[kPdfua1] || !declared || !name_gives_unicode(kPdfua1, *declared);
            }
        }
        FontEmbeddingSummary& found = scanner.found;
        // Indexed by Reading, so the order must stay kPdfa1, kPdfa23, kPdfua1.
        std::vector<RuleFailure>* lists[kReadings] = {&found.invalid_unicode_mappings,
                                                      &found.invalid_unicode_mappings_pdfa2,
                                                      &found.invalid_unicode_mappings_pdfua1};
        for (std::size_t reading = 0; reading < kReadings; ++reading) {
            if (unmapped[reading]) {
                lists[reading]->push_back(font_failure(use.object_id, use.description, message));
            }
        }
    }
    return {};
}

Status inspect_unicode_values(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        // Fonts that showed text had their map judged with it.
        if (!use.shown_bytes.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto map = font_unicode_cmap(scanner, **font);
        if (!map) return std::move(map).error();
        // Uses without shown text have no codes to judge, so only reserved values are checked, and
        // they go to the PDF/UA list alone.
        if (!map->has_value() || !(**map)->has_reserved_values()) continue;
        scanner.found.invalid_unicode_values_pdfua1.push_back(
            font_failure(use.object_id, use.description, kReservedValues));
    }
    return {};
}

Status inspect_unicode_pua_actual_text(Scanner& scanner) {
    // Built on the first run that needs it: most documents have no Private Use Area text.
    std::optional<ActualTextCoverage> coverage;
    for (const auto& [key, use] : scanner.uses) {
        if (use.shown_text_actual_text.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto map = font_unicode_cmap(scanner, **font);
        if (!map) return std::move(map).error();
        if (!map->has_value()) continue;
        const UnicodeCmap& unicode = ***map;
        // A fresh memo for each font use, because the answer depends on this font's map.
        CodeAnswers private_use;
        for (const FontTextRun& run : use.shown_text_actual_text) {
            // Runs already inside /ActualText are skipped without asking the map.
            if (run.actual_text_present) continue;
            auto pua = any_shown_code(scanner, use, **font, run.shown_bytes, [&](ByteView code) {
                return private_use.get(code, [&](ByteView c) { return unicode.maps_pua(c); });
            });
            if (!pua) return std::move(pua).error();
            // Both false and no answer (bytes the CMap cannot split) pass; only a definite true
            // goes on.
            if (*pua != true) continue;
            // A run lacking either a page or an MCID cannot be matched to a structure element and
            // is reported.
            if (run.page_object_id && run.marked_content_id) {
                if (!coverage) coverage = actual_text_mcid_coverage(scanner.document);
                if (structure_element_has_actual_text(*coverage, *run.page_object_id,
                                                      *run.marked_content_id)) {
                    continue;
                }
            }
            scanner.found.unicode_pua_without_actual_text.push_back(
                font_failure(use.object_id, use.description,
                             "maps rendered text to the Unicode Private Use Area without enclosing "
                             "/ActualText"));
            // One finding per font use: the first uncovered run ends the search for that font.
            break;
        }
    }
    return {};
}

}  // namespace vorn
