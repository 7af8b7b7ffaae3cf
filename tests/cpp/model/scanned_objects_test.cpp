// Objects served from our own parse must read exactly as the reader's parse of the same bytes:
// every view, every entry, every key order. Each case loads the same bytes twice, once served
// from the scan and once by the reader alone, and compares every object of the file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cpp/model/pdf_builder_fixture.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

struct LoadedPair {
    std::unique_ptr<std::string> bytes;
    std::unique_ptr<LoadedDocument> served;
    std::unique_ptr<LoadedDocument> reader_only;
};

LoadedPair load_both(std::string bytes) {
    LoadedPair pair{std::make_unique<std::string>(std::move(bytes)), nullptr, nullptr};
    const SafetyLimits limits;
    auto scan = scan_raw_index(*pair.bytes, limits);
    if (!scan) return pair;
    if (auto doc = load_document(*pair.bytes, limits, *scan, true)) pair.served = std::move(*doc);
    if (auto doc = load_document(*pair.bytes, limits, *scan, false)) {
        pair.reader_only = std::move(*doc);
    }
    return pair;
}

// The first difference between two views, as a path, or "" when they read alike. References
// are compared by target, not followed.
std::string difference(const PdfObject& a, const PdfObject& b, const std::string& path) {
    if (a.kind() != b.kind()) {
        return path + ": kind " + std::to_string(static_cast<int>(a.kind())) + " vs " +
               std::to_string(static_cast<int>(b.kind()));
    }
    switch (a.kind()) {
        case ObjectKind::Reference:
            if (a.reference_id() != b.reference_id()) return path + ": reference target";
            return {};
        case ObjectKind::Boolean:
            return a.as_bool() == b.as_bool() ? "" : path + ": boolean";
        case ObjectKind::Integer:
            return a.as_integer() == b.as_integer() ? "" : path + ": integer";
        case ObjectKind::Real: {
            const double x = *a.as_real();
            const double y = *b.as_real();
            if (std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y))) return {};
            return path + ": real " + std::to_string(x) + " vs " + std::to_string(y);
        }
        case ObjectKind::Name:
            return a.as_name() == b.as_name() ? "" : path + ": name " + *a.as_name();
        case ObjectKind::String:
            return a.as_string() == b.as_string() ? "" : path + ": string";
        case ObjectKind::Array:
            if (a.size() != b.size()) return path + ": array size";
            for (std::size_t i = 0; i < a.size(); ++i) {
                auto d = difference(a.at(i), b.at(i), path + "[" + std::to_string(i) + "]");
                if (!d.empty()) return d;
            }
            return {};
        case ObjectKind::Dictionary:
        case ObjectKind::Stream: {
            const auto keys = a.keys();
            if (keys != b.keys()) return path + ": keys";
            if (a.dictionary_size() != b.dictionary_size()) return path + ": dictionary size";
            const auto va = a.values();
            const auto vb = b.values();
            if (va.size() != vb.size()) return path + ": values";
            for (std::size_t i = 0; i < va.size(); ++i) {
                auto d = difference(va[i], vb[i], path + ": value " + std::to_string(i));
                if (!d.empty()) return d;
            }
            for (const auto& key : keys) {
                const auto ga = a.get(key);
                const auto gb = b.get(key);
                if (ga.has_value() != gb.has_value()) return path + "/" + key + ": presence";
                auto d = ga ? difference(*ga, *gb, path + "/" + key) : std::string{};
                if (!d.empty()) return d;
            }
            return {};
        }
        case ObjectKind::Null:
            return {};
    }
    return {};
}

struct Comparison {
    std::size_t served = 0;
    std::vector<std::string> differences;
};

// `null_flags` also holds the served document's answer on null references to the reader's.
Comparison compare_documents(const LoadedDocument& served, const LoadedDocument& reader_only,
                             bool null_flags = true) {
    Comparison out;
    if (served.object_ids() != reader_only.object_ids()) {
        out.differences.push_back("object tables differ");
        return out;
    }
    // A document that says no reference leads to null must be one the reader agrees on.
    if (null_flags && !served.references_may_be_null() && reader_only.references_may_be_null()) {
        out.differences.push_back("null references overlooked");
    }
    for (const PdfObjectId& id : served.object_ids()) {
        if (served.serves_from_scan(id)) ++out.served;
        const auto a = served.object(id);
        const auto b = reader_only.object(id);
        if (a.has_value() != b.has_value()) {
            out.differences.push_back("presence of object " + std::to_string(id.object_number));
            continue;
        }
        if (!a) continue;
        auto d = difference(*a, *b, std::to_string(id.object_number));
        if (!d.empty()) out.differences.push_back(d);
    }
    return out;
}

