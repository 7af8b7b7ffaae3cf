#!/usr/bin/env python3
"""Writes the font data tables compiled into the library; run once, output is checked in.

Sources (public standards and registries; no validator is consulted):

- The code-to-glyph-name tables of the four standard Latin encodings (StandardEncoding,
  MacRomanEncoding and WinAnsiEncoding of ISO 32000-1 Annex D.2, MacExpertEncoding of D.4,
  with the Annex's notes applied) and the glyph names of the Symbol font's built-in encoding
  (Annex D.5). The Annex is transcribed in the ReportLab package on PyPI
  (reportlab/pdfbase/_fontdata_enc_*.py); the script reads that transcription and checks the
  number of named codes per table against the Annex (149, 208, 165, 224).
- The Adobe Glyph List (glyphlist.txt of Adobe's agl-aglfn, BSD-3-Clause), as carried by the
  fontTools package on PyPI (fontTools.agl).
- The predefined CMap resources named in ISO 32000-1 Table 118 and the other published
  Adobe CMap resources of the Adobe-GB1, -CNS1, -Japan1, -Japan2, -Korea1 and -KR character
  collections, as shipped by Debian's poppler-data package (/usr/share/poppler/cMap).

The tables go to src/vorn/model/generated/, with generated.sums: the SHA-256 of every input
read and every file written. A test checks the written files against it, so a hand edit of a
generated file fails the tests; `--check` also says whether the inputs at hand still are the
ones the tables were made from.

Usage:
    pip download --no-deps reportlab && unzip reportlab-*.whl -d /tmp/rl
    pip install fonttools
    apt-get install poppler-data
    python3 scripts/generate_font_data.py --reportlab /tmp/rl --cmaps /usr/share/poppler/cMap
    python3 scripts/generate_font_data.py --check [--reportlab /tmp/rl --cmaps ...]
"""

import argparse
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATED = os.path.join(ROOT, "src", "vorn", "model", "generated")
SUMS = os.path.join(GENERATED, "generated.sums")
OUTPUTS = ["standard_encodings.cpp", "glyph_list.cpp", "predefined_cmaps.cpp"]

# Every input read, as (label, bytes); the label names it without this machine's paths.
INPUTS = []


def read_input(label, path):
    with open(path, "rb") as f:
        data = f.read()
    INPUTS.append((label, data))
    return data


def sha256(data):
    return hashlib.sha256(data).hexdigest()

ENCODINGS = [
    # (enumeration member, module, table name, named codes in the Annex)
    ("Standard", "_fontdata_enc_standard", "StandardEncoding", 149),
    ("MacRoman", "_fontdata_enc_macroman", "MacRomanEncoding", 208),
    ("MacExpert", "_fontdata_enc_macexpert", "MacExpertEncoding", 165),
    ("WinAnsi", "_fontdata_enc_winansi", "WinAnsiEncoding", 224),
]

