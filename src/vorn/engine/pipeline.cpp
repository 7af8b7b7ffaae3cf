/*
 * Builds the set of inspections a validation profile needs and runs them over a prepared document
 * in a fixed order. `with_syntax` first reads the stored bytes, and `release_raw_objects` then
 * drops the raw scan's parsed objects. `run_inspections_staged` fills an `InspectionSummary` one
 * stage at a time. After content execution it narrows the plan, and after each stage it hands the
 * partial summary to an optional hook that can stop the run. `into_inspections` chains these steps
 * for a caller that wants no hook. `check_content_limits` applies the page content decode limits
 * on their own, without executing content.
 */
#include "vorn/engine/pipeline.hpp"

#include <memory>

#include "vorn/engine/early_exit.hpp"

namespace vorn {

namespace {

// What each level of conformance asks of the document-feature inspection. Level a reads the
// structure tree; PDF/A-1 forbids embedded files outright, so it only looks for them;
// PDF/A-2 and PDF/A-3 judge optional content and what the embedded files are.
constexpr FeatureDemand kPdfaTagged = kDemandRoleMap | kDemandElementRules | kDemandPdfaLanguage;
constexpr FeatureDemand kPdfa2 = kDemandStructureNames | kDemandOptionalContent |
                                 kDemandOptionalContentOrder | kDemandEmbeddedFileScan |
                                 kDemandEmbeddedFileStreams | kDemandEmbeddedPdfa;
// PDF/A-3 permits any embedded file, so it asks about associated files instead of PDF/A.
constexpr FeatureDemand kPdfa3 = (kPdfa2 & ~kDemandEmbeddedPdfa) | kDemandAssociatedFiles;
// PDF/UA asks for the PDF/UA language bit rather than the PDF/A one. That bit is
// `kPdfUaContentFeature`, which later switches on PDF/UA content checks during execution.
constexpr FeatureDemand kPdfUa = kDemandRoleMap | kDemandElementRules | kDemandPdfuaLanguage |
                                 kDemandOptionalContent | kDemandEmbeddedFileNames |
                                 kDemandEmbeddedFileScan;

}  // namespace

// Sets only the document-feature demand, plus unicode names for PDF/A-2 and PDF/A-3. Font details,
// XObjects, annotations, forms and actions stay Unknown until content discovery narrows them. For
// example, PdfA2a gets `kPdfa2 | kPdfaTagged`, while PdfA2b and PdfA2u share plain `kPdfa2`.
InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) {
    InspectionPlan plan;
    switch (profile) {
        case ValidationProfile::PdfA1b:
            // PDF/A-1b asks only for the embedded file specifications and reads no structure tree.
            plan.document_features = kDemandEmbeddedFileSpecs;
            break;
        case ValidationProfile::PdfA1a:
            plan.document_features = kDemandEmbeddedFileSpecs | kPdfaTagged;
            break;
        case ValidationProfile::PdfA2b:
        case ValidationProfile::PdfA2u:
            plan.document_features = kPdfa2;
            break;
        case ValidationProfile::PdfA2a:
            plan.document_features = kPdfa2 | kPdfaTagged;
            break;
        case ValidationProfile::PdfA3b:
        case ValidationProfile::PdfA3u:
            plan.document_features = kPdfa3;
            break;
        case ValidationProfile::PdfA3a:
            plan.document_features = kPdfa3 | kPdfaTagged;
            break;
        case ValidationProfile::PdfUa1:
            plan.document_features = kPdfUa;
            break;
    }
    if (is_pdfa_2_or_3(profile)) plan.unicode_names = InspectionNeed::Required;
    return plan;
}

