/*
 * Runs the exhaustive validation and the profile lookups it depends on. read_file loads the input
 * under the size limit. validate_bytes_with_mode then prepares the document, opens encrypted
 * content when no profile is given or the profile is PDF/UA, and settles the profile from the
 * argument or the XMP declaration. It then attaches object metadata, builds a page index when
 * details are asked for, runs the inspections and collects failures. place_occurrences gives each
 * occurrence a page, and finish_report remaps rule ids, removes duplicate occurrences, caps them
 * per rule and counts rules. The declared_* functions turn pdfaid and pdfuaid values into one
 * profile or a list.
 */
#include "vorn/engine/driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/engine/pipeline.hpp"
#include "vorn/engine/rule_frame.hpp"
#include "vorn/metadata/identification.hpp"
#include "vorn/model/page_index.hpp"

namespace vorn {

namespace {

// Builds the input I/O error from an errno value, with strerror text and the number in the
// message; the second argument is true only for ENOENT, which separates a missing file from other
// failures.
ValidationError io_error(int err) {
    return ValidationError::input_io(format_text("{} (os error {})", std::strerror(err), err),
                                     err == ENOENT, err);
}

// Owns one descriptor and closes it when the scope ends, so every early return in read_file
// releases it. Copying is deleted so that two owners never close the same descriptor, and a
// negative value is held but never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Validated<ByteString> read_file(ByteView path, const SafetyLimits& limits) {
    // open takes a NUL-terminated name, so an embedded NUL would cut the path short; such a path
    // is refused before any call.
    if (path.find('\0') != ByteView::npos) {
        return ValidationError::input_io("file name contained an unexpected NUL byte", false);
    }
    const std::string p(path);
    int raw_fd = -1;
    // open is retried while a signal interrupts it (EINTR); any other failure is reported through
    // io_error with that call's errno.
    do {
        raw_fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    } while (raw_fd < 0 && errno == EINTR);
    if (raw_fd < 0) return io_error(errno);
    FileDescriptor fd(raw_fd);

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return io_error(errno);
    // A negative st_size counts as 0. Checking the reported size first refuses an oversized file
    // before any read.
    const auto size = static_cast<std::uint64_t>(st.st_size < 0 ? 0 : st.st_size);
    if (size > limits.max_input_size) {
        return ValidationError(PdfError::input_too_large(size, limits.max_input_size));
    }
    // The read is capped one byte past the limit, which is enough to prove the input too large
    // without reading the rest, even when the file is larger than fstat said. Example: with a
    // limit of 100 the cap is 101, and a file that yields 101 bytes fails the check after the
    // loop.
    const bool bounded = limits.max_input_size != kUnlimited;
    const std::uint64_t cap = bounded ? limits.max_input_size + 1 : kUnlimited;
    ByteString data;
    // The reservation is bounded by the cap, so a reported size larger than can ever be kept
    // reserves no more than cap bytes.
    data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, cap)));
    char buffer[1 << 16];
    while (data.size() < cap) {
        // Each read asks for at most the buffer size and never past the cap, so data.size() never
        // exceeds cap.
        const std::uint64_t want = std::min<std::uint64_t>(sizeof buffer, cap - data.size());
        const ssize_t n = ::read(fd.get(), buffer, static_cast<std::size_t>(want));
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        // End of file ends the loop before the cap is reached.
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    // This holds only when the cap was reached, that is, after exactly max_input_size + 1 bytes.
    // The error then reports that count, not the file's full size.
    if (data.size() > limits.max_input_size) {
        return ValidationError(PdfError::input_too_large(data.size(), limits.max_input_size));
    }
    return data;
}