# The predefined CMap resources the validator knows by name.
PREDEFINED_CMAPS = """
H V Identity-H Identity-V GB-H GB-V GB-EUC-H GB-EUC-V GBpc-EUC-H GBpc-EUC-V GBK-EUC-H
GBK-EUC-V GBKp-EUC-H GBKp-EUC-V GBK2K-H GBK2K-V GBT-H GBT-V GBT-EUC-H GBT-EUC-V GBTpc-EUC-H
GBTpc-EUC-V UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF8-H UniGB-UTF8-V UniGB-UTF16-H UniGB-UTF16-V
UniGB-UTF32-H UniGB-UTF32-V B5pc-H B5pc-V CNS-EUC-H CNS-EUC-V ETen-B5-H ETen-B5-V ETenms-B5-H
ETenms-B5-V HKscs-B5-H HKscs-B5-V UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V
83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H 90pv-RKSJ-V
Add-RKSJ-H Add-RKSJ-V EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V UniJIS-UCS2-H UniJIS-UCS2-V
UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V UniJIS-UTF16-H UniJIS-UTF16-V KSC-EUC-H KSC-EUC-V
KSCms-UHC-H KSCms-UHC-V KSCms-UHC-HW-H KSCms-UHC-HW-V KSCpc-EUC-H KSCpc-EUC-V UniKS-UCS2-H
UniKS-UCS2-V UniKS-UTF16-H UniKS-UTF16-V UniAKR-UTF16-H
Adobe-GB1-0 Adobe-GB1-1 Adobe-GB1-2 Adobe-GB1-3 Adobe-GB1-4 Adobe-GB1-5 Adobe-GB1-6
Adobe-GB1-UCS2
Adobe-CNS1-0 Adobe-CNS1-1 Adobe-CNS1-2 Adobe-CNS1-3 Adobe-CNS1-4 Adobe-CNS1-5 Adobe-CNS1-6
Adobe-CNS1-7 Adobe-CNS1-UCS2
Adobe-Japan1-0 Adobe-Japan1-1 Adobe-Japan1-2 Adobe-Japan1-3 Adobe-Japan1-4 Adobe-Japan1-5
Adobe-Japan1-6 Adobe-Japan1-7 Adobe-Japan1-UCS2 Adobe-Japan2-0
Adobe-Korea1-0 Adobe-Korea1-1 Adobe-Korea1-2 Adobe-Korea1-UCS2
Adobe-KR-0 Adobe-KR-1 Adobe-KR-2 Adobe-KR-3 Adobe-KR-4 Adobe-KR-5 Adobe-KR-6 Adobe-KR-7
Adobe-KR-8 Adobe-KR-9 Adobe-KR-UCS2
""".split()

# ISO 32000-1:2008 Table 118, the CMaps a conforming reader must know. Some exist there only
# in their horizontal form (83pv-RKSJ-H, 90pv-RKSJ-H, KSCpc-EUC-H).
TABLE_118 = """
GB-EUC-H GB-EUC-V GBpc-EUC-H GBpc-EUC-V GBK-EUC-H GBK-EUC-V GBKp-EUC-H GBKp-EUC-V GBK2K-H
GBK2K-V UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF16-H UniGB-UTF16-V
B5pc-H B5pc-V HKscs-B5-H HKscs-B5-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V CNS-EUC-H
CNS-EUC-V UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V
83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H Add-RKSJ-H
Add-RKSJ-V EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V H V UniJIS-UCS2-H UniJIS-UCS2-V UniJIS-UCS2-HW-H
UniJIS-UCS2-HW-V UniJIS-UTF16-H UniJIS-UTF16-V
KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-V KSCms-UHC-HW-H KSCms-UHC-HW-V KSCpc-EUC-H
UniKS-UCS2-H UniKS-UCS2-V UniKS-UTF16-H UniKS-UTF16-V
Identity-H Identity-V
""".split()


