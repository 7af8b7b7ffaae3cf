// Benchmark: throughput of the content stream readers, in bytes per second.
//
// The tokenizer, the raw syntax walks (balance and limits), the operation parser and the
// whole content executor run over the same generated page content: text in two fonts with
// kerned arrays, paths, colour changes, graphics-state saves and marked content, the mix that
// typesetting programs write. Not a test: nothing is asserted.
//
//     cmake -S . -B build/bench -G Ninja -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF
//     ninja -C build/bench vorn_content_bench
//     build/bench/vorn_content_bench

#include <benchmark/benchmark.h>

#include <string>

#include "support/pdf_builder.hpp"
#include "vorn/content/executor.hpp"
#include "vorn/content/tokenizer.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace {

std::string page_content(int lines) {
    std::string out = "q 0.1 0 0 0.1 0 0 cm /P <</MCID 0>> BDC BT /F1 10 Tf 72 720 Td\n";
    for (int i = 0; i < lines; ++i) {
        out += "[(Typeset) -250 (text) -250.5 (with) -249.75 (kerning,) -250 (line ";
        out += std::to_string(i);
        out += ")] TJ 0 -12.4 Td\n";
        if (i % 8 == 0) out += "/F2 9.5 Tf (A change of font) Tj /F1 10 Tf\n";
    }
    out += "ET EMC\n";
    for (int i = 0; i < lines; ++i) {
        out += "0.2 0.4 0.6 rg 72.25 " + std::to_string(100 + i) +
               ".5 m 540.75 100.125 l 300 400 320 410 330 420 c h f\n";
        if (i % 16 == 0) out += "q 0.5 w 1 0 0 RG 10 10 100 100 re S Q\n";
    }
    out += "Q\n";
    return out;
}

const std::string& content() {
    static const std::string bytes = page_content(400);
    return bytes;
}

void BM_Tokenizer(benchmark::State& state) {
    const vorn::ByteView bytes = content();
    for (auto _ : state) {
        std::uint64_t pos = 0;
        std::uint64_t tokens = 0;
        while (auto token = vorn::next_content_token(bytes, pos)) {
            pos = token->end;
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Tokenizer);

void BM_SyntaxWalks(benchmark::State& state) {
    const vorn::ByteView bytes = content();
    for (auto _ : state) {
        vorn::ContentSyntaxFindings findings;
        const bool balanced = vorn::inspect_balanced_content_syntax(bytes, "page 1", findings);
        benchmark::DoNotOptimize(balanced);
        benchmark::DoNotOptimize(findings);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SyntaxWalks);

void BM_OperationParser(benchmark::State& state) {
    const vorn::ByteView bytes = content();
    for (auto _ : state) {
        auto operations = vorn::parse_content_operations(bytes, 256);
        benchmark::DoNotOptimize(operations);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OperationParser);

// The executor over a document of pages that share the content: decoding, resources, colour,
// fonts and marked content all take part.
void BM_Executor(benchmark::State& state) {
    constexpr int kPages = 20;
    vorn::testing::PdfBuilder builder;
    vorn::testing::MinimalOptions options;
    options.pages = kPages;
    options.contents = {content()};
    options.resources =
        "<< /Font << /F1 900 0 R /F2 901 0 R >> /ExtGState << /G1 << /LW 1 >> >> >>";
    builder.minimal_document(options);
    builder.set(900, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    builder.set(901, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    const std::string file = builder.build();
    const vorn::SafetyLimits limits;
    auto scan = vorn::scan_raw_index(file, limits);
    if (!scan) return state.SkipWithError("the raw scan failed");
    auto document = vorn::load_document(file, limits, *scan);
    if (!document) return state.SkipWithError("the document did not load");
    auto catalog = vorn::resolve_catalog(**document, limits);
    if (!catalog || !catalog->has_value()) return state.SkipWithError("no catalog");
    auto pages = vorn::collect_pages(**document, **catalog, limits);
    if (!pages) return state.SkipWithError("no page tree");
    for (auto _ : state) {
        vorn::DecodedStreamCache cache;
        auto summary = vorn::execute_content(**document, *pages, limits, cache, {});
        benchmark::DoNotOptimize(summary);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kPages * content().size()));
}
BENCHMARK(BM_Executor);

}  // namespace

BENCHMARK_MAIN();