std::string file_with(const std::vector<std::string>& objects) {
    PdfBuilder b;
    b.minimal_document();
    for (const auto& text : objects) b.add(text);
    return b.build();
}

TEST(ScannedObjects, EveryKindReadsAsTheReaderReadsIt) {
    const auto pair = load_both(file_with({
        "<< /T true /F false /I -42 /Big 9223372036854775807 /Small -9223372036854775808 "
        "/R1 .5 /R2 -3. /R3 0.0 /R4 +1.25 /R5 -0.000001 /N /A#20B#2f /Empty / "
        "/S1 (a\\(b\\)c \\101\\7\\377 \\q \\\r\nnext) /S2 (line\r\nbreak\rcr) "
        "/H1 <41 42 4> /H2 < > /Arr [1 [2 [3 null]] << /K /V >> 4 0 R] "
        "/Gone null /Dup 1 /Dup 2 /DupNull 3 /DupNull null >>",
        "[ /b /a 1 2.5 (s) ]",
        "(top-level string)",
        "17",
        "<< /Z 1 /A 2 /M << /Y [ ] /B << >> >> >>",
    }));
    ASSERT_TRUE(pair.served && pair.reader_only);
    const auto comparison = compare_documents(*pair.served, *pair.reader_only);
    EXPECT_EQ(comparison.differences, std::vector<std::string>{});
    // The catalog, the page tree, the page, the content stream's dictionary (the reader
    // keeps its data) and the five objects above.
    EXPECT_EQ(comparison.served, 9u);
    EXPECT_FALSE(pair.served->references_may_be_null());
}

TEST(ScannedObjects, ObjectsOfObjectStreamsAreServed) {
    PdfBuilder b("1.5");
    b.minimal_document();
    const int plain = b.add("<< /A [1 2.5 (s) /N] /B true >>");
    const int irregular = b.add("<< /A 1.2.3 >>");
    const int number = b.add("42");
    b.pack_object_stream({plain, irregular, number});
    const auto pair = load_both(b.build());
    ASSERT_TRUE(pair.served && pair.reader_only);
    const auto id = [](int n) { return PdfObjectId{static_cast<std::uint32_t>(n), 0}; };
    EXPECT_TRUE(pair.served->serves_from_scan(id(plain)));
    EXPECT_TRUE(pair.served->serves_from_scan(id(number)));
    EXPECT_FALSE(pair.served->serves_from_scan(id(irregular)));
    EXPECT_EQ(compare_documents(*pair.served, *pair.reader_only).differences,
              std::vector<std::string>{});
}

// An object stream that is not one, or whose numbers do not hold, is the reader's to parse
// (a repeated key overrides what the builder wrote, as the last occurrence wins).
TEST(ScannedObjects, MalformedObjectStreamsStayWithTheReader) {
    int loaded = 0;
    for (const std::string extra : {"/Type /XObjStm", "/N 1.0", "/N -1", "/First 100000"}) {
        SCOPED_TRACE(extra);
        PdfBuilder b("1.5");
        b.minimal_document();
        const int object = b.add("<< /A 1 >>");
        b.pack_object_stream({object}, testing::ObjectStreamOptions{.extra = extra});
        const auto pair = load_both(b.build());
        ASSERT_EQ(pair.served == nullptr, pair.reader_only == nullptr);
        if (!pair.served) continue;
        ++loaded;
        EXPECT_FALSE(
            pair.served->serves_from_scan(PdfObjectId{static_cast<std::uint32_t>(object), 0}));
        EXPECT_EQ(compare_documents(*pair.served, *pair.reader_only).differences,
                  std::vector<std::string>{});
    }
    // The reader loads each of them (reading the stream's objects as null).
    EXPECT_EQ(loaded, 4);
}