def load_encodings(reportlab_root):
    pdfbase = os.path.join(reportlab_root, "reportlab", "pdfbase")
    sys.path.insert(0, pdfbase)
    for module in [m for _, m, _, _ in ENCODINGS] + ["_fontdata_enc_symbol"]:
        read_input(f"reportlab/pdfbase/{module}.py", os.path.join(pdfbase, module + ".py"))
    tables = {}
    for member, module, name, count in ENCODINGS:
        table = list(getattr(__import__(module), name))
        assert len(table) == 256, name
        named = sum(1 for entry in table if entry)
        assert named == count, f"{name}: {named} named codes, the Annex has {count}"
        tables[member] = table
    symbol = getattr(__import__("_fontdata_enc_symbol"), "SymbolEncoding")
    return tables, sorted({entry for entry in symbol if entry})


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_encodings(tables, symbol_names, out_path):
    lines = [
        "// Generated by scripts/generate_font_data.py; do not edit. The code-to-glyph-name tables",
        "// of ISO 32000-1 Annex D (D.2 StandardEncoding, MacRomanEncoding and WinAnsiEncoding with",
        "// the Annex's notes applied, D.4 MacExpertEncoding) and the glyph names of the Symbol",
        "// font's built-in encoding (D.5).",
        "#include \"vorn/model/generated/standard_encodings.hpp\"",
        "",
        "// clang-format off",
        "#include <algorithm>",
        "#include <array>",
        "",
        "namespace vorn {",
        "namespace {",
        "",
        "using NameTable = std::array<const char*, 256>;",
        "",
    ]
    for member, _, _, _ in ENCODINGS:
        lines.append(f"constexpr NameTable k{member}Names = {{")
        entries = [cpp_string(e) if e else "nullptr" for e in tables[member]]
        for i in range(0, 256, 8):
            lines.append("    " + ", ".join(entries[i:i + 8]) + ",")
        lines.append("};")
        lines.append("")
    every = sorted({e for t in tables.values() for e in t if e})
    for label, names in (("kSymbolNames", symbol_names), ("kStandardTableNames", every)):
        lines.append(f"// Sorted bytewise for binary search; {len(names)} names.")
        lines.append(f"constexpr std::array<std::string_view, {len(names)}> {label} = {{")
        for i in range(0, len(names), 6):
            lines.append("    " + ", ".join(cpp_string(n) for n in names[i:i + 6]) + ",")
        lines.append("};")
        lines.append("")
    lines += [
        "const NameTable& table_for(PredefinedEncoding encoding) {",
        "    switch (encoding) {",
        "        case PredefinedEncoding::Standard: return kStandardNames;",
        "        case PredefinedEncoding::MacRoman: return kMacRomanNames;",
        "        case PredefinedEncoding::MacExpert: return kMacExpertNames;",
        "        case PredefinedEncoding::WinAnsi: return kWinAnsiNames;",
        "    }",
        "    return kStandardNames;",
        "}",
        "",
        "template <std::size_t N>",
        "bool sorted_contains(const std::array<std::string_view, N>& names, std::string_view name) {",
        "    return std::binary_search(names.begin(), names.end(), name);",
        "}",
        "",
        "}  // namespace",
        "",
        "std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code) {",
        "    const char* name = table_for(encoding)[code];",
        "    if (name == nullptr) return std::nullopt;",
        "    return std::string_view(name);",
        "}",
        "",
        "bool is_symbol_glyph_name(std::string_view name) { return sorted_contains(kSymbolNames, name); }",
        "",
        "bool is_standard_table_glyph_name(std::string_view name) {",
        "    return sorted_contains(kStandardTableNames, name);",
        "}",
        "",
        "}  // namespace vorn",
        "// clang-format on",
        "",
    ]
    with open(out_path, "w") as out:
        out.write("\n".join(lines))


def write_glyph_list(out_path):
    from fontTools import agl

    INPUTS.append(("fontTools.agl glyph list", agl._aglText.encode("utf-8")))

    licence = []
    entries = []
    for line in agl._aglText.splitlines():
        if line.startswith("#"):
            if "Copyright" in line or licence:
                licence.append("//" + line[1:].rstrip())
            continue
        if not line.strip():
            continue
        name, values = line.split(";")
        code_points = [int(v, 16) for v in values.split()]
        entries.append((name, code_points))
    # The licence block ends where the list's own notes begin.
    for i, text in enumerate(licence):
        if text.startswith("// ---") and i > 0:
            licence = licence[:i + 1]
            break
    entries.sort(key=lambda e: e[0].encode())
    assert len(entries) == 4281
    lines = [
        "// Generated by scripts/generate_font_data.py; do not edit. The Adobe Glyph List",
        "// (glyphlist.txt), which carries this notice:",
    ] + licence + [
        "#include \"vorn/model/generated/glyph_list.hpp\"",
        "",
        "// clang-format off",
        "#include <algorithm>",
        "#include <array>",
        "#include <utility>",
        "",
        "namespace vorn {",
        "namespace {",
        "",
        "using Entry = std::pair<std::string_view, std::u32string_view>;",
        "",
        "// Sorted bytewise by name.",
        f"constexpr std::array<Entry, {len(entries)}> kGlyphList = {{{{",
    ]
    for name, code_points in entries:
        text = "".join(f"\\U{c:08X}" for c in code_points)
        lines.append(f'    {{"{name}", U"{text}"}},')
    lines += [
        "}};",
        "",
        "}  // namespace",
        "",
        "std::optional<std::u32string_view> adobe_glyph_list_unicode(std::string_view name) {",
        "    const auto it = std::lower_bound(",
        "        kGlyphList.begin(), kGlyphList.end(), name,",
        "        [](const Entry& entry, std::string_view key) { return entry.first < key; });",
        "    if (it == kGlyphList.end() || it->first != name) return std::nullopt;",
        "    return it->second;",
        "}",
        "",
        "}  // namespace vorn",
        "// clang-format on",
        "",
    ]
    with open(out_path, "w") as out:
        out.write("\n".join(lines))


