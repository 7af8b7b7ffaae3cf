#pragma once
// Which inspections a run needs and the fixed order they run in. The content execution
// tells the plan whether fonts, XObjects, annotations, forms and actions occur at all, and
// the pipeline does not call the inspectors of absent subjects. A hook after every stage
// lets the early-exit run evaluate rules and stop.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "vorn/color/graphics.hpp"
#include "vorn/color/icc_based.hpp"
#include "vorn/color/xobjects.hpp"
#include "vorn/content/executor.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/fonts/font_embedding.hpp"
#include "vorn/interactive/actions.hpp"
#include "vorn/interactive/annotations.hpp"
#include "vorn/interactive/forms.hpp"
#include "vorn/structure/document_features.hpp"
#include "vorn/syntax/file_structure.hpp"
#include "vorn/syntax/stream_safety.hpp"
#include "vorn/syntax/unicode_names.hpp"

namespace vorn {

// The feature bit that only PDF/UA-1 asks for: content is checked for tagging and language.
inline constexpr FeatureDemand kPdfUaContentFeature = kDemandPdfuaLanguage;

enum class InspectionNeed : std::uint8_t { Required, NotApplicable, Unknown };

inline bool should_run(InspectionNeed need) { return need != InspectionNeed::NotApplicable; }

struct InspectionPlan {
    FeatureDemand document_features = 0;
    InspectionNeed font_details = InspectionNeed::Unknown;
    InspectionNeed xobjects = InspectionNeed::Unknown;
    InspectionNeed annotations = InspectionNeed::Unknown;
    InspectionNeed forms = InspectionNeed::Unknown;
    InspectionNeed actions = InspectionNeed::Unknown;
    InspectionNeed unicode_names = InspectionNeed::Unknown;
    // The caller asked where failures are: inspectors keep every place a finding stands for,
    // not only what the report's entries need.
    bool keep_occurrences = false;

    static InspectionPlan for_profile(ValidationProfile profile);
    static InspectionNeed after_fact(InspectionNeed need, std::optional<bool> fact);
    static InspectionPlan after_content_discovery(InspectionPlan plan, std::optional<bool> fonts,
                                                  std::optional<bool> xobjects,
                                                  std::optional<bool> annotations,
                                                  std::optional<bool> forms,
                                                  std::optional<bool> actions);
};

// Declaration order; the pipeline runs them in its own order.
enum class InspectionStage : std::uint8_t {
    DocumentFeatures,
    Content,
    IccBased,
    XObjects,
    Graphics,
    Annotations,
    Actions,
    Forms,
    DocumentFeaturesComplete,
    StreamSafety,
    UnicodeNames,
    Complete,
};

struct InspectionSummary {
    HeaderSummary header;
    ObjectLimitsSummary object_limits;
    DocumentFeatureSummary document_features;
    ContentExecutionSummary content;
    IccBasedSummary icc_based;
    XObjectSummary xobjects;
    GraphicsSummary graphics;
    ActionSummary actions;
    FormSummary forms;
    AnnotationSummary annotations;
    StreamSafetySummary stream_safety;
    UnicodeNameSummary unicode_names;
    FontEmbeddingSummary font_embedding;
};

// The embedded documents validated while judging embedded files, counted over the whole tree
// of nested runs that one call starts. Every embedded PDF costs a validation of its own, and
// its embedded PDFs theirs, so a file that embeds itself (through a compression quine) or
// fans out at every level would otherwise never end: a call validates at most
// max_reference_depth embedded documents, however they nest.
struct NestedDocuments {
    std::uint64_t opened = 0;
};

// Called after each stage with the summaries so far; true means stop.
using StageHook =
    std::function<Result<bool>(InspectionStage, const PdfDocument&, const InspectionSummary&)>;

// The syntax inspection over the raw bytes, the loaded document and the raw scan.
Result<SyntaxSummary> with_syntax(const ValidationPreparation& preparation, ByteView bytes,
                                  const SafetyLimits& limits);
// Drops the raw scan's parsed objects, whose last readers are the walks of `with_syntax`.
void release_raw_objects(ValidationPreparation& preparation);

// The staged pipeline, filling `summary` (its header and object-limit findings taken from
// `syntax`). A stop of the hook ends it without error. `nested` is the count of the call this
// run belongs to; a run started by the caller passes none and counts from zero. A run nests
// inside the document-feature stage of the run that embeds its document, so this frame and
// its callers' stay small: the summaries live on the heap.
Status run_inspections_staged(const ValidationPreparation& preparation, ByteView bytes,
                              const SafetyLimits& limits, SyntaxSummary& syntax,
                              InspectionPlan plan, const StageHook& hook, NestedDocuments* nested,
                              InspectionSummary& summary);

Result<std::pair<PdfDocument, InspectionSummary>> into_inspections_with_syntax_staged(
    ValidationPreparation preparation, ByteView bytes, const SafetyLimits& limits,
    SyntaxSummary syntax, InspectionPlan plan, const StageHook& hook,
    NestedDocuments* nested = nullptr);

Result<std::pair<PdfDocument, InspectionSummary>> into_inspections(
    ValidationPreparation preparation, ByteView bytes, const SafetyLimits& limits,
    InspectionPlan plan);

// The content decode limits of every page, checked without executing any content, so that a
// document the early-exit run answers "no" for early still raises the errors its content
// would have raised.
Status check_content_limits(const ValidationPreparation& preparation, const SafetyLimits& limits);

}  // namespace vorn
