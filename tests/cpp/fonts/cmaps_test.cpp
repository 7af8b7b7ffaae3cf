#include "vorn/fonts/cmaps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/engine/driver.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

std::string cmap_program(std::string_view mappings) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CMapName /Test-H def\n/CMapType 1 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           std::string(mappings) + "\nendcmap\nend\nend\n";
}

TEST(CmapTokens, CodesAndIntegers) {
    struct CodeCase {
        std::string_view token;
        std::optional<std::pair<std::uint8_t, std::uint32_t>> expected;
    };
    const CodeCase codes[] = {
        {"<00>", std::pair<std::uint8_t, std::uint32_t>{1, 0}},
        {"<FFfe>", std::pair<std::uint8_t, std::uint32_t>{2, 0xFFFE}},
        {"<12345678>", std::pair<std::uint8_t, std::uint32_t>{4, 0x12345678}},
        {"<>", std::nullopt},
        {"<0>", std::nullopt},
        {"<000>", std::nullopt},
        {"<0000000000>", std::nullopt},
        {"<0g>", std::nullopt},
        {"0000", std::nullopt},
        {"<0000><0001>", std::nullopt},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_cmap_code(c.token), c.expected);
    }

    struct IntegerCase {
        std::string_view token;
        std::optional<std::uint32_t> expected;
    };
    const IntegerCase integers[] = {
        {"0", 0u},
        {"+70000", 70000u},
        {"4294967295", 4294967295u},
        {"4294967296", {}},
        {"99999999999999999999", {}},
        {"+", {}},
        {"-1", {}},
        {"", {}},
        {"12.0", {}},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_cmap_integer(c.token), c.expected);
    }
}

TEST(CmapMaximalCid, Cases) {
    struct Case {
        std::string_view name;
        std::string mappings;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"code spaces only", "", std::nullopt},
        {"cidchar above the limit, though the parser drops it",
         "2 begincidchar\n<0001> 70000\n<0002> 3\nendcidchar", 70000u},
        {"cidrange ending above the limit", "1 begincidrange\n<0000> <00ff> 65500\nendcidrange",
         65755u},
        {"cidrange ending at the limit", "1 begincidrange\n<0000> <00ff> 65280\nendcidrange",
         65535u},
        {"notdefchar", "1 beginnotdefchar\n<0003> 65536\nendnotdefchar", 65536u},
        {"notdefrange contributes its CID alone",
         "1 beginnotdefrange\n<0000> <ffff> 1\nendnotdefrange", 1u},
        {"reversed range counts no span", "1 begincidrange\n<00ff> <0000> 10\nendcidrange", 10u},
        {"last CID saturates", "1 begincidrange\n<00000000> <ffffffff> 4294967295\nendcidrange",
         4294967295u},
        {"forged count reads only the entries present",
         "99999999999999999999999 begincidchar\n<0001> 5", 5u},
        {"entries past the count are not read",
         "1 begincidchar\n<0001> 5\n<0002> 70000\nendcidchar", 5u},
        {"section without a count", "begincidchar\n<0001> 70000\nendcidchar", std::nullopt},
        {"non-integer CID", "1 begincidchar\n<0001> 70000.5\nendcidchar", std::nullopt},
        {"comments are not stripped", "% 1 begincidchar <0001> 70000", 70000u},
        {"largest of several sections",
         "1 begincidchar\n<0001> 7\nendcidchar\n1 begincidrange\n<0010> <0012> 20\nendcidrange",
         22u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmap_maximal_cid(cmap_program(c.mappings)), c.expected);
    }
}

// A document whose content uses no font, with CMap streams nobody references.
struct CmapFile {
    std::string bytes;
    int oversized = 0;
};

CmapFile cmap_file(bool oversized) {
    PdfBuilder b;
    b.minimal_document();
    CmapFile file;
    b.add_stream(
        "<< /Type /CMap /CMapName /Clean-H /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> >>",
        cmap_program("1 begincidrange\n<0000> <00ff> 65280\nendcidrange"),
        {.filters = {"FlateDecode"}});
    file.oversized =
        b.add_stream("<< /Type /CMap /CMapName /Wide-H >>",
                     cmap_program(oversized ? "1 begincidchar\n<0001> 70000\nendcidchar"
                                            : "1 begincidchar\n<0001> 65535\nendcidchar"),
                     {.filters = {"FlateDecode"}});
    // Not a CMap stream: the same program without /CMapName is not looked at.
    b.add_stream("<< >>", cmap_program("1 begincidchar\n<0001> 70000\nendcidchar"));
    file.bytes = b.build();
    return file;
}