// A file whose object stream (object 5) lists objects 6 and 8 in `header`, with 6 placed in
// it by a hand-written cross-reference stream (the builder packs only sound streams); 8 is in
// no table.
std::string file_with_object_stream(const std::string& header, const std::string& objects) {
    PdfBuilder b("1.5", testing::XrefKind::Table);
    b.minimal_document();  // objects 1 to 4
    const std::string data = header + objects;
    const int container = b.add_stream(
        "<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " >>", data);
    b.build();
    const auto offsets = b.offsets();
    const std::uint64_t xref_at = b.xref_offsets().back();
    const int size = 8;  // 0 to 4, the container (5 is taken by it), 6 and 7
    std::string entries;
    const auto entry = [&](int type, std::uint64_t field, int index) {
        entries += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) {
            entries += static_cast<char>((field >> shift) & 0xFF);
        }
        entries += static_cast<char>((index >> 8) & 0xFF);
        entries += static_cast<char>(index & 0xFF);
    };
    entry(0, 0, 65535);
    for (int n = 1; n < container; ++n) entry(1, offsets.at(n), 0);
    entry(1, offsets.at(container), 0);
    entry(2, static_cast<std::uint64_t>(container), 0);  // object 6
    entry(1, xref_at, 0);                                // object 7, the xref stream
    b.replace_xref_section("7 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
                           " /W [1 4 2] /Root 1 0 R /Length " +
                           std::to_string(entries.size()) + " >>\nstream\n" + entries +
                           "\nendstream\nendobj\n");
    return b.build();
}

// The objects of an object stream are served only when each ends before the next begins, so
// that a header pointing many objects at the same bytes cannot make the parse repeat them.
TEST(ScannedObjects, OverlappingObjectsOfAnObjectStreamAreLeftToTheReader) {
    for (const auto& [header, served] : std::vector<std::pair<std::string, bool>>{
             {"6 0 8 8 ", true}, {"6 0 8 0 ", false}, {"6 0 8 3 ", false}}) {
        SCOPED_TRACE(header);
        const auto pair = load_both(file_with_object_stream(header, "[1 2 3] << /A 1 >>"));
        ASSERT_TRUE(pair.served && pair.reader_only);
        EXPECT_EQ(pair.served->serves_from_scan(PdfObjectId{6, 0}), served);
        // When the reader parses the stream itself, it enters object 8 of the header into its
        // table as a missing object, which makes its own answer on null references yes; no
        // reference names 8, so the views must still agree.
        EXPECT_EQ(compare_documents(*pair.served, *pair.reader_only, false).differences,
                  std::vector<std::string>{});
    }
}

// Values whose bytes the reader may read otherwise are left to it, object by object. Some of
// them make the reader reject the strict load or read a reference as null; then the whole
// document is the reader's.
TEST(ScannedObjects, IrregularValuesStayWithTheReader) {
    const std::vector<std::pair<std::string, bool>> irregular = {
        {"<< /A /Na#zzme >>", true},
        {"<< /A /Nul#00 >>", true},
        {"<< /A 1.2.3 >>", true},
        {"<< /A 12abc >>", true},
        {"<< /A 99999999999999999999 >>", false},
        {"<< /A 1 0Rx >>", true},
        {"<< /A unknown >>", true},
        {"<< /A 0 0 R >>", true},
        {"<< /A 1 70000 R >>", false},
        {"<< /A ] /B 1 >>", true},
        {"[ 1 2 } ]", true},
    };
    for (const auto& [text, others_served] : irregular) {
        SCOPED_TRACE(text);
        PdfBuilder b;
        b.minimal_document();
        const int number = b.add(text);
        const auto pair = load_both(b.build());
        ASSERT_TRUE(pair.served && pair.reader_only);
        EXPECT_FALSE(
            pair.served->serves_from_scan(PdfObjectId{static_cast<std::uint32_t>(number), 0}));
        EXPECT_EQ(pair.served->serves_from_scan(PdfObjectId{1, 0}), others_served);
        EXPECT_EQ(compare_documents(*pair.served, *pair.reader_only).differences,
                  std::vector<std::string>{});
    }
}

