// Validation from many threads at once: every thread gets the answer a lone run gives, for
// different documents and for one document validated by all threads together, with one
// SafetyLimits object read by all of them. The unit is built apart from the other tests so that
// the ThreadSanitizer build (-DVORN_TSAN=ON) compiles and runs just this.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/json_report.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/early_exit.hpp"

namespace vorn {
namespace {

constexpr std::size_t kThreads = 8;

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Documents that reach the loader's repairs, fonts, structure, colour, annotations and an
// embedded PDF (which starts a nested run), and one input that is no PDF at all.
std::vector<std::string> documents() {
    const std::filesystem::path root(VORN_SOURCE_DIR);
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz/seeds-validate")) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    paths.push_back(root / "samples/sample.pdf");
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(read_bytes(path));
    out.emplace_back("not a PDF");
    return out;
}

struct Job {
    const std::string* bytes = nullptr;
    std::optional<ValidationProfile> profile;
    const SafetyLimits* limits = nullptr;
    ValidationMode mode = ValidationMode::Exhaustive;
};

// Everything a caller can observe of one call, as text that compares across threads.
std::string outcome(const Job& job) {
    if (job.mode == ValidationMode::Lazy) {
        auto answer = validate_bytes_lazy(*job.bytes, job.profile, *job.limits);
        if (!answer) return "error " + answer.error().display();
        return std::string(answer.value().is_compliant ? "compliant " : "not compliant ") +
               display_name(answer.value().profile);
    }
    auto report = validate_bytes_with_mode(*job.bytes, job.profile, *job.limits, job.mode);
    if (!report) return "error " + report.error().display();
    return to_json_text(json_report(report.value()));
}

// Shared by every thread of a test; tight ones make some runs end in a limit error, which
// must be as stable under contention as a report.
struct SharedLimits {
    SafetyLimits standard;
    SafetyLimits tight;
    SharedLimits() {
        tight.max_decoded_stream_size = 64;
        tight.max_object_count = 12;
    }
};

TEST(Concurrency, ThreadsValidatingDifferentDocumentsAgreeWithLoneRuns) {
    const auto inputs = documents();
    const SharedLimits limits;
    std::vector<Job> jobs;
    const std::optional<ValidationProfile> profiles[] = {ValidationProfile::PdfA1b,
                                                         ValidationProfile::PdfA2u,
                                                         ValidationProfile::PdfUa1, std::nullopt};
    for (const auto& bytes : inputs) {
        for (const auto& profile : profiles) {
            jobs.push_back({&bytes, profile, &limits.standard, ValidationMode::Exhaustive});
            jobs.push_back({&bytes, profile, &limits.standard, ValidationMode::Lazy});
        }
        jobs.push_back(
            {&bytes, ValidationProfile::PdfA2b, &limits.tight, ValidationMode::Exhaustive});
    }
    std::vector<std::string> expected;
    for (const auto& job : jobs) expected.push_back(outcome(job));
    ASSERT_NE(std::count_if(expected.begin(), expected.end(),
                            [](const std::string& o) { return o.starts_with("error"); }),
              0)
        << "the tight limits should end some runs";

    // Each thread starts at another job, so different documents are in flight together.
    std::vector<std::vector<std::string>> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t].resize(jobs.size());
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                const std::size_t index = (k + t * jobs.size() / kThreads) % jobs.size();
                seen[t][index] = outcome(jobs[index]);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) {
        for (std::size_t index = 0; index < jobs.size(); ++index) {
            EXPECT_EQ(seen[t][index], expected[index]) << "thread " << t << " job " << index;
        }
    }
}

TEST(Concurrency, ThreadsValidatingOneDocumentTogetherAgreeWithALoneRun) {
    const auto inputs = documents();
    const SharedLimits limits;
    // The same bytes object in every thread, released at one moment by the latch.
    for (const auto& bytes : inputs) {
        const Job jobs[] = {
            {&bytes, std::nullopt, &limits.standard, ValidationMode::Exhaustive},
            {&bytes, ValidationProfile::PdfA2b, &limits.standard, ValidationMode::Lazy},
        };
        for (const Job& job : jobs) {
            const std::string expected = outcome(job);
            std::vector<std::string> seen(kThreads);
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (std::size_t t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    seen[t] = outcome(job);
                });
            }
            for (auto& thread : threads) thread.join();
            for (const auto& s : seen) EXPECT_EQ(s, expected);
        }
    }
}

}  // namespace
}  // namespace vorn
