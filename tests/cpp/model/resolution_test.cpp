/*
 * Checks how object references and the structures built on them are resolved: the set of visited
 * object ids, the ordering of resource keys, following reference chains under a depth limit,
 * reading typed entries from dictionaries, finding the catalog and walking the page tree. Each
 * test builds a document with PdfBuilder, loads it with load_ok and reads objects back through the
 * loaded document. Failures come back as errors with a kind and a display text. Things that may be
 * missing come back as an empty optional inside a success.
 */
#include <gtest/gtest.h>

#include "pdf_builder_fixture.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Twelve distinct ids all insert. Ids 3 and 11 fall before and after the eighth insert, so
// duplicates are found on both sides of it. The same number with generation 1 is a different
// object and inserts.
TEST(Visited, SpillsPastEightIds) {
    Visited v;
    for (std::uint32_t i = 1; i <= 12; ++i) EXPECT_TRUE(v.insert(PdfObjectId{i, 0}));
    EXPECT_EQ(v.size(), 12u);
    EXPECT_FALSE(v.insert(PdfObjectId{3, 0}));
    EXPECT_FALSE(v.insert(PdfObjectId{11, 0}));
    EXPECT_TRUE(v.insert(PdfObjectId{3, 1}));
}

// Indirect keys sort by object number as a number, so 2 comes before 10 even though the text 10
// sorts before 2. All indirect keys precede direct ones, and direct keys sort by name. Only an
// indirect key carries an object id.
TEST(ResourceKey, IndirectBeforeDirect) {
    const auto a = ResourceKey::indirect({2, 0});
    const auto b = ResourceKey::indirect({10, 0});
    const auto c = ResourceKey::direct("A");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(ResourceKey::direct("A"), ResourceKey::direct("B"));
    EXPECT_EQ(a.object_id(), (PdfObjectId{2, 0}));
    EXPECT_EQ(c.object_id(), std::nullopt);
}

TEST(Resolve, ChainsCyclesAndMissingObjects) {
    PdfBuilder b;
    b.minimal_document({.catalog_extra = "/Chain 10 0 R /Self 20 0 R /Dangling 99 0 R "
                                         "/NullRef 30 0 R /Nothing null /Three 3.0"});
    // 10 -> 11 -> 12 -> dictionary: three references in one chain.
    b.set(10, "11 0 R");
    b.set(11, "12 0 R");
    b.set(12, "<< /End true >>");
    b.set(20, "20 0 R");
    b.set(30, "null");
    const Loaded doc = load_ok(b.build());
    const PdfObject catalog = *doc.object({1, 0});

    // The third argument caps how many references may be followed. The chain 10, 11, 12 needs
    // three, so a cap of 3 reaches the dictionary, 2 fails with the depth error and 0 fails at
    // once.
    auto chain = resolve(doc.get(), *catalog.get("Chain"), 3);
    ASSERT_TRUE(chain);
    EXPECT_TRUE(chain->is_dictionary());
    auto too_deep = resolve(doc.get(), *catalog.get("Chain"), 2);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().display(), "reference chain exceeds the configured depth of 2");
    EXPECT_FALSE(resolve(doc.get(), *catalog.get("Chain"), 0));

    // Object 20 refers to itself; even a cap of 256 ends in a ReferenceDepth error instead of
    // looping.
    auto self = resolve(doc.get(), *catalog.get("Self"), 256);
    ASSERT_FALSE(self);
    EXPECT_EQ(self.error().kind, PdfErrorKind::ReferenceDepth);

    auto dangling = resolve(doc.get(), *catalog.get("Dangling"), 256);
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().display(),
              "required object has an unexpected type: missing indirect object");
    // resolve_optional turns a missing target into success with no value, where resolve reports an
    // error.
    auto optional = resolve_optional(doc.get(), *catalog.get("Dangling"), 256);
    ASSERT_TRUE(optional);
    EXPECT_FALSE(optional->has_value());

    // A direct null entry reads as absent to both get and contains_key. An entry holding a
    // reference to a null object is still present, and has_non_null_entry follows it and reports
    // false.
    EXPECT_FALSE(catalog.get("Nothing").has_value());
    EXPECT_FALSE(contains_key(catalog, "Nothing"));
    EXPECT_TRUE(contains_key(catalog, "NullRef"));
    EXPECT_FALSE(*has_non_null_entry(doc.get(), catalog, "NullRef", 256));
    EXPECT_TRUE(*has_non_null_entry(doc.get(), catalog, "Chain", 256));
    // Three holds the real 3.0: resolved_integer gives an empty result for it, while object_number
    // accepts any number.
    EXPECT_EQ(*resolved_integer(doc.get(), catalog, "Three", 256), std::nullopt);
    EXPECT_EQ(object_number(*catalog.get("Three")), 3.0);
    EXPECT_EQ(*resolved_name(doc.get(), catalog, "Type", 256), "Catalog");
    EXPECT_FALSE(resolved_bool(doc.get(), catalog, "Self", 256));  // the cycle propagates
}