// A reference that leads to null is visible as an entry but hidden from the keys in the
// reader's views; such a document is served by the reader alone.
TEST(ScannedObjects, DocumentsWithReferencesToNullAreLeftToTheReader) {
    for (const std::string text : {"<< /A 99 0 R /B 1 >>", "<< /A 1 1 R >>"}) {
        SCOPED_TRACE(text);
        const auto pair = load_both(file_with({text}));
        ASSERT_TRUE(pair.served && pair.reader_only);
        EXPECT_TRUE(pair.served->references_may_be_null());
        const auto comparison = compare_documents(*pair.served, *pair.reader_only);
        EXPECT_EQ(comparison.served, 0u);
        EXPECT_EQ(comparison.differences, std::vector<std::string>{});
    }
    // A null object, and a stream whose dictionary names a missing object.
    for (const auto& build : {+[](PdfBuilder& b) { b.add("null"); },
                              +[](PdfBuilder& b) { b.add_stream("<< /X 98 0 R >>", "data"); }}) {
        PdfBuilder b;
        b.minimal_document();
        build(b);
        const auto pair = load_both(b.build());
        ASSERT_TRUE(pair.served && pair.reader_only);
        EXPECT_TRUE(pair.served->references_may_be_null());
        EXPECT_EQ(compare_documents(*pair.served, *pair.reader_only).served, 0u);
    }
}

// The trailer's keys leave out every entry that reads as null, whether written as null or
// naming a missing object; read without parsing the objects named, they stay the reader's.
TEST(ScannedObjects, TrailerKeysReadAsTheReadersKeys) {
    struct Case {
        std::string extra;
        std::vector<ByteString> keys;
        bool may_be_null;
    };
    const Case cases[] = {
        {"", {"Info", "Root", "Size"}, false},
        {"/Gone null /Num 5", {"Info", "Num", "Root", "Size"}, false},
        {"/Missing 99 0 R", {"Info", "Root", "Size"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        PdfBuilder b;
        b.minimal_document();
        b.trailer().info = b.add("<< /Title (t) >>");
        b.trailer().extra = c.extra;
        const auto pair = load_both(b.build());
        ASSERT_TRUE(pair.served && pair.reader_only);
        EXPECT_EQ(pair.served->references_may_be_null(), c.may_be_null);
        EXPECT_EQ(pair.served->trailer_keys(), c.keys);
        EXPECT_EQ(pair.served->trailer().keys(), c.keys);
        EXPECT_EQ(pair.reader_only->trailer_keys(), c.keys);
    }
}

// An object the cross-reference entry does not point at exactly (a stale copy, a header
// of another number) is parsed by the reader, which also judges it.
TEST(ScannedObjects, OnlyTheObjectAtTheReadersOffsetIsServed) {
    PdfBuilder b;
    b.minimal_document();
    const int number = b.reserve();
    b.set_raw(number, std::to_string(number + 1) + " 0 obj\n<< /A 1 >>\nendobj\n");
    const auto pair = load_both(b.build());
    // The reader rejects the strict load and the lenient one recovers; either way nothing of
    // the mismatched object is served from the scan.
    if (pair.served) {
        EXPECT_FALSE(pair.served->serves_from_scan(
            PdfObjectId{static_cast<std::uint32_t>(number), 0}));
    }
}

// The same comparison over every PDF below the directories named in VORN_SCANNED_CORPUS
// (separated by ':'), for checking the equivalence on real files.
TEST(ScannedObjects, CorpusReadsAlike) {
    const char* dirs = std::getenv("VORN_SCANNED_CORPUS");
    if (dirs == nullptr) GTEST_SKIP() << "VORN_SCANNED_CORPUS is not set";
    std::stringstream list(dirs);
    std::string dir;
    std::size_t files = 0;
    std::size_t served = 0;
    while (std::getline(list, dir, ':')) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.path().extension() != ".pdf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            const auto pair = load_both(std::move(bytes));
            ++files;
            if (!pair.served || !pair.reader_only) {
                EXPECT_EQ(pair.served == nullptr, pair.reader_only == nullptr) << entry.path();
                continue;
            }
            const auto comparison = compare_documents(*pair.served, *pair.reader_only);
            served += comparison.served;
            EXPECT_EQ(comparison.differences, std::vector<std::string>{}) << entry.path();
        }
    }
    std::cout << files << " files, " << served << " objects served from the scan\n";
}

}  // namespace
}  // namespace vorn
