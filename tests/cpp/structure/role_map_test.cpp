/*
 * Tests the standard structure-type table, resolving custom names through a role map with a limit
 * on steps, detecting cycles, and the summary `inspect_role_map` builds from a PDF role-map
 * dictionary. The resolver is built from a map of names and a step limit. It answers what standard
 * type a name resolves to and whether its walk comes round in a cycle.
 */
#include "vorn/structure/role_map.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../model/pdf_builder_fixture.hpp"

namespace vorn {
namespace {

// Names match exactly: "p" fails where "P" passes, H7 is past the numbered headings, and the empty
// name fails.
TEST(StructureTypes, StandardTypes) {
    for (const char* name : {"Document", "P", "H", "H6", "TOCI", "Formula", "Form", "WP"}) {
        EXPECT_TRUE(is_standard_structure_type(name)) << name;
    }
    for (const char* name : {"H7", "p", "Artifact", "Aside", "Title", ""}) {
        EXPECT_FALSE(is_standard_structure_type(name)) << name;
    }
}

TEST(StructureTypes, Resolution) {
    // Covers a two-step chain, a two-name cycle, a self-map, a remapped standard P, a name leading
    // into the A/B cycle, and a name mapped to a name that has no mapping.
    const RoleMap mappings = {
        {"Heading", "H1"},
        {"Chapter", "Section"},
        {"Section", "Sect"},
        {"A", "B"},
        {"B", "A"},
        {"Loop", "Loop"},
        {"P", "Span"},
        {"Lead", "A"},
        {"Dangling", "Nowhere"},
    };
    const StructureTypeResolver types(mappings, 1000);
    struct Case {
        std::string_view name;
        std::optional<std::string_view> type;
    };
    // Chapter goes to Section and then to Sect, taking two mappings. Dangling stops at Nowhere,
    // which is neither standard nor mapped.
    const Case cases[] = {
        {"P", "P"},  // a standard name stands for itself, remapped or not
        {"Heading", "H1"},
        {"Chapter", "Sect"},
        {"A", std::nullopt},
        {"Lead", std::nullopt},  // runs into a cycle
        {"Loop", std::nullopt},
        {"Dangling", std::nullopt},
        {"Unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(types.resolved_standard_type(c.name), c.type);
    }
    // Which names fail for want of a standard type because their mappings come round again.
    for (const char* name : {"A", "B", "Lead", "Loop"}) EXPECT_TRUE(types.runs_into_cycle(name));
    // Dangling and Unknown fail without coming round, and P and Heading resolve, so none of them
    // counts as a cycle.
    for (const char* name : {"P", "Heading", "Dangling", "Unknown"})
        EXPECT_FALSE(types.runs_into_cycle(name)) << name;
    // A chain of n mappings resolves only with more than n steps allowed.
    EXPECT_EQ(StructureTypeResolver(mappings, 3).resolved_standard_type("Chapter"), "Sect");
    EXPECT_FALSE(StructureTypeResolver(mappings, 2).resolves_to_standard_type("Chapter"));
    // Even a standard name takes one step, so a limit of 0 leaves P unresolved.
    EXPECT_FALSE(StructureTypeResolver(mappings, 0).resolves_to_standard_type("P"));
}

TEST(StructureTypes, LongChainsAndCyclesResolveOnce) {
    // 100,000 names in one chain ending in P, and as many in one cycle: each name is walked
    // once however many elements use it.
    RoleMap chain;
    RoleMap cycle;
    const int n = 100000;
    auto name = [](char prefix, int i) {
        std::string text(1, prefix);
        text += std::to_string(i);
        return text;
    };
    // The chain is C0 → C1 → … → C99999 → P, and the cycle is R0 → R1 → … → R99999 → R0.
    for (int i = 0; i < n; ++i) {
        chain[name('C', i)] = i + 1 < n ? name('C', i + 1) : std::string("P");
        cycle[name('R', i)] = name('R', (i + 1) % n);
    }
    const StructureTypeResolver chained(chain, 1000000);
    EXPECT_EQ(chained.resolved_standard_type("C0"), "P");
    // From C0 the chain has n mappings, so a limit of n fails. From C1 it has n−1, so the same
    // limit passes.
    EXPECT_FALSE(StructureTypeResolver(chain, n).resolves_to_standard_type("C0"));
    EXPECT_TRUE(StructureTypeResolver(chain, n).resolves_to_standard_type("C1"));
    EXPECT_FALSE(StructureTypeResolver(cycle, 1000000).resolves_to_standard_type("R5"));
    // Whether a cycle is found depends on the step limit passed in.
    EXPECT_TRUE(role_map_has_cycle(cycle, 1000000));
    EXPECT_FALSE(role_map_has_cycle(cycle, n));  // the walk stops before it comes back
    EXPECT_FALSE(role_map_has_cycle(chain, 1000000));
}

// Each role map is written under /RM in the catalog. Object 5, `<< /Figure /Artifact >>`, maps a
// standard type to a non-standard one, so it counts as a standard remap with one mapping. Entries
// whose values are not names are left out of `mappings`. A non-dictionary still gives a summary,
// with zero mappings.
TEST(RoleMap, CyclesAndStandardRemaps) {
    struct Case {
        std::string_view name;
        std::string role_map;
        bool cycle;
        bool remap;
        std::size_t mappings;
    };
    const Case cases[] = {
        {"custom to standard", "<< /Chapter /Sect /Heading /H1 >>", false, false, 2},
        {"two names in a cycle", "<< /A /B /B /A >>", true, false, 2},
        {"a name mapped to itself", "<< /X /X >>", true, false, 1},
        // A standard type mapped to itself says what it already is.
        {"a standard type mapped to itself", "<< /P /P /Document /Document >>", false, false, 2},
        {"a name ending at a self-mapped standard type", "<< /X /P /P /P >>", false, false, 2},
        {"standard types mapped round to each other", "<< /P /Span /Span /P >>", true, true, 2},
        {"standard remap", "<< /P /Span >>", false, true, 1},
        {"values that are not names", "<< /A (B) /C 1 /D /P >>", false, false, 1},
        {"held by reference", "5 0 R", false, true, 1},
        {"not a dictionary", "[/A /B]", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder b;
        b.minimal_document({.catalog_extra = "/RM " + c.role_map});
        b.set(5, "<< /Figure /Artifact >>");
        const Loaded doc = load_ok(b.build());
        const auto catalog = doc.object(PdfObjectId{1, 0});
        ASSERT_TRUE(catalog);
        // The summary is an expected-style result, and on error its message is printed before the
        // ASSERT stops the case.
        auto summary = inspect_role_map(doc.get(), *catalog->get("RM"), {});
        ASSERT_TRUE(summary) << summary.error().display();
        EXPECT_EQ(summary->has_cycle, c.cycle);
        EXPECT_EQ(summary->has_standard_remap, c.remap);
        EXPECT_EQ(summary->mappings.size(), c.mappings);
    }
}

}  // namespace
}  // namespace vorn