// A document whose references all lead somewhere answers absent keys from the reader's key
// test; one reference to a missing or a null object must keep such entries visible.
TEST(Resolve, EntriesOfDocumentsWithAndWithoutNullTargets) {
    struct Case {
        std::string catalog_extra;
        const char* key;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"/Dangling 99 0 R", "Dangling", true},
        {"/NullRef 30 0 R", "NullRef", true},
        {"/Chain 10 0 R /Nothing null", "Chain", true},
        {"/Chain 10 0 R /Nothing null", "Nothing", false},
        {"/Chain 10 0 R /Nothing null", "Absent", false},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.minimal_document({.catalog_extra = c.catalog_extra});
        b.set(10, "<< /End true >>");
        // Object 30 is set only for the case that refers to it, so 99 stays missing and each
        // document holds just the references its case names.
        if (c.catalog_extra.find("30 0 R") != std::string::npos) b.set(30, "null");
        const Loaded doc = load_ok(b.build());
        const PdfObject catalog = *doc.object({1, 0});
        EXPECT_EQ(catalog.get(c.key).has_value(), c.visible) << c.catalog_extra << " " << c.key;
        EXPECT_EQ(contains_key(catalog, c.key), c.visible) << c.catalog_extra << " " << c.key;
        // Children carry the answer too: the page tree's entries are found through it.
        const auto pages = resolve(doc.get(), *catalog.get("Pages"), 8);
        ASSERT_TRUE(pages);
        EXPECT_TRUE(pages->get("Kids").has_value());
        EXPECT_FALSE(pages->get("Absent").has_value());
    }
}

struct CatalogCase {
    std::string_view name;
    std::string catalog;
    bool present;
};

TEST(Catalog, TypeMustBeCatalog) {
    // A catalog whose /Type is absent or not /Catalog is reported as success with no value, not as
    // an error.
    const CatalogCase cases[] = {
        {"catalog", "<< /Type /Catalog /Pages 2 0 R >>", true},
        {"no type", "<< /Pages 2 0 R >>", false},
        {"pages type", "<< /Type /Pages /Pages 2 0 R >>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document();
        b.set(1, c.catalog);
        const Loaded doc = load_ok(b.build());
        auto catalog = resolve_catalog(doc.get(), {});
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->has_value(), c.present);
    }
}

TEST(PageTree, OrderCyclesAndBadNodes) {
    {
        // The same page listed twice, once inline: document order, duplicates kept.
        PdfBuilder b;
        b.minimal_document({.pages = 2});
        // The kids are 3, an inline page dictionary, 5 and 3 again. collect_pages keeps all four
        // in order, and the inline one has no object id but resolves to its dictionary.
        b.set(2,
              "<< /Type /Pages /Kids [3 0 R << /Type /Page /Parent 2 0 R >> 5 0 R 3 0 R] "
              "/Count 4 >>");
        const Loaded doc = load_ok(b.build());
        auto catalog = resolve_catalog(doc.get(), {});
        auto pages = collect_pages(doc.get(), **catalog, {});
        ASSERT_TRUE(pages);
        ASSERT_EQ(pages->size(), 4u);
        EXPECT_EQ((*pages)[0].object_id(), (PdfObjectId{3, 0}));
        EXPECT_EQ((*pages)[1].object_id(), std::nullopt);
        EXPECT_TRUE((*pages)[1].resolve(doc.get())->is_dictionary());
        EXPECT_EQ((*pages)[3].object_id(), (PdfObjectId{3, 0}));
    }
    {
        PdfBuilder b;
        b.minimal_document();
        // Object 2 lists itself among its kids, so the walk would come back to it; this is
        // reported as a ReferenceDepth error.
        b.set(2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>");
        const Loaded doc = load_ok(b.build());
        auto pages = collect_pages(doc.get(), **resolve_catalog(doc.get(), {}), {});
        ASSERT_FALSE(pages);
        EXPECT_EQ(pages.error().kind, PdfErrorKind::ReferenceDepth);
    }
    {
        PdfBuilder b;
        b.minimal_document();
        // A node with no /Type is rejected with a type error rather than treated as either kind of
        // node.
        b.set(2, "<< /Kids [3 0 R] /Count 1 >>");
        const Loaded doc = load_ok(b.build());
        auto pages = collect_pages(doc.get(), **resolve_catalog(doc.get(), {}), {});
        ASSERT_FALSE(pages);
        EXPECT_EQ(pages.error().display(),
                  "required object has an unexpected type: page tree node has a missing or "
                  "unrecognized /Type");
    }
    {
        // Too many steps for the object limit.
        PdfBuilder b;
        b.minimal_document({.pages = 3});
        const Loaded doc = load_ok(b.build());
        SafetyLimits limits;
        // With max_object_count at 3, the walk over three pages fails with TooManyObjects and
        // returns no partial list.
        limits.max_object_count = 3;
        auto pages = collect_pages(doc.get(), **resolve_catalog(doc.get(), {}), limits);
        ASSERT_FALSE(pages);
        EXPECT_EQ(pages.error().kind, PdfErrorKind::TooManyObjects);
    }
}

}  // namespace
}  // namespace vorn
