// Benchmark: the font inspection's share of validation time, per file of a folder of PDFs.
//
// For every *.pdf under the folder, the whole exhaustive validation (PDF/A-2u, which needs
// every font rule family) and the font inspection alone (on content executed beforehand) are
// each run several times; the medians, their ratio, and the totals over all files are
// printed. Files that do not load are listed and left out. Not a test: nothing is asserted.
//
//     cmake -S . -B build/bench -G Ninja -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF
//     ninja -C build/bench vorn_font_stage_bench
//     build/bench/vorn_font_stage_bench ../shared/corpus/realworld [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/fonts/font_embedding.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace {

double median_seconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The executed content of a document, ready for the font inspection; false when any step
// before it fails.
struct Prepared {
    std::unique_ptr<vorn::LoadedDocument> document;
    vorn::ContentExecutionSummary content;
};

bool prepare(const std::string& bytes, const vorn::SafetyLimits& limits, Prepared& out) {
    auto scan = vorn::scan_raw_index(bytes, limits);
    if (!scan) return false;
    auto document = vorn::load_document(bytes, limits, *scan);
    if (!document) return false;
    auto catalog = vorn::resolve_catalog(**document, limits);
    if (!catalog || !catalog->has_value()) return false;
    auto pages = vorn::collect_pages(**document, **catalog, limits);
    if (!pages) return false;
    vorn::DecodedStreamCache cache;
    auto content = vorn::execute_content(**document, *pages, limits, cache, {});
    if (!content) return false;
    out.document = std::move(*document);
    out.content = std::move(*content);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".pdf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    const vorn::SafetyLimits limits;
    double total_all = 0;
    double total_fonts = 0;
    std::printf("%10s %10s %7s  %s\n", "whole ms", "fonts ms", "share", "file");
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        Prepared prepared;
        if (!prepare(bytes, limits, prepared)) {
            std::printf("%10s %10s %7s  %s (does not load)\n", "-", "-", "-", path.c_str());
            continue;
        }
        bool fonts_ok = true;
        const double fonts = median_seconds(runs, [&] {
            fonts_ok = vorn::inspect_font_embedding(*prepared.document, prepared.content, limits,
                                                    !prepared.content.fonts.empty())
                           .ok();
        });
        const double whole = median_seconds(runs, [&] {
            (void)vorn::validate_bytes_with_mode(bytes, vorn::ValidationProfile::PdfA2u, limits,
                                                 vorn::ValidationMode::Exhaustive);
        });
        total_all += whole;
        total_fonts += fonts;
        std::printf("%10.3f %10.3f %6.1f%%  %s%s\n", whole * 1e3, fonts * 1e3,
                    whole > 0 ? 100.0 * fonts / whole : 0.0, path.c_str(),
                    fonts_ok ? "" : " (font inspection ended with an error)");
    }
    std::printf("\ntotal: whole %.1f ms, fonts %.1f ms, share %.1f%% over %zu files\n",
                total_all * 1e3, total_fonts * 1e3,
                total_all > 0 ? 100.0 * total_fonts / total_all : 0.0, files.size());
    return 0;
}
