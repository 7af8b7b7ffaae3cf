"""A generated text-heavy document, shared by the benchmarks that measure per-page cost.

Each page has 30 lines of text, 9 words a line, in two non-embedded standard fonts (`Tj` and
`TJ` alternating line by line), the one shared 64x64 RGB image and the one shared form XObject
drawn once each, and a few rules and fills; content is Flate-compressed. The words are drawn
from a fixed vocabulary by a seeded generator, so the same page count always gives the same
bytes, and the pages differ from each other as real text does (identical pages would compress
to almost nothing and hide the per-page cost of inflating them). Pages hang from a two-level
page tree, 100 pages a node.

Every page invokes the form once, so above 10,000 pages the default `max_form_invocations`
is too small: `limits_for(pages)` gives the limits the document needs and nothing more.

    python3 bench/text_heavy.py PAGES OUT.pdf     # write one to look at
"""

from __future__ import annotations

import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdf_builder import PdfBuilder  # noqa: E402

LINES_PER_PAGE = 30
WORDS_PER_LINE = 9
PAGES_PER_NODE = 100

# Default of SafetyLimits.max_form_invocations; the document draws the form once per page.
DEFAULT_FORM_INVOCATIONS = 10000

VOCABULARY = (
    "archive record register volume entry folio index ledger account parish census "
    "catalogue item number date name place page section chapter table figure note "
    "the of and to in for with on by from at as is was were be been are this that "
    "which these those other each every some many few more most less least first last "
    "north south east west river town county district street house farm church school "
    "January February March April May June July August September October November December "
    "merchant clerk labourer widow farmer miller weaver carpenter mason smith baker"
).split()


def _line(rng: random.Random) -> list[str]:
    return [rng.choice(VOCABULARY) for _ in range(WORDS_PER_LINE)]


def _literal(text: str) -> str:
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def page_content(number: int, rng: random.Random) -> bytes:
    """The content stream of page `number` (counted from 1)."""
    out = ["q 0.15 0.2 0.45 rg 72 752 468 3 re f Q",
           "0 0 0 RG 0.5 w 72 740 m 540 740 l S",
           "BT /F2 9 Tf 72 760 Td " + _literal(f"Register, page {number}") + " Tj ET",
           "BT 13 TL 72 720 Td"]
    for line in range(LINES_PER_PAGE):
        if line % 5 == 0:
            out.append(f"/F{1 + (line // 5) % 2} 10 Tf")
        words = _line(rng)
        if line % 2 == 0:
            out.append(_literal(" ".join(words)) + " Tj T*")
        else:
            # Kerned words as an array, as typesetters write justified lines.
            parts = " ".join(_literal(w) + (f" -{120 + 10 * (i % 7)}" if i + 1 < len(words)
                                             else "") for i, w in enumerate(words))
            out.append("[" + parts + "] TJ T*")
    out.append("ET")
    out += ["q 0.92 g 72 96 468 14 re f Q",
            "0.3 0.3 0.3 RG 1 w 72 90 m 540 90 l S",
            "q 64 0 0 64 476 20 cm /Im1 Do Q",
            "q 1 0 0 1 72 24 cm /Fm1 Do Q"]
    return "\n".join(out).encode("latin-1")


def generate(pages: int, seed: int = 29) -> bytes:
    """The document with `pages` pages."""
    rng = random.Random(seed)
    builder = PdfBuilder("1.7")
    catalog = builder.reserve()
    root = builder.reserve()
    helvetica = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                            "/Encoding /WinAnsiEncoding >>")
    times = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                        "/Encoding /WinAnsiEncoding >>")
    pixels = bytes(((x * 7) ^ (x >> 6)) % 256 for x in range(64 * 64 * 3))
    image = builder.add_stream("<< /Type /XObject /Subtype /Image /Width 64 /Height 64 "
                               "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>", pixels,
                               filter="FlateDecode")
    form = builder.add_stream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 40] "
        f"/Resources << /Font << /F1 {helvetica} 0 R >> >> >>",
        b"q 0.5 g 0 0 200 40 re f Q 0 0 0 RG 0 0 200 40 re S "
        b"BT /F1 8 Tf 6 26 Td (Generated register) Tj 0 -12 Td (for benchmarks) Tj ET",
        filter="FlateDecode")
    resources = builder.add(f"<< /Font << /F1 {helvetica} 0 R /F2 {times} 0 R >> "
                            f"/XObject << /Im1 {image} 0 R /Fm1 {form} 0 R >> >>")
    nodes = []
    for first in range(0, pages, PAGES_PER_NODE):
        node = builder.reserve()
        kids = []
        for n in range(first, min(first + PAGES_PER_NODE, pages)):
            content = builder.add_stream("<< >>", page_content(n + 1, rng), filter="FlateDecode")
            kids.append(builder.add(f"<< /Type /Page /Parent {node} 0 R /MediaBox [0 0 612 792] "
                                    f"/Resources {resources} 0 R /Contents {content} 0 R >>"))
        builder.set(node, f"<< /Type /Pages /Parent {root} 0 R "
                          f"/Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>")
        nodes.append(node)
    builder.set(root, f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in nodes)}] "
                      f"/Count {pages} >>")
    builder.set(catalog, f"<< /Type /Catalog /Pages {root} 0 R >>")
    return builder.build()


def limits_for(pages: int) -> dict[str, int]:
    """SafetyLimits fields (as keyword arguments) that differ from the defaults for this
    document: only the form invocations, one per page."""
    return {"max_form_invocations": pages} if pages > DEFAULT_FORM_INVOCATIONS else {}


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__.splitlines()[-1].strip())
    Path(sys.argv[2]).write_bytes(generate(int(sys.argv[1])))