namespace {

// Maps pdfaid:part and pdfaid:conformance to a supported PDF/A profile. The part must occur
// exactly once and parse as an integer, and the conformance may occur at most once. Only parts 1
// to 3 with a one-letter level name a supported profile. Every other combination is an error: an
// unsupported declaration for a recognised later part, an invalid one otherwise.
Validated<ValidationProfile> declared_pdfa_profile(const XmpMetadata& xmp) {
    using E = ValidationError;
    if (xmp.pdfa_parts.size() != 1) {
        return E::invalid_profile_declaration(format_text(
            "expected exactly one pdfaid:part value, found {}", quote_list(xmp.pdfa_parts)));
    }
    const auto part = xmp_integer_value(xmp.pdfa_parts[0]);
    if (!part) {
        return E::invalid_profile_declaration(
            format_text("pdfaid:part value {} is not an integer", quote_text(xmp.pdfa_parts[0])));
    }
    if (xmp.pdfa_conformances.size() > 1) {
        return E::invalid_profile_declaration(
            format_text("expected at most one pdfaid:conformance value, found {}",
                        quote_list(xmp.pdfa_conformances)));
    }
    std::optional<std::string> conformance;
    if (!xmp.pdfa_conformances.empty()) conformance = xmp.pdfa_conformances[0];
    // The comparison is case-sensitive, so 'a' falls through to the errors below. A missing
    // conformance with parts 1 to 3 also falls through and ends as an invalid declaration.
    if (conformance && conformance->size() == 1) {
        const char c = (*conformance)[0];
        if (*part == 1 && c == 'A') return ValidationProfile::PdfA1a;
        if (*part == 1 && c == 'B') return ValidationProfile::PdfA1b;
        if (*part == 2 && c == 'A') return ValidationProfile::PdfA2a;
        if (*part == 2 && c == 'B') return ValidationProfile::PdfA2b;
        if (*part == 2 && c == 'U') return ValidationProfile::PdfA2u;
        if (*part == 3 && c == 'A') return ValidationProfile::PdfA3a;
        if (*part == 3 && c == 'B') return ValidationProfile::PdfA3b;
        if (*part == 3 && c == 'U') return ValidationProfile::PdfA3u;
    }
    std::string text = format_text(
        "pdfaid:part {} and pdfaid:conformance {} do not identify a supported PDF/A profile",
        *part, option_quote(conformance));
    // Later parts of ISO 19005 are real profiles, only not ones checked here; the level
    // letter, when there is one, is written as their own names write it (PDF/A-4f). Part 4
    // knows the levels E and F and the plain part; a part after it is taken as declared.
    const auto letter = [&](std::string_view letters) {
        // The caller's !conformance test has already failed when this runs, so conformance is
        // present here.
        return conformance->size() == 1 && letters.find((*conformance)[0]) != letters.npos;
    };
    // Examples: part 4 with F gives an unsupported PDF/A-4f, and part 5 with no conformance gives
    // PDF/A-5. Part 4 with B, part 100, or any lowercase letter gives an invalid declaration.
    if (*part >= 4 && *part <= 99 &&
        (!conformance || letter(*part == 4 ? "EF" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ"))) {
        std::string profile = format_text("PDF/A-{}", *part);
        // Only an uppercase A–Z letter reaches this line, and the offset lowers it: 'F' - 'A' +
        // 'a' is 'f'.
        if (conformance) profile += static_cast<char>((*conformance)[0] - 'A' + 'a');
        return E::unsupported_profile_declaration(std::move(text), std::move(profile));
    }
    return E::invalid_profile_declaration(std::move(text));
}

// pdfuaid:part must occur exactly once and be an integer. 1 gives PdfUa1, 2 to 99 give an
// unsupported declaration naming PDF/UA-N, and any other integer (0, negative, 100 or more) gives
// an invalid declaration.
Validated<ValidationProfile> declared_pdfua_profile(const XmpMetadata& xmp) {
    using E = ValidationError;
    if (xmp.pdfua_parts.size() != 1) {
        return E::invalid_profile_declaration(format_text(
            "expected exactly one pdfuaid:part value, found {}", quote_list(xmp.pdfua_parts)));
    }
    const auto part = xmp_integer_value(xmp.pdfua_parts[0]);
    if (!part) {
        return E::invalid_profile_declaration(
            format_text("pdfuaid:part value {} is not an integer", quote_text(xmp.pdfua_parts[0])));
    }
    if (*part == 1) return ValidationProfile::PdfUa1;
    std::string text =
        format_text("pdfuaid:part {} does not identify a supported PDF/UA profile", *part);
    if (*part >= 2 && *part <= 99) {
        return E::unsupported_profile_declaration(std::move(text), format_text("PDF/UA-{}", *part));
    }
    return E::invalid_profile_declaration(std::move(text));
}

// Both profile lookups call this first, so XMP that failed to parse is reported with the parser's
// message and never as a missing declaration.
std::optional<ValidationError> unreadable_declaration(const PdfDocument& document) {
    if (!document.xmp_parse_error) return std::nullopt;
    return ValidationError::invalid_profile_declaration("XMP metadata could not be parsed: " +
                                                        *document.xmp_parse_error);
}

}  // namespace

Validated<ValidationProfile> declared_profile(const PdfDocument& document) {
    using E = ValidationError;
    if (auto error = unreadable_declaration(document)) return std::move(*error);
    // No XMP at all and XMP with neither schema give the same missing-declaration error.
    if (!document.xmp) return E::missing_profile_declaration();
    const XmpMetadata& xmp = *document.xmp;
    // The PDF/A branch is checked first, but with both schemas present no single profile can be
    // chosen for one run.
    if (xmp.pdfa_identification_present) {
        if (xmp.pdfua_identification_present) {
            return E::invalid_profile_declaration(
                "both PDF/A and PDF/UA identification schemas are present");
        }
        return declared_pdfa_profile(xmp);
    }
    if (xmp.pdfua_identification_present) return declared_pdfua_profile(xmp);
    return E::missing_profile_declaration();
}

// Unlike declared_profile, missing XMP or missing schemas give an empty list rather than an error.
// The first unusable declaration ends the call with its error, and PDF/A is checked before PDF/UA.
Validated<std::vector<ValidationProfile>> declared_profiles(const PdfDocument& document) {
    if (auto error = unreadable_declaration(document)) return std::move(*error);
    std::vector<ValidationProfile> profiles;
    if (!document.xmp) return profiles;
    if (document.xmp->pdfa_identification_present) {
        auto pdfa = declared_pdfa_profile(*document.xmp);
        if (!pdfa) return std::move(pdfa).error();
        profiles.push_back(*pdfa);
    }
    if (document.xmp->pdfua_identification_present) {
        auto pdfua = declared_pdfua_profile(*document.xmp);
        if (!pdfua) return std::move(pdfua).error();
        profiles.push_back(*pdfua);
    }
    return profiles;
}

Validated<std::vector<ValidationProfile>> declared_profiles_of_bytes(ByteView bytes,
                                                                     const SafetyLimits& limits) {
    // The font counts of the summary play no part in the declaration.
    auto preparation = prepare_for_validation_without_font_summary(bytes, limits);
    if (!preparation) return ValidationError(std::move(preparation).error());
    // The declaration of an encrypted document is in its encrypted metadata.
    if (Status s = open_encrypted_document(*preparation, limits); !s) {
        return ValidationError(std::move(s).error());
    }
    return declared_profiles(preparation->normalized);
}

Validated<std::vector<ValidationProfile>> declared_profiles_of_file(ByteView path,
                                                                    const SafetyLimits& limits) {
    // The file is read under the same limits the preparation applies, so an oversized file is
    // refused before any parse.
    auto bytes = read_file(path, limits);
    if (!bytes) return std::move(bytes).error();
    return declared_profiles_of_bytes(*bytes, limits);
}

// For a profile with a non-empty remapped prefix, ids beginning PDFA1A- or PDFA1B- keep everything
// after those seven characters under the new prefix: with prefix P, PDFA1B-6.1.2 becomes P-6.1.2.
// Other ids, and every id when the prefix is empty, are returned unchanged.
std::string remap_local_rule_id(ValidationProfile profile, std::string rule_id) {
    const std::string_view prefix = remapped_rule_prefix(profile);
    if (prefix.empty()) return rule_id;
    if (rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-")) {
        return format_text("{}-{}", prefix, std::string_view(rule_id).substr(7));
    }
    return rule_id;
}

// Tries each "page " in turn and returns the first one that starts a word and is followed by a
// number from 1 to UINT32_MAX that ends at a non-alphanumeric character. Example: in "subpage 2 on
// page 7" the first match follows 'b' and is skipped, so the result is 7. "page 3a" and "page 0"
// give nothing.
std::optional<std::uint32_t> page_from_label(std::string_view message) {
    constexpr std::string_view kPage = "page ";
    for (std::size_t at = message.find(kPage); at != std::string_view::npos;
         at = message.find(kPage, at + 1)) {
        // "page" as a word of its own: not the end of "subpage" or the like.
        const bool word = at == 0 || !std::isalnum(static_cast<unsigned char>(message[at - 1]));
        std::size_t i = at + kPage.size();
        std::uint64_t number = 0;
        const std::size_t first = i;
        // At most ten digits are read, which covers every 32-bit value and cannot overflow 64
        // bits. An eleventh digit then counts as an alphanumeric follower and rejects the match.
        while (i < message.size() && i - first < 10 && message[i] >= '0' && message[i] <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(message[i] - '0');
            ++i;
        }
        if (!word || i == first || number == 0 || number > UINT32_MAX) continue;
        if (i < message.size() && std::isalnum(static_cast<unsigned char>(message[i]))) continue;
        return static_cast<std::uint32_t>(number);
    }
    return std::nullopt;
}

namespace {

// Every occurrence gets the page its finding named, else the first page that uses its object,
// else the page its location label names; document-wide ones keep none.
// Fonts and XObjects are placed on the page whose content first drew them: one listed in
// resources that every page shares would otherwise name the first page of all.
void place_occurrences(std::vector<ValidationOccurrence>& occurrences, const PageIndex& pages,
                       const ContentExecutionSummary& content) {
    // Maps each drawn font or XObject to the page of its first drawing. emplace keeps the first
    // entry, so fonts noted before XObjects win for an id noted twice.
    std::map<PdfObjectId, std::uint32_t> drawn_on;
    const auto note = [&](const PdfObject& object, const std::optional<PdfObjectId>& page) {
        const auto id = object.own_id();
        // Objects without their own id, uses with no known first page, and page objects the index
        // cannot number are all left out.
        if (!id || !page) return;
        if (auto number = pages.page_of(*page)) drawn_on.emplace(*id, *number);
    };
    for (const FontUse& font : content.fonts) {
        note(font.object, font.first_page_object_id);
    }
    for (const auto& [key, xobject] : content.xobjects) {
        note(xobject.object, xobject.first_page_object_id);
    }
    // An occurrence that already has a page keeps it.
    for (ValidationOccurrence& o : occurrences) {
        if (o.page) continue;
        if (o.object_id) {
            if (auto it = drawn_on.find(*o.object_id); it != drawn_on.end()) o.page = it->second;
            // When the object was not drawn, the page the index assigns to the object id is used.
            if (!o.page) o.page = pages.page_of(*o.object_id);
        }
        // Occurrences with no object id, or with no page found so far, fall back to their label
        // text.
        if (!o.page) o.page = page_from_label(o.message);
    }
}

// Document order, each place once, at most kMaxOccurrencesPerRule per rule id; the pages of
// the entries are those of their first occurrences.
void settle_occurrences(ValidationReport& report, std::vector<ValidationOccurrence> occurrences,
                        std::vector<ValidationFailure>& entries) {
    // Sorting by page, with no page counted as 0, puts document-wide occurrences first.
    // stable_sort keeps the order the checks produced within each page.
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const ValidationOccurrence& a, const ValidationOccurrence& b) {
                         return a.page.value_or(0) < b.page.value_or(0);
                     });
    // A place is the rule id, message, object id and page together; a later occurrence equal in
    // all four is dropped.
    std::set<std::tuple<std::string_view, std::string_view, std::optional<PdfObjectId>,
                        std::optional<std::uint32_t>>>
        seen;
    std::map<std::string, std::uint64_t> kept;
    for (ValidationOccurrence& o : occurrences) {
        // An occurrence with no page leaves the entry open, so the entry takes the lowest page
        // among its occurrences. An entry index outside entries is ignored.
        if (o.entry < entries.size() && !entries[o.entry].page) entries[o.entry].page = o.page;
        if (!seen.emplace(o.rule_id, o.message, o.object_id, o.page).second) continue;
        std::uint64_t& count = kept[o.rule_id];
        // Duplicates are removed before this count, so only distinct places past
        // kMaxOccurrencesPerRule are recorded as omitted.
        if (count >= kMaxOccurrencesPerRule) {
            ++report.occurrences_omitted[o.rule_id];
            continue;
        }
        ++count;
        report.occurrences.push_back(o);
    }
}

}  // namespace

