// Benchmark: throughput of the font program and CMap readers, in bytes per second.
//
// The readers run over programs made here or kept as test data: a ToUnicode CMap and a CID
// CMap of a few thousand mappings, a Type 1 eexec section with a few hundred charstrings, the
// eexec decryption itself, and the small TrueType and CFF programs of the font tests (whose
// table and glyph lookups are the per-glyph work of the font inspection). Not a test: nothing
// is asserted; a reader that stops answering ends its benchmark with an error instead.
//
//     cmake -S . -B build/bench -G Ninja -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF
//     ninja -C build/bench vorn_font_bench
//     build/bench/vorn_font_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/font_programs.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/fonts/cff_programs.hpp"
#include "vorn/fonts/cmaps.hpp"
#include "vorn/fonts/truetype_programs.hpp"
#include "vorn/fonts/type1_programs.hpp"
#include "vorn/fonts/unicode_cmap.hpp"

namespace {

std::string hex4(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}

// Blocks of 100 single mappings and of 100 ranges, as producers write them.
std::string to_unicode_program(int blocks) {
    std::string out =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    std::uint32_t code = 1;
    for (int b = 0; b < blocks; ++b) {
        out += "100 beginbfchar\n";
        for (int i = 0; i < 100; ++i, ++code) {
            out += "<" + hex4(code) + "> <" + hex4(0x4E00 + code) + ">\n";
        }
        out += "endbfchar\n100 beginbfrange\n";
        for (int i = 0; i < 100; ++i, code += 4) {
            out += "<" + hex4(code) + "> <" + hex4(code + 3) + "> <" + hex4(0x3000 + code) + ">\n";
        }
        out += "endbfrange\n";
    }
    out += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return out;
}

std::string cid_program(int blocks) {
    std::string out =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n"
        "/CMapName /Bench-H def /CMapType 1 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    std::uint32_t code = 0x2000;
    for (int b = 0; b < blocks; ++b) {
        out += "100 begincidrange\n";
        for (int i = 0; i < 100; ++i, code += 8) {
            out += "<" + hex4(code) + "> <" + hex4(code + 7) + "> " + std::to_string(code / 2) +
                   "\n";
        }
        out += "endcidrange\n100 begincidchar\n";
        for (int i = 0; i < 100; ++i, ++code) {
            out += "<" + hex4(code) + "> " + std::to_string(code) + "\n";
        }
        out += "endcidchar\n";
    }
    out += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return out;
}

// Type 1 charstring encryption (key 4330), the inverse of what the reader undoes.
std::string charstring_encrypt(const std::string& plain) {
    std::uint16_t r = 4330;
    std::string out;
    for (const char p : plain) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
        out += static_cast<char>(c);
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    }
    return out;
}

// A decrypted eexec section: the Private dictionary's lenIV and `glyphs` charstrings, each
// "0 width hsbw ... endchar" behind four bytes of lenIV padding.
std::string type1_private_section(int glyphs) {
    std::string out = "dup /Private 8 dict dup begin\n/lenIV 4 def\nend\n";
    out += "2 index /CharStrings " + std::to_string(glyphs) + " dict dup begin\n";
    for (int g = 0; g < glyphs; ++g) {
        const int width = 250 + g % 700;  // two-byte operand: 108 to 1131
        std::string plain = "abcd";
        plain += static_cast<char>(139);  // side bearing 0
        plain += static_cast<char>(247 + (width - 108) / 256);
        plain += static_cast<char>((width - 108) % 256);
        plain += static_cast<char>(13);  // hsbw
        for (int i = 0; i < 20; ++i) plain += static_cast<char>(139 + i % 50);
        plain += static_cast<char>(14);  // endchar
        const std::string encrypted = charstring_encrypt(plain);
        out += "/g" + std::to_string(g) + " " + std::to_string(encrypted.size()) + " RD " +
               encrypted + " ND\n";
    }
    out += "end\nend\nmark currentfile closefile\n";
    return out;
}

void BM_UnicodeCmapParse(benchmark::State& state) {
    const std::string program = to_unicode_program(20);
    const vorn::SafetyLimits limits;
    for (auto _ : state) {
        auto cmap = vorn::UnicodeCmap::parse(program, limits);
        if (!cmap || !cmap->has_value() || (*cmap)->size() == 0) {
            state.SkipWithError("the ToUnicode program did not parse");
            break;
        }
        benchmark::DoNotOptimize(cmap);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_UnicodeCmapParse);

void BM_CidCmapParse(benchmark::State& state) {
    const std::string program = cid_program(20);
    for (auto _ : state) {
        auto cmap = vorn::parse_cmap(program);
        if (!cmap || cmap->ranges.empty()) {
            state.SkipWithError("the CID CMap did not parse");
            break;
        }
        benchmark::DoNotOptimize(cmap);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_CidCmapParse);

void BM_Type1Decrypt(benchmark::State& state) {
    std::string cipher(64 * 1024, '\0');
    for (std::size_t i = 0; i < cipher.size(); ++i) cipher[i] = static_cast<char>(i * 131 + 7);
    for (auto _ : state) {
        auto plain = vorn::type1_decrypt(cipher, 55665, 4);
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cipher.size()));
}
BENCHMARK(BM_Type1Decrypt);

void BM_Type1CharstringWidths(benchmark::State& state) {
    constexpr int kGlyphs = 400;
    const std::string section = type1_private_section(kGlyphs);
    for (auto _ : state) {
        auto widths = vorn::type1_program_charstring_widths(section);
        if (widths.size() != kGlyphs) {
            state.SkipWithError("the charstring widths were not all read");
            break;
        }
        benchmark::DoNotOptimize(widths);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * section.size()));
}
BENCHMARK(BM_Type1CharstringWidths);

// A table directory read and the per-glyph lookups of one shown string.
void BM_TrueTypeLookups(benchmark::State& state) {
    const vorn::ByteView program = vorn::testing::tiny_truetype();
    for (auto _ : state) {
        auto font = vorn::RawTrueType::parse(program);
        if (!font) {
            state.SkipWithError("the TrueType program did not parse");
            break;
        }
        for (std::uint32_t c = 0x40; c < 0x60; ++c) {
            auto glyph = font->glyph_index(c);
            benchmark::DoNotOptimize(glyph);
            if (glyph) benchmark::DoNotOptimize(font->glyph_hor_advance(*glyph));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_TrueTypeLookups);

// The widths of every glyph of a CFF font set, each read from the program's tables.
void BM_CffGlyphWidths(benchmark::State& state) {
    const vorn::ByteView program = vorn::testing::tiny_type1c();
    for (auto _ : state) {
        for (std::uint32_t glyph = 0; glyph < 3; ++glyph) {
            auto width = vorn::cff_type1_glyph_width(program, glyph);
            if (!width) {
                state.SkipWithError("a CFF glyph width was not read");
                return;
            }
            benchmark::DoNotOptimize(width);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_CffGlyphWidths);

}  // namespace

BENCHMARK_MAIN();
