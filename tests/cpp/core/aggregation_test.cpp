/*
 * Tests how per-rule finding lists become entries in ValidationFailures. aggregate_failures turns
 * a non-empty list into one entry with the first finding's text. It keeps an object id only when
 * every finding names the same object, and adds the list's size to failed_checks.
 * aggregate_failures_with_location also prefixes a label when no object id survives. push_finding
 * can summarise a list down to at most two findings, and finding_count still recovers the total.
 * Aggregating the summary must match aggregating the whole list. push_finding_parts must build the
 * same list as push_finding given joined text.
 */
#include "vorn/core/aggregation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// Builds a finding with text and an optional object id; the object id defaults to none.
RuleFailure finding(std::string text, std::optional<PdfObjectId> id = std::nullopt) {
    return RuleFailure{std::move(text), id};
}

// One aggregation scenario: the findings plus the expected entry message and object id.
struct AggregateCase {
    std::string_view name;
    std::vector<RuleFailure> findings;
    std::string message;
    std::optional<PdfObjectId> object_id;
};

TEST(Aggregation, OneEntryPerList) {
    const PdfObjectId a{4, 0};
    const PdfObjectId b{5, 0};
    // The message is always the first text, even when the texts differ ("x" then "y"). The object
    // id is dropped when any finding differs or has none.
    const AggregateCase cases[] = {
        {"same text, same object", {finding("x", a), finding("x", a), finding("x", a)}, "x", a},
        {"different texts", {finding("x", a), finding("y", a)}, "x", std::nullopt},
        {"different objects", {finding("x", a), finding("x", b)}, "x", std::nullopt},
        {"single without object", {finding("x")}, "x", std::nullopt},
        {"second without object", {finding("x", a), finding("x")}, "x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationFailures out;
        aggregate_failures(c.findings, "R-001", out);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].message, c.message);
        EXPECT_EQ(out.entries[0].object_id, c.object_id);
        EXPECT_EQ(out.entries[0].category, FailureCategory::Conformance);
        // Each finding counts as one failed check, even though only one entry is made.
        EXPECT_EQ(out.failed_checks, c.findings.size());
    }
    ValidationFailures none;
    // An empty list adds no entry and no count.
    aggregate_failures({}, "R-001", none);
    EXPECT_TRUE(none.is_empty());
}

TEST(Aggregation, LabelForFindingsWithoutObject) {
    ValidationFailures out;
    const std::vector<RuleFailure> unlabelled = {finding("bad profile"), finding("bad profile")};
    aggregate_failures_with_location(unlabelled, "R-001", "direct profile", out);
    ASSERT_EQ(out.entries.size(), 1u);
    // The label is prefixed with ": " only because no object id survives.
    EXPECT_EQ(out.entries[0].message, "direct profile: bad profile");
    EXPECT_EQ(out.entries[0].object_id, std::nullopt);

    const std::vector<RuleFailure> located = {finding("bad", PdfObjectId{9, 0}),
                                              finding("bad", PdfObjectId{9, 0})};
    // With a shared object id the label is left off. failed_checks totals 4 over both calls.
    aggregate_failures_with_location(located, "R-002", "direct profile", out);
    EXPECT_EQ(out.entries[1].message, "bad");
    EXPECT_EQ(out.entries[1].object_id, (PdfObjectId{9, 0}));
    EXPECT_EQ(out.failed_checks, 4u);
}

// A list summarised by push_finding becomes the same entry, with the same count, as the
// whole list does, under either aggregation and with or without a label; and it keeps at
// most two findings.
TEST(Aggregation, SummarisedListsAggregateAlike) {
    const PdfObjectId a{4, 0};
    const PdfObjectId b{5, 0};
    // The message and object fields are left empty here, because each case compares the whole list
    // against its summary.
    const AggregateCase cases[] = {
        {"all alike", {finding("x", a), finding("x", a), finding("x", a)}, "", {}},
        {"all alike, no object", {finding("x"), finding("x"), finding("x")}, "", {}},
        {"text differs late", {finding("x", a), finding("x", a), finding("y", a)}, "", {}},
        {"object differs", {finding("x", a), finding("x", b), finding("x", a)}, "", {}},
        {"object missing", {finding("x", a), finding("x"), finding("y"), finding("x", a)}, "", {}},
        {"many different", {finding("x"), finding("y", a), finding("z", b), finding("y")}, "", {}},
        {"single", {finding("x", a)}, "", {}},
        {"text is a prefix", {finding("x", a), finding("xy", a), finding("x", a)}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RuleFailure> summarised;
        for (const RuleFailure& f : c.findings) push_finding(summarised, f, true);
        EXPECT_LE(summarised.size(), 2u);
        // A summary holds at most two findings, yet finding_count still gives the original number.
        EXPECT_EQ(finding_count(summarised), c.findings.size());
        for (const std::optional<std::string_view> label :
             {std::optional<std::string_view>(), std::optional<std::string_view>("direct")}) {
            ValidationFailures whole;
            ValidationFailures summary;
            aggregate_failures_with_location(c.findings, "R-001", label, whole);
            aggregate_failures_with_location(summarised, "R-001", label, summary);
            aggregate_failures(c.findings, "R-002", whole);
            aggregate_failures(summarised, "R-002", summary);
            // Both aggregations, with and without a label, give equal entries and equal counts for
            // the summary and the whole list.
            EXPECT_EQ(summary.entries, whole.entries);
            EXPECT_EQ(summary.failed_checks, whole.failed_checks);
        }
        // Given in parts, whose text is built only when the list keeps it: the same list.
        for (const bool summarise : {true, false}) {
            std::vector<RuleFailure> joined;
            std::vector<RuleFailure> parts;
            for (const RuleFailure& f : c.findings) {
                push_finding(joined, RuleFailure{"page " + f.description, f.object_id}, summarise);
                // The parts "page " and the description stand for the joined text, and the
                // resulting lists must compare equal.
                push_finding_parts(parts, {"page ", f.description}, f.object_id, summarise);
            }
            EXPECT_EQ(parts, joined);
        }
    }
    // Not summarising keeps every finding as it came.
    std::vector<RuleFailure> kept;
    for (int i = 0; i < 3; ++i) push_finding(kept, finding("x", a), false);
    EXPECT_EQ(kept, std::vector<RuleFailure>(3, finding("x", a)));
}

TEST(Only, SingleElement) {
    const std::vector<int> one = {3};
    const std::vector<int> two = {3, 4};
    // only yields the element of a one-element vector and nothing for two elements.
    EXPECT_EQ(only<int>(one), 3);
    EXPECT_EQ(only<int>(two), std::nullopt);
}

}  // namespace
}  // namespace vorn