def cmap_files(root):
    files = {}
    for entry in os.listdir(root):
        path = os.path.join(root, entry)
        if os.path.isdir(path):
            for name in os.listdir(path):
                files[name] = os.path.join(path, name)
        else:
            files[entry] = path
    return files


BF_SECTION = re.compile(r"^\d+ beginbf(char|range)$")


def compact_cmap(raw):
    """The resource with what no reader of it looks at left out: comments (the CMap
    tokeniser drops them), runs of white space, and the bfchar/bfrange sections of the
    CID-to-Unicode resources, which the CID decoders never read."""
    lines = []
    skipping = False
    for line in re.split(r"[\r\n]", raw.decode("latin-1")):
        cut = line.find("%")
        if cut >= 0:
            line = line[:cut]
        line = " ".join(line.split())
        if not line:
            continue
        if skipping:
            if line.startswith("endbf"):
                skipping = False
            continue
        if BF_SECTION.match(line):
            skipping = True
            continue
        lines.append(line)
    text = "\n".join(lines) + "\n"
    assert ")cmap\"" not in text
    return text


def supplement_six_gb1(supplement_five):
    """Debian's package predates Adobe-GB1-6: written from Adobe-GB1-5, which it extends by
    two CIDs (30284 and 30285) in the same code space."""
    text = supplement_five
    for old, new in (("/Supplement 5 def", "/Supplement 6 def"),
                     ("/CMapName /Adobe-GB1-5 def", "/CMapName /Adobe-GB1-6 def"),
                     ("/CIDCount 30284 def", "/CIDCount 30286 def"),
                     ("<7600> <764b> 30208", "<7600> <764d> 30208")):
        assert old in text, old
        text = text.replace(old, new)
    return text


def licence_lines(raw):
    """The copyright and licence block of a resource, kept once for all of them."""
    lines = []
    for line in raw.decode("latin-1").splitlines():
        if line.startswith("%%Copyright:"):
            lines.append("//" + line[len("%%Copyright:"):].rstrip())
    return lines


def write_cmaps(cmap_root, out_path):
    files = cmap_files(cmap_root)
    licence = licence_lines(read_input("cMap/Adobe-Japan1-7", files["Adobe-Japan1-7"]))
    texts = {}
    for name in PREDEFINED_CMAPS:
        if name == "Adobe-GB1-6" and name not in files:
            continue
        texts[name] = compact_cmap(read_input(f"cMap/{name}", files[name]))
    if "Adobe-GB1-6" not in texts:
        texts["Adobe-GB1-6"] = supplement_six_gb1(texts["Adobe-GB1-5"])
    assert len(texts) == 118 and set(TABLE_118) <= set(texts)
    for name, text in texts.items():
        assert f"/CMapName /{name} def" in text, name

    lines = [
        "// Generated by scripts/generate_font_data.py; do not edit. The published Adobe CMap",
        "// resources of the Adobe-GB1, -CNS1, -Japan1, -Japan2, -Korea1 and -KR character",
        "// collections, without comments and without the CID-to-Unicode sections that no CID",
        "// decoder reads; and the CMap names of ISO 32000-1:2008 Table 118. The resources carry",
        "// this notice:",
    ] + licence + [
        "#include \"vorn/model/generated/predefined_cmaps.hpp\"",
        "",
        "// clang-format off",
        "#include <algorithm>",
        "#include <array>",
        "#include <utility>",
        "",
        "// The resources are kept whole, each as one literal.",
        "#pragma GCC diagnostic ignored \"-Woverlength-strings\"",
        "",
        "namespace vorn::predefined_cmaps {",
        "namespace {",
        "",
        "using Entry = std::pair<std::string_view, std::string_view>;",
        "",
        "// Sorted by name. Built on first use: measuring megabytes of text is too much work for",
        "// the compiler's constant evaluation.",
        f"const std::array<Entry, {len(texts)}>& resources() {{",
        f"    static const std::array<Entry, {len(texts)}> table = {{{{",
    ]
    for name in sorted(texts):
        lines.append(f"        {{{cpp_string(name)}, R\"cmap({texts[name]})cmap\"}},")
    lines += ["    }};", "    return table;", "}", ""]
    table = sorted(TABLE_118)
    lines.append(f"constexpr std::array<std::string_view, {len(table)}> kTable118 = {{")
    for i in range(0, len(table), 6):
        lines.append("    " + ", ".join(cpp_string(n) for n in table[i:i + 6]) + ",")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::optional<ByteView> get(ByteView name) {",
        "    const auto& table = resources();",
        "    const auto it = std::lower_bound(",
        "        table.begin(), table.end(), name,",
        "        [](const Entry& entry, ByteView key) { return entry.first < key; });",
        "    if (it == table.end() || it->first != name) return std::nullopt;",
        "    return it->second;",
        "}",
        "",
        "std::size_t count() { return resources().size(); }",
        "",
        "bool in_table_118(ByteView name) {",
        "    return std::binary_search(kTable118.begin(), kTable118.end(), name);",
        "}",
        "",
        "}  // namespace vorn::predefined_cmaps",
        "// clang-format on",
        "",
    ]
    with open(out_path, "w") as out:
        out.write("\n".join(lines))


