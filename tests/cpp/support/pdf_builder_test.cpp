// The fixture builder's own output. The xref reader and decoders below are deliberately
// separate from the builder, so a wrong offset, length or code width cannot cancel out.

#include "support/pdf_builder.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <charconv>
#include <functional>
#include <random>
#include <set>

namespace vorn::testing {
namespace {

// -- an independent xref reader ----------------------------------------------------------------

struct XrefRow {
    // type follows the xref entry kinds: 0 for free, 1 for an object at a byte offset, and 2 for a
    // member of an object stream. For type 1 rows, value is the offset and third is the
    // generation. For type 2 rows, value is the container's object number and third is the
    // member's position in it.
    int type = 0;
    std::uint64_t value = 0;
    std::uint64_t third = 0;
};

// Collects every run of decimal digits in order and skips everything else, so signs and decimal
// points are dropped: "x -12 3.5" gives 12, 3, 5.
std::vector<std::uint64_t> numbers_in(std::string_view text) {
    std::vector<std::uint64_t> out;
    std::size_t at = 0;
    while ((at = text.find_first_of("0123456789", at)) != std::string_view::npos) {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
        out.push_back(value);
        at = static_cast<std::size_t>(end - text.data());
    }
    return out;
}

// Numbers following `/Key` in a dictionary: one for "/Length 5", all for "/W [1 2 1]".
std::vector<std::uint64_t> entry_numbers(std::string_view dict, std::string_view key) {
    // The key must be followed by a space, and the +2 skips the slash and that space. The rest is
    // cut at the closing bracket when it opens an array, and otherwise at the next / or >. Only
    // the first match of the key is read, and "/Length 5 0 R" yields three numbers.
    const auto at = dict.find("/" + std::string(key) + " ");
    if (at == std::string_view::npos) return {};
    std::string_view rest = dict.substr(at + key.size() + 2);
    rest = rest.substr(0, rest.front() == '[' ? rest.find(']') : rest.find_first_of("/>"));
    return numbers_in(rest);
}

// Feeds the whole input at once and drains the output 64 KiB at a time until inflate stops
// returning Z_OK. Any ending other than Z_STREAM_END, such as truncated data, fails the
// expectation, and the text decoded so far is returned.
std::string inflate(std::string_view data) {
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[1 << 16];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&stream);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// Dictionary text and stream data of the object at `pos` ("" data for a non-stream).
std::pair<std::string_view, std::string_view> object_at(std::string_view file, std::size_t pos) {
    // A stream keyword that lies past this object's endobj belongs to a later object, so the
    // object counts as a non-stream.
    const auto stream = file.find("stream\n", pos);
    const auto endobj = file.find("endobj", pos);
    if (stream == std::string_view::npos || endobj < stream) {
        return {file.substr(pos, endobj - pos), {}};
    }
    const auto dict = file.substr(pos, stream - pos);
    const auto length = entry_numbers(dict, "Length");
    // A Length that is not exactly one number, such as an indirect reference giving three, leaves
    // the data empty.
    if (length.size() != 1) return {dict, {}};
    // The data starts after the 7 bytes of "stream" and its LF and runs for the declared length,
    // so a wrong Length shows up as data not followed by the endstream line.
    return {dict, file.substr(stream + 7, length[0])};
}

struct Xref {
    std::size_t base = 0;         // position of the header; offsets count from here
    std::map<int, XrefRow> rows;  // newest row per object
};

// Starts at the last startxref and follows each section's /Prev, so sections are read newest
// first. Rows merged with emplace keep the first value they get, so the newest row per object
// wins. visited stops a /Prev chain that loops back, and positions are added to base so that bytes
// before %PDF- are allowed for.
Xref read_xref(std::string_view file) {
    Xref xref;
    xref.base = file.find("%PDF-");
    const auto startxref = file.rfind("startxref");
    // The first number within 40 bytes after startxref is the newest section's offset; at(0)
    // throws if there is none.
    std::optional<std::uint64_t> offset = numbers_in(file.substr(startxref, 40)).at(0);
    std::set<std::uint64_t> visited;
    while (offset && visited.insert(*offset).second) {
        const std::size_t pos = xref.base + *offset;
        std::map<int, XrefRow> section;
        std::string_view trailer;
        if (file.substr(pos, 4) == "xref") {
            std::size_t at = pos + 5;
            // Subsection headers start with a digit; the loop ends at the trailer keyword.
            while (file[at] >= '0' && file[at] <= '9') {
                const auto eol = file.find('\n', at);
                const auto header = numbers_in(file.substr(at, eol - at));
                at = eol + 1;
                // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
                // space, and at position 17 the n or f type. The first 16 bytes therefore yield
                // exactly the offset and the generation.
                for (std::uint64_t i = 0; i < header.at(1); ++i, at += 20) {
                    const auto line = file.substr(at, 20);
                    const auto fields = numbers_in(line.substr(0, 16));
                    section[static_cast<int>(header[0] + i)] = {line[17] == 'n' ? 1 : 0,
                                                                fields.at(0), fields.at(1)};
                }
            }
            // The trailer is the text between the last entry and startxref, and it is searched for
            // /Prev.
            trailer = file.substr(at, file.find("startxref", at) - at);
        } else {
            // A section that is not a table must be a cross-reference stream, and its data is read
            // as stored, with no filter decoding.
            const auto [dict, data] = object_at(file, pos);
            EXPECT_NE(dict.find("/Type /XRef"), std::string_view::npos);
            const auto widths = entry_numbers(dict, "W");
            const auto index = entry_numbers(dict, "Index");
            std::size_t at = 0;
            // /Index holds pairs of a first object number and a count. Each row is three
            // big-endian fields whose byte widths come from /W. Example: /W [1 2 1] reads 4 bytes
            // per row, and the middle two form the offset.
            for (std::size_t k = 0; k + 1 < index.size(); k += 2) {
                for (std::uint64_t i = 0; i < index[k + 1]; ++i) {
                    std::uint64_t fields[3] = {};
                    for (std::size_t f = 0; f < 3; ++f) {
                        for (std::uint64_t b = 0; b < widths.at(f); ++b) {
                            fields[f] = fields[f] << 8 | static_cast<unsigned char>(data.at(at++));
                        }
                    }
                    section[static_cast<int>(index[k] + i)] = {static_cast<int>(fields[0]),
                                                               fields[1], fields[2]};
                }
            }
            // Every byte of the stream must be consumed by the rows that /Index announces.
            EXPECT_EQ(at, data.size());
            trailer = dict;
        }
        for (const auto& [number, row] : section) xref.rows.emplace(number, row);
        const auto prev = entry_numbers(trailer, "Prev");
        offset = prev.empty() ? std::nullopt : std::optional(prev[0]);
    }
    return xref;
}

// -- variants ----------------------------------------------------------------------------------

constexpr std::string_view xmp = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";

struct Variant {
    std::string_view name;
    std::function<std::string()> build;
};

// Each variant builds one file shape, and XrefRowsPointAtTheirObjects checks them all with the
// reader above.
const Variant variants[] = {
    {"table",
     [] {
         PdfBuilder b;
         // The Title literal is split before its last letter because a C++ hex escape consumes
         // every following hex digit, so an e placed right after the last escape would be read
         // into it.
         b.minimal_document({.pages = 2,
                             .metadata = std::string(xmp),
                             .info = {{{"Title", pdf_string("Gr\xC3\xBC\xC3\x9F"
                                                            "e")}}}});
         return b.build();
     }},
    {"gaps and generations",
     [] {
         PdfBuilder b;
         // Only objects 1, 2 and 7 exist, so numbers 3 to 6 are gaps. Object 2 is set with a third
         // argument of 3, and object 7 gets a two-filter chain.
         b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.set(2, "<< /Type /Pages /Kids [] /Count 0 >>", 3);
         b.set_stream(7, "<< >>", std::string(300, '\xFF'),
                      {.filters = {"ASCIIHexDecode", "FlateDecode"}});
         return b.build();
     }},
    {"xref stream",
     [] {
         // Version 1.5 with XrefKind::Stream writes the cross-reference as a stream, which
         // read_xref reads field by field.
         PdfBuilder b("1.5", XrefKind::Stream);
         b.minimal_document({.pages = 3, .content_filters = {"FlateDecode"}});
         b.trailer().ids = {std::string(16, '\x01'), std::string(16, '\x02')};
         return b.build();
     }},
    {"object stream",
     [] {
         PdfBuilder b;
         b.minimal_document({.pages = 3});
         // Packing moves objects 2, 3, 5 and 7 into an object stream, so they get type 2 rows.
         b.pack_object_stream({2, 3, 5, 7});
         return b.build();
     }},
    {"update over table",
     [] {
         PdfBuilder b;
         b.minimal_document({.pages = 2});
         // Changes made after start_update go into a second revision, whose section links back
         // through /Prev.
         b.start_update();
         b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
         b.free(6);
         b.add("<< /Note (new in update) >>");
         return b.build();
     }},
    {"updates over xref streams",
     [] {
         PdfBuilder b;
         b.minimal_document({.pages = 2});
         b.pack_object_stream({3, 5});
         b.start_update();
         b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
         b.pack_object_stream({3});
         // There are three revisions: the second packs the new object 3 into another object
         // stream, and the third opens with a stream cross-reference, so the /Prev chain mixes
         // section kinds.
         b.start_update(XrefKind::Stream);
         b.add_stream("<< /Type /EmbeddedFile >>", std::string(400, 'p'),
                      {.filters = {"FlateDecode"}});
         return b.build();
     }},
    {"junk before header",
     [] {
         PdfBuilder b;
         b.minimal_document();
         // Bytes before the header shift every position, and read_xref removes the shift through
         // base.
         b.set_prefix("Received: by mail gateway\r\n\r\n");
         b.set_suffix("\r\n");
         return b.build();
     }},
    {"encoded streams",
     [] {
         PdfBuilder b("1.7");
         b.minimal_document();
         // The bomb streams carry their own filters. The last stream is binary data under
         // RunLengthDecode, and its length is given explicitly because the data holds a NUL.
         b.add_stream("<< >>", flate_bomb(mib, 2));
         b.add_stream("<< >>", runlength_bomb(mib, 3));
         b.add_stream("<< >>", lzw_bomb(mib));
         b.add_stream("<< >>", std::string_view("\0\xFF binary\r\n", 11),
                      {.filters = {"RunLengthDecode"}});
         return b.build();
     }},
};

TEST(PdfBuilder, XrefRowsPointAtTheirObjects) {
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string file = v.build();
        const Xref xref = read_xref(file);
        ASSERT_TRUE(xref.rows.contains(0));
        // Row 0 must be the head of the free list, with generation 65535.
        EXPECT_EQ(xref.rows.at(0).type, 0);
        EXPECT_EQ(xref.rows.at(0).third, 65535u);
        for (const auto& [number, row] : xref.rows) {
            SCOPED_TRACE(number);
            if (row.type == 1) {
                const std::string head =
                    std::to_string(number) + " " + std::to_string(row.third) + " obj\n";
                EXPECT_EQ(file.substr(xref.base + row.value, head.size()), head);
                const auto [dict, data] = object_at(file, xref.base + row.value);
                // The stream data must end exactly before the endstream line, which proves the
                // written /Length.
                if (!data.empty()) {
                    const auto after = data.data() + data.size() - file.data();
                    EXPECT_EQ(file.substr(static_cast<std::size_t>(after), 10), "\nendstream");
                }
            } else if (row.type == 2) {
                // The member must sit in the container's index at the position the row names.
                const auto container = xref.rows.at(static_cast<int>(row.value));
                ASSERT_EQ(container.type, 1);
                const auto [dict, data] = object_at(file, xref.base + container.value);
                ASSERT_NE(dict.find("/Type /ObjStm"), std::string_view::npos);
                // Containers are read through inflate, so this check holds only for Flate-encoded
                // object streams.
                const std::string decoded = inflate(data);
                const auto first = entry_numbers(dict, "First").at(0);
                // The digits before /First form the index: pairs of member number and offset from
                // /First, 2 * N numbers in all, and row.third selects the pair.
                const auto index = numbers_in(std::string_view(decoded).substr(0, first));
                ASSERT_EQ(index.size(), 2 * entry_numbers(dict, "N").at(0));
                EXPECT_EQ(index.at(2 * row.third), static_cast<std::uint64_t>(number));
                EXPECT_EQ(decoded.substr(first + index.at(2 * row.third + 1), 2), "<<");
            }
        }
    }
}

// After one update, row 3 comes from the second revision and lies past the first section. Freed
// object 6 becomes a free row with generation 1, and the newest trailer's /Prev names the offset
// of the first section.
TEST(PdfBuilder, UpdateChainsRevisions) {
    PdfBuilder b;
    b.minimal_document({.pages = 2});
    b.start_update();
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.free(6);
    const std::string file = b.build();
    const Xref xref = read_xref(file);
    ASSERT_EQ(b.xref_offsets().size(), 2u);
    EXPECT_EQ(xref.rows.at(3).value, b.offsets().at(3));
    EXPECT_GT(xref.rows.at(3).value, b.xref_offsets()[0]);  // the new text wins
    EXPECT_EQ(xref.rows.at(6).type, 0);
    EXPECT_EQ(xref.rows.at(6).third, 1u);
    EXPECT_NE(file.find("/Prev " + std::to_string(b.xref_offsets()[0])), std::string::npos);
}

// -- encoders and bombs, decoded independently ---------------------------------------------------

std::string decode_runlength(std::string_view data) {
    // Decodes RunLengthDecode: a length byte below 128 copies the next length+1 bytes, a byte
    // above 128 repeats the next byte 257 minus length times, and 128 ends the data. Example: 0xFE
    // followed by a byte gives three copies of that byte.
    std::string out;
    for (std::size_t at = 0; at < data.size();) {
        const auto length = static_cast<unsigned char>(data[at++]);
        if (length == 128) break;
        if (length < 128) {
            out.append(data.substr(at, length + 1u));
            at += length + 1u;
        } else {
            out.append(257u - length, data.at(at++));
        }
    }
    return out;
}

// EarlyChange 1: the width grows when the next free code plus one reaches a power of two.
std::string decode_lzw(std::string_view data) {
    // Codes 256 (clear) and 257 (end of data) take table slots but hold no string, so the first
    // added entry is 258.
    std::vector<std::string> table;
    const auto reset = [&] {
        table.assign(258, "");
        for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = std::string(1, char(i));
    };
    reset();
    std::string out;
    std::optional<std::string> previous;
    std::uint64_t acc = 0;
    int bits = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = table.size();
        // With 258 entries the width is 9 bits. After 253 additions the table holds 511 entries,
        // 511+1 reaches 512, and codes become 10 bits wide, growing up to 12.
        const int width = next + 1 >= 2048 ? 12 : next + 1 >= 1024 ? 11 : next + 1 >= 512 ? 10 : 9;
        while (bits < width) {
            if (at == data.size()) return out;
            // Bits enter most significant first. Older bits shift out of the 64-bit accumulator,
            // and only the lowest pending bits are ever read as a code.
            acc = acc << 8 | static_cast<unsigned char>(data[at++]);
            bits += 8;
        }
        const auto code = static_cast<std::size_t>((acc >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (code == 256) {
            reset();
            previous.reset();
            continue;
        }
        if (code == 257) return out;
        std::string entry;
        if (code < table.size()) {
            entry = table[code];
        } else {
            EXPECT_TRUE(previous && code == table.size());
            if (!previous) return out;
            entry = *previous + previous->front();
        }
        // No entry is added for the first code after a clear, because there is no previous string.
        if (previous) table.push_back(*previous + entry.front());
        out += entry;
        previous = entry;
    }
}

// Reads two hex digits per byte until > or until fewer than two bytes remain; whitespace is not
// skipped.
std::string decode_hex(std::string_view data) {
    std::string out;
    for (std::size_t at = 0; at + 1 < data.size() && data[at] != '>'; at += 2) {
        unsigned value = 0;
        std::from_chars(data.data() + at, data.data() + at + 2, value, 16);
        out += static_cast<char>(value);
    }
    return out;
}

// Filters are undone in array order, first entry first, and a name not matched here leaves the
// data unchanged.
std::string decode(std::string data, const Filters& filters) {
    for (const auto& name : filters) {
        if (name == "FlateDecode") data = inflate(data);
        if (name == "RunLengthDecode") data = decode_runlength(data);
        if (name == "LZWDecode") data = decode_lzw(data);
        if (name == "ASCIIHexDecode") data = decode_hex(data);
    }
    return data;
}

std::string mixed_data() {
    // Few distinct bytes first, so LZW strings grow long and the table resets several times.
    std::mt19937 rng(7);
    // Seed 7 makes the 80000 bytes identical on every run.
    std::string data;
    for (int i = 0; i < 60000; ++i) data += "abcdefgh"[rng() % 8];
    for (int i = 0; i < 20000; ++i) data += static_cast<char>(rng() & 0xFF);
    return data;
}

TEST(PdfBuilderEncoders, RoundTrip) {
    const std::string mixed = mixed_data();
    const Filters cases[] = {
        {"FlateDecode"},
        {"RunLengthDecode"},
        {"LZWDecode"},
        {"ASCIIHexDecode", "LZWDecode", "RunLengthDecode"},
    };
    // Each chain must encode and then decode both the mixed data and the empty string. The
    // three-filter chain requires encode and decode to agree on the /Filter order.
    for (const auto& filters : cases) {
        SCOPED_TRACE(filter_entry(filters));
        EXPECT_EQ(decode(encode(mixed, filters), filters), mixed);
        EXPECT_EQ(decode(encode("", filters), filters), "");
    }
}

TEST(PdfBuilderEncoders, LzwRunShortcutMatchesGeneralEncoder) {
    // 8 MiB passes one table reset.
    for (const std::uint64_t count : {0u, 1u, 2u, 511u, 512u, 8u << 20}) {
        SCOPED_TRACE(count);
        // The run shortcut must produce exactly the bytes of the general encoder: for 0, 1 and 2
        // bytes, on either side of 512, and for a long run.
        EXPECT_EQ(lzw_encode_run('7', count), lzw_encode(std::string(count, '7')));
    }
}

TEST(PdfBuilderEncoders, BombsAreSmallOnDiskAndHugeDecoded) {
    struct BombCase {
        std::string_view name;
        EncodedStream stream;
        std::size_t max_on_disk;
        char fill;
    };
    const BombCase cases[] = {
        {"flate", flate_bomb(), 1024, '\0'},
        {"runlength", runlength_bomb(), 64, '\x81'},
        {"lzw", lzw_bomb(), 100000, '\0'},
        {"lzw, odd size", lzw_bomb(3 * mib + 7, 'A'), 100000, 'A'},
    };
    // Each bomb must stay within its on-disk budget and decode to exactly its stated decoded_size,
    // made only of its fill byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(c.stream.data.size(), c.max_on_disk);
        const std::string decoded = decode(c.stream.data, c.stream.filters);
        EXPECT_EQ(decoded.size(), c.stream.decoded_size);
        EXPECT_EQ(decoded.find_first_not_of(c.fill), std::string::npos);
    }
    EXPECT_GE(flate_bomb().decoded_size, 100 * mib);
}

// minimal_document may run only once per builder, and packing object 4 is refused. With
// XrefKind::Table set, packing object 2 is accepted but build throws, and encode rejects
// DCTDecode.
TEST(PdfBuilder, MisuseThrows) {
    PdfBuilder b("1.4", XrefKind::Table);
    b.minimal_document();
    EXPECT_THROW(b.minimal_document(), std::invalid_argument);
    EXPECT_THROW(b.pack_object_stream({4}), std::invalid_argument);  // a stream
    b.pack_object_stream({2});
    EXPECT_THROW(b.build(), std::invalid_argument);
    EXPECT_THROW(encode("x", {"DCTDecode"}), std::invalid_argument);
}

}  // namespace
}  // namespace vorn::testing