// Rule ids are remapped before occurrences are settled, so duplicate removal, the cap and the
// omitted counts all work on final ids. Two local ids that map to the same final id share one cap.
ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               ValidationFailures failures, std::uint64_t total_rules) {
    for (ValidationFailure& f : failures.entries) {
        f.rule_id = remap_local_rule_id(profile, std::move(f.rule_id));
    }
    ValidationReport report;
    if (failures.keep_occurrences) {
        report.details = true;
        for (ValidationOccurrence& o : failures.occurrences) {
            o.rule_id = remap_local_rule_id(profile, std::move(o.rule_id));
        }
        settle_occurrences(report, std::move(failures.occurrences), failures.entries);
    }
    // Sorting by rule id puts equal ids side by side, and the number of distinct failed rules is
    // then the count of id changes. Example: ids B, A, B sort to A, B, B, giving 2.
    std::stable_sort(failures.entries.begin(), failures.entries.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) {
                         return a.rule_id < b.rule_id;
                     });
    std::uint64_t distinct = 0;
    for (std::size_t i = 0; i < failures.entries.size(); ++i) {
        if (i == 0 || failures.entries[i].rule_id != failures.entries[i - 1].rule_id) ++distinct;
    }
    report.rules.failed = distinct;
    report.rules.total = total_rules;
    // passed is floored at 0 when more distinct rules failed than total_rules counts.
    report.rules.passed = total_rules > distinct ? total_rules - distinct : 0;
    report.checks.failed = failures.failed_checks;
    // Compliance rests on the entries alone; neither occurrences nor failed checks enter it.
    report.is_compliant = failures.entries.empty();
    report.profile = profile;
    report.document = std::move(document);
    report.failures = std::move(failures.entries);
    return report;
}