// Narrows only an Unknown need, and only when the fact is known. Unknown with true becomes
// Required, and Unknown with false becomes NotApplicable, which `should_run` turns into false. A
// need already Required or NotApplicable, or a fact of nullopt, leaves it as it was.
InspectionNeed InspectionPlan::after_fact(InspectionNeed need, std::optional<bool> fact) {
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

// Each of the five content-dependent needs is narrowed on its own fact. `unicode_names` and the
// document-feature demand pass through unchanged.
InspectionPlan InspectionPlan::after_content_discovery(
    InspectionPlan plan, std::optional<bool> fonts, std::optional<bool> xobjects,
    std::optional<bool> annotations, std::optional<bool> forms, std::optional<bool> actions) {
    plan.font_details = after_fact(plan.font_details, fonts);
    plan.xobjects = after_fact(plan.xobjects, xobjects);
    plan.annotations = after_fact(plan.annotations, annotations);
    plan.forms = after_fact(plan.forms, forms);
    plan.actions = after_fact(plan.actions, actions);
    return plan;
}

// Must follow `with_syntax`, whose walks read these parsed objects; `into_inspections` calls the
// two in that order.
void release_raw_objects(ValidationPreparation& preparation) {
    // The parsed value of every object is a large share of a big file's memory, and the rest
    // of the run reads only the stream index and the revisions of the raw scan; the loaded
    // document keeps its own share of the values it serves.
    preparation.raw_scan.objects.clear();
}

// The order matters: the structure pass yields the header offset that the object-limit walk needs.
// That walk creates the `object_limits` summary, and the calculator-function inspection then adds
// its findings into it.
Result<SyntaxSummary> with_syntax(const ValidationPreparation& preparation, ByteView bytes,
                                  const SafetyLimits& limits) {
    // Judged on the bytes as stored, even when the reader loaded a repaired copy.
    auto syntax =
        inspect_file_structure(bytes, preparation.raw_scan, *preparation.document, limits);
    // A failed structure inspection returns its error at once, so neither later walk runs.
    if (!syntax) return syntax;
    syntax->object_limits = inspect_object_limits(
        bytes, syntax->header.offset, preparation.raw_scan, *preparation.document, limits);
    // Only the status comes back; its findings are already in `syntax->object_limits`. A failure
    // replaces the whole syntax result with its error.
    if (Status s = inspect_calculator_functions(syntax->header.offset, preparation.raw_scan,
                                                *preparation.document, limits,
                                                syntax->object_limits);
        !s) {
        return std::move(s).error();
    }
    return syntax;
}

Status run_inspections_staged(const ValidationPreparation& preparation, ByteView bytes,
                              const SafetyLimits& limits, SyntaxSummary& syntax,
                              InspectionPlan plan, const StageHook& hook, NestedDocuments* nested,
                              InspectionSummary& summary) {
    // Taken before the early return below, so even an unreadable encrypted document reports its
    // header and object-limit findings.
    summary.header = std::move(syntax.header);
    summary.object_limits = std::move(syntax.object_limits);
    const PdfDocument& document = preparation.normalized;
    // Encrypted content that cannot be read ends the run successfully with no other summary
    // filled. The hook is never called in this case.
    if (document.encrypted_content_unavailable) return {};
    const LoadedDocument& doc = *preparation.document;
    // Gives a reference for documents prepared without a page list, so every inspector sees an
    // empty page range instead of a missing one.
    static const std::vector<PageEntry> kNoPages;
    const std::vector<PageEntry>& pages = preparation.pages ? *preparation.pages : kNoPages;

    // Runs the hook; an error or a stop ends the pipeline.
    auto stage = [&](InspectionStage s) -> Result<bool> {
        // With no hook, each stage answers "don't stop", so the run goes through every stage.
        return hook ? hook(s, document, summary) : Result<bool>(false);
    };
// Returns from `run_inspections_staged` itself: with the hook's error, or with success when the
// hook asks to stop.
#define VORN_STAGE(s)                              \
    do {                                           \
        auto stop = stage(s);                      \
        if (!stop) return std::move(stop).error(); \
        if (*stop) return {};                      \
    } while (0)

    // A top-level run counts nested documents from zero in this local counter. A nested run shares
    // its caller's counter through `nested`, so the bound covers the whole tree.
    NestedDocuments own_count;
    NestedDocuments& opened = nested ? *nested : own_count;
    // Each embedded PDF the feature inspection meets is validated with the same limits and the
    // shared counter.
    const EmbeddedDocumentCheck check = [&](ByteView data) {
        return embedded_document_conforms(data, limits, opened);
    };
    // Runs first because content execution reads the tagged-text language and the catalog `/Lang`
    // flag from its summary.
    auto features = inspect_document_features(doc, pages, limits, plan.document_features, check);
    if (!features) return std::move(features).error();
    summary.document_features = std::move(*features);
    VORN_STAGE(InspectionStage::DocumentFeatures);

    // Content execution records the fonts, XObjects and annotations the pages use, which
    // tells the plan whether their inspectors have anything to look at.
    {
        // Nothing after the execution reads decoded content, so its cache ends with it.
        DecodedStreamCache cache;
        ContentExecutionInputs content_inputs;
        // A pointer into `summary`, which outlives the execution block.
        content_inputs.tagged_text_language = &summary.document_features.tagged_text_language;
        content_inputs.catalog_has_language = summary.document_features.catalog_contains_lang;
        content_inputs.inspect_pdfua_content =
            (plan.document_features & kPdfUaContentFeature) != 0;
        content_inputs.keep_occurrences = plan.keep_occurrences;
        auto content = execute_content(doc, pages, limits, cache, content_inputs);
        if (!content) return std::move(content).error();
        summary.content = std::move(*content);
    }
    // Content execution decides what the later inspectors get. Forms count as present through a
    // catalog AcroForm or any widget annotation, and actions through catalog candidates or page
    // and annotation actions. For example, a document whose pages use no font leaves
    // `content.fonts` empty. `font_details` then becomes NotApplicable, and
    // `inspect_font_embedding` is called with false.
    plan = InspectionPlan::after_content_discovery(
        plan, !summary.content.fonts.empty(), !summary.content.xobjects.empty(),
        summary.content.has_annotations,
        summary.document_features.catalog_has_acro_form || summary.content.has_widget_annotations,
        summary.document_features.catalog_has_action_candidates ||
            summary.content.has_page_or_annotation_actions);
    // The hook sees the Content stage only after the plan has been narrowed.
    VORN_STAGE(InspectionStage::Content);
    // The ICC-based and graphics inspections take no need flag; they run on every document that
    // gets this far.
    auto colour = inspect_icc_based(doc, summary.content, limits);
    if (!colour) return std::move(colour).error();
    summary.icc_based = std::move(*colour);
    VORN_STAGE(InspectionStage::IccBased);
    auto xobjects = inspect_xobjects(doc, summary.content, limits, should_run(plan.xobjects));
    if (!xobjects) return std::move(xobjects).error();
    summary.xobjects = std::move(*xobjects);
    VORN_STAGE(InspectionStage::XObjects);
    auto graphics = inspect_graphics(doc, summary.content, pages, limits);
    if (!graphics) return std::move(graphics).error();
    summary.graphics = std::move(*graphics);
    VORN_STAGE(InspectionStage::Graphics);

    // Actions, forms and annotations run in this order, which differs from the enum's declaration
    // order. Rule-table boundaries name stages by enum value, not by position.
    auto actions = inspect_actions(doc, pages, limits, should_run(plan.actions));
    if (!actions) return std::move(actions).error();
    summary.actions = std::move(*actions);
    VORN_STAGE(InspectionStage::Actions);
    auto forms = inspect_forms(doc, pages, limits, should_run(plan.forms));
    if (!forms) return std::move(forms).error();
    summary.forms = std::move(*forms);
    VORN_STAGE(InspectionStage::Forms);
    auto annotations =
        inspect_annotations(doc, pages, summary.document_features.catalog_contains_lang, limits,
                            should_run(plan.annotations));
    if (!annotations) return std::move(annotations).error();
    summary.annotations = std::move(*annotations);
    VORN_STAGE(InspectionStage::Annotations);
    // Reported with no inspection in between. It marks that the action and content summaries the
    // document-feature rules also read are now filled.
    VORN_STAGE(InspectionStage::DocumentFeaturesComplete);

    // The raw scan here has already lost its parsed objects in `into_inspections`. What stream
    // safety reads from it is what `release_raw_objects` keeps.
    auto streams = inspect_stream_safety(doc, limits, bytes, syntax, preparation.raw_scan);
    if (!streams) return std::move(streams).error();
    summary.stream_safety = std::move(*streams);
    VORN_STAGE(InspectionStage::StreamSafety);

    // A skipped inspection leaves `summary.unicode_names` default-constructed, yet the hook still
    // reports the stage.
    if (should_run(plan.unicode_names)) {
        auto names = inspect_unicode_names(doc, pages, limits);
        if (!names) return std::move(names).error();
        summary.unicode_names = std::move(*names);
    }
    VORN_STAGE(InspectionStage::UnicodeNames);
    // The last inspection; its hook call reports Complete.
    auto fonts =
        inspect_font_embedding(doc, summary.content, limits, should_run(plan.font_details));
    if (!fonts) return std::move(fonts).error();
    summary.font_embedding = std::move(*fonts);
    VORN_STAGE(InspectionStage::Complete);
#undef VORN_STAGE
    return {};
}

// The summary lives on the heap because nested runs start inside the document-feature stage, which
// keeps stack frames small. The preparation is taken by value, and its normalized document moves
// into the result only on success.
Result<std::pair<PdfDocument, InspectionSummary>> into_inspections_with_syntax_staged(
    ValidationPreparation preparation, ByteView bytes, const SafetyLimits& limits,
    SyntaxSummary syntax, InspectionPlan plan, const StageHook& hook, NestedDocuments* nested) {
    auto summary = std::make_unique<InspectionSummary>();
    Status status =
        run_inspections_staged(preparation, bytes, limits, syntax, plan, hook, nested, *summary);
    if (!status) return std::move(status).error();
    return std::pair<PdfDocument, InspectionSummary>{std::move(preparation.normalized),
                                                     std::move(*summary)};
}

// Runs syntax, releases raw objects, then the staged pipeline with an empty hook and no nested
// counter. The run therefore never stops early and counts nested documents from zero.
Result<std::pair<PdfDocument, InspectionSummary>> into_inspections(
    ValidationPreparation preparation, ByteView bytes, const SafetyLimits& limits,
    InspectionPlan plan) {
    auto syntax = with_syntax(preparation, bytes, limits);
    if (!syntax) return std::move(syntax).error();
    release_raw_objects(preparation);
    return into_inspections_with_syntax_staged(std::move(preparation), bytes, limits,
                                               std::move(*syntax), plan, StageHook{});
}

// Either part missing (for example an encrypted document whose content is not read) counts as
// within limits.
Status check_content_limits(const ValidationPreparation& preparation, const SafetyLimits& limits) {
    if (!preparation.pages || !preparation.document) return Status{};
    const LoadedDocument& document = *preparation.document;
    DecodedStreamCache cache;
    // One decoded-stream cache serves the checks of every page.
    for (const PageEntry& page : *preparation.pages) {
        const auto dictionary = page.resolve(document);
        // A page that does not resolve to a dictionary is an error, not a skipped page.
        if (!dictionary || !dictionary->has_dictionary()) {
            return PdfError::unexpected_object("page is not a dictionary");
        }
        const auto contents = dictionary->get("Contents");
        // A page without `/Contents` has no content stream to check.
        if (!contents) continue;
        auto status = check_content_streams(document, *contents, cache, limits, 0);
        if (!status) return status;
    }
    return Status{};
}

}  // namespace vorn