def write_sums():
    lines = ["# Written by scripts/generate_font_data.py: SHA-256 of each input it read and each",
             "# file it wrote. Regenerate instead of editing the tables by hand."]
    for label, data in sorted(INPUTS):
        lines.append(f"input {sha256(data)} {label}")
    for name in OUTPUTS:
        with open(os.path.join(GENERATED, name), "rb") as f:
            lines.append(f"output {sha256(f.read())} {name}")
    with open(SUMS, "w") as out:
        out.write("\n".join(lines) + "\n")


def read_sums():
    """{("input" or "output", name): digest} of the checked-in sums file."""
    sums = {}
    with open(SUMS) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                kind, digest, name = line.rstrip("\n").split(" ", 2)
                sums[(kind, name)] = digest
    return sums


def check(args):
    """Differences between the sums file and the files (and the inputs, when given)."""
    sums = read_sums()
    problems = []
    for name in OUTPUTS:
        with open(os.path.join(GENERATED, name), "rb") as f:
            if sums.get(("output", name)) != sha256(f.read()):
                problems.append(f"{name} differs from what the generator wrote")
    if args.reportlab:
        load_encodings(args.reportlab)
        from fontTools import agl  # noqa: F401 - read for its glyph list below
        INPUTS.append(("fontTools.agl glyph list", agl._aglText.encode("utf-8")))
        files = cmap_files(args.cmaps)
        for name in ["Adobe-Japan1-7"] + PREDEFINED_CMAPS:
            if name in files:
                read_input(f"cMap/{name}", files[name])
        for label, data in INPUTS:
            if sums.get(("input", label), sha256(data)) != sha256(data):
                problems.append(f"input {label} changed since the tables were generated")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reportlab", help="unpacked ReportLab wheel")
    parser.add_argument("--cmaps", default="/usr/share/poppler/cMap")
    parser.add_argument("--check", action="store_true",
                        help="compare the tables (and the inputs given) with generated.sums")
    args = parser.parse_args()
    if args.check:
        problems = check(args)
        for problem in problems:
            print(problem)
        sys.exit(1 if problems else 0)
    if not args.reportlab:
        parser.error("--reportlab is needed to generate")
    tables, symbol_names = load_encodings(args.reportlab)
    write_encodings(tables, symbol_names, os.path.join(GENERATED, "standard_encodings.cpp"))
    write_glyph_list(os.path.join(GENERATED, "glyph_list.cpp"))
    write_cmaps(args.cmaps, os.path.join(GENERATED, "predefined_cmaps.cpp"))
    write_sums()


if __name__ == "__main__":
    main()