Validated<ValidationReport> validate_bytes_with_mode(ByteView bytes,
                                                     std::optional<ValidationProfile> profile,
                                                     const SafetyLimits& limits,
                                                     ValidationMode mode, bool details) {
    auto preparation = prepare_for_validation(bytes, limits);
    if (!preparation) return ValidationError(std::move(preparation).error());
    // Encrypted content is opened here only when the profile is unknown or PDF/UA. The declaration
    // must then be read from the decrypted metadata, and for PDF/A settle_encrypted_document makes
    // the encryption itself the verdict.
    if (!profile || is_pdfua(*profile)) {
        if (Status s = open_encrypted_document(*preparation, limits); !s) {
            return ValidationError(std::move(s).error());
        }
    }
    ValidationProfile chosen = ValidationProfile::PdfA1b;
    if (profile) {
        chosen = *profile;
    } else {
        // Without a given profile, the XMP declaration decides; an absent, unreadable or
        // unsupported declaration ends the run with its error.
        auto declared = declared_profile(preparation->normalized);
        if (!declared) return std::move(declared).error();
        chosen = *declared;
    }
    // This must come before attach_object_metadata, because for PDF/A it sets
    // encrypted_content_unavailable, which makes that step skip the object packets.
    if (Status s = settle_encrypted_document(*preparation, chosen); !s) {
        return ValidationError(std::move(s).error());
    }
    if (Status s = attach_object_metadata(*preparation, limits, chosen); !s) {
        return ValidationError(std::move(s).error());
    }
    // Pages are found while the loaded document is still at hand; the inspections let it go.
    std::optional<PageIndex> pages;
    // A catalog that fails to resolve gives no catalog rather than an error, and missing pages
    // give an empty list.
    if (details && preparation->document) {
        const LoadedDocument& loaded = *preparation->document;
        auto catalog = resolve_catalog(loaded, limits);
        pages = PageIndex::build(loaded, catalog ? std::move(*catalog) : std::nullopt,
                                 preparation->pages.value_or(std::vector<PageEntry>{}), limits);
    }
    InspectionPlan plan = InspectionPlan::for_profile(chosen);
    plan.keep_occurrences = details;
    // The preparation is moved into the inspections and is not used after this line.
    auto inspected = into_inspections(std::move(*preparation), bytes, limits, plan);
    if (!inspected) return ValidationError(std::move(inspected).error());
    auto& [document, inspections] = *inspected;
    ValidationFailures failures =
        collect_validation_failures(document, inspections, chosen, mode, std::nullopt, details);
    // pages exists only when details were asked for, so occurrences are placed only when they are
    // kept.
    if (pages) place_occurrences(failures.occurrences, *pages, inspections.content);
    return finish_report(std::move(document), chosen, std::move(failures),
                         implemented_check_count(chosen));
}

Validated<ValidationReport> validate_pdf(ByteView path, const ValidationOptions& options) {
    auto bytes = read_file(path, options.limits);
    if (!bytes) return std::move(bytes).error();
    auto report = validate_bytes_with_mode(*bytes, options.profile, options.limits,
                                           ValidationMode::Exhaustive, options.details);
    if (!report) return report;
    // The source is attached only to a successful report and is the path exactly as given.
    return std::move(*report).with_source(ByteString(path));
}

Validated<ValidationReport> validate_pdf_bytes(ByteView bytes, const ValidationOptions& options) {
    return validate_bytes_with_mode(bytes, options.profile, options.limits,
                                    ValidationMode::Exhaustive, options.details);
}

}  // namespace vorn