TEST(EmbeddedCmapScan, ReportsEveryCmapStreamAboveTheLimit) {
    for (const bool oversized : {true, false}) {
        SCOPED_TRACE(oversized ? "oversized" : "clean twin");
        const CmapFile file = cmap_file(oversized);
        const Loaded doc = load_ok(file.bytes);
        auto found = inspect_all_embedded_cmap_cids(doc.get(), {});
        ASSERT_TRUE(found) << found.error().display();
        if (!oversized) {
            EXPECT_TRUE(found->empty());
            continue;
        }
        const RuleFailure expected{"embedded CMap stream " + std::to_string(file.oversized) +
                                       " 0 contains a CID greater than 65,535",
                                   id_of(file.oversized)};
        EXPECT_EQ(*found, std::vector<RuleFailure>{expected});
    }
}

TEST(EmbeddedCmapScan, UndecodableProgramIsReadAsStored) {
    PdfBuilder b;
    b.minimal_document();
    // Claims a filter its data does not have.
    const int cmap = b.add_stream("<< /CMapName /Raw-H /Filter /FlateDecode >>",
                                  cmap_program("1 begincidchar\n<0001> 70000\nendcidchar"));
    const Loaded doc = load_ok(b.build());
    auto found = inspect_all_embedded_cmap_cids(doc.get(), {});
    ASSERT_TRUE(found) << found.error().display();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].object_id, id_of(cmap));
}

TEST(EmbeddedCmapScan, DecodedSizeLimit) {
    const std::string program = cmap_program("1 begincidchar\n<0001> 7\nendcidchar");
    for (const bool broken_filter : {false, true}) {
        SCOPED_TRACE(broken_filter ? "read as stored" : "decoded");
        PdfBuilder b;
        b.minimal_document();
        if (broken_filter) {
            b.add_stream("<< /CMapName /A-H /Filter /FlateDecode >>", program);
        } else {
            b.add_stream("<< /CMapName /A-H >>", program, {.filters = {"FlateDecode"}});
        }
        const Loaded doc = load_ok(b.build());
        SafetyLimits limits;
        limits.max_decoded_stream_size = program.size();
        EXPECT_TRUE(inspect_all_embedded_cmap_cids(doc.get(), limits));
        limits.max_decoded_stream_size = program.size() - 1;
        auto over = inspect_all_embedded_cmap_cids(doc.get(), limits);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().kind, PdfErrorKind::FontDecodeLimit);
        EXPECT_EQ(over.error().numbers[0], program.size() - 1);
    }
}

TEST(EmbeddedCmapScan, RuleFiresWithoutAnyFontInUse) {
    for (const ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
        for (const bool oversized : {true, false}) {
            SCOPED_TRACE(std::string(as_str(profile)) + (oversized ? " oversized" : " clean"));
            const CmapFile file = cmap_file(oversized);
            auto report =
                validate_bytes_with_mode(file.bytes, profile, {}, ValidationMode::Exhaustive);
            ASSERT_TRUE(report) << report.error().display();
            const std::string rule_id = profile == ValidationProfile::PdfA1b
                                            ? "PDFA1B-CMAP-MAX-CID-001"
                                            : "PDFA2B-CMAP-MAX-CID-001";
            const auto hit =
                std::find_if(report->failures.begin(), report->failures.end(),
                             [&](const ValidationFailure& f) { return f.rule_id == rule_id; });
            if (!oversized) {
                EXPECT_EQ(hit, report->failures.end());
                continue;
            }
            ASSERT_NE(hit, report->failures.end());
            EXPECT_EQ(hit->message, "embedded CMap stream " + std::to_string(file.oversized) +
                                        " 0 contains a CID greater than 65,535");
            EXPECT_EQ(hit->object_id, id_of(file.oversized));
        }
    }
}

}  // namespace
}  // namespace vorn
