"""The fixture builder's own output: offsets, structure and decoding, checked against qpdf.

The xref reader below is deliberately separate from the builder, so a wrong offset or a wrong
field width cannot cancel out.
"""

from __future__ import annotations

import random
import re
import subprocess
import zlib
from pathlib import Path

import pytest

from pdf_builder import (
    MIB,
    PdfBuilder,
    encode,
    flate_bomb,
    lzw_bomb,
    lzw_encode,
    lzw_encode_run,
    pdf_string,
    runlength_bomb,
)

from samples import usable_tool  # noqa: E402

QPDF = usable_tool("qpdf")
needs_qpdf = pytest.mark.skipif(QPDF is None, reason="qpdf binary not installed")

XMP = b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"/>'


# ---------------------------------------------------------------------------------------------
# An independent reader of cross-reference data


def _dict_int(text: bytes, key: bytes) -> int | None:
    match = re.search(rb"/" + key + rb"\s+(\d+)", text)
    return int(match.group(1)) if match else None


def _read_table(data: bytes, pos: int) -> tuple[dict[int, tuple[int, int, int]], bytes]:
    rows = {}
    pos += len(b"xref")
    header = re.compile(rb"\s*(\d+) (\d+)[ \t]*\r?\n")
    while (match := header.match(data, pos)) is not None:
        start, count = int(match.group(1)), int(match.group(2))
        pos = match.end()
        for number in range(start, start + count):
            line = data[pos : pos + 20]
            assert len(line) == 20 and line[18:20] in (b" \n", b"\r\n", b" \r"), line
            kind = 1 if line[17:18] == b"n" else 0
            rows[number] = (kind, int(line[0:10]), int(line[11:16]))
            pos += 20
    trailer = re.compile(rb"\s*trailer\s*(<<.*?>>)\s*startxref", re.S).match(data, pos)
    assert trailer is not None, data[pos : pos + 60]
    return rows, trailer.group(1)


def _read_stream(data: bytes, pos: int) -> tuple[dict[int, tuple[int, int, int]], bytes]:
    match = re.compile(rb"\d+ \d+ obj\s*(<<.*?>>)\s*stream\r?\n", re.S).match(data, pos)
    assert match is not None, data[pos : pos + 60]
    dictionary = match.group(1)
    assert b"/Type /XRef" in dictionary
    widths = [int(w) for w in re.search(rb"/W\s*\[([\d\s]+)\]", dictionary).group(1).split()]
    index_match = re.search(rb"/Index\s*\[([\d\s]+)\]", dictionary)
    length = _dict_int(dictionary, b"Length")
    payload = data[match.end() : match.end() + length]
    numbers = []
    if index_match:
        pairs = [int(v) for v in index_match.group(1).split()]
        for start, count in zip(pairs[::2], pairs[1::2]):
            numbers.extend(range(start, start + count))
    else:
        numbers = list(range(_dict_int(dictionary, b"Size")))
    row_size = sum(widths)
    assert len(payload) == row_size * len(numbers)
    rows = {}
    for i, number in enumerate(numbers):
        row = payload[i * row_size : (i + 1) * row_size]
        fields, at = [], 0
        for width in widths:
            fields.append(int.from_bytes(row[at : at + width], "big"))
            at += width
        rows[number] = (fields[0], fields[1], fields[2])
    return rows, dictionary


def read_xref(data: bytes) -> tuple[int, dict[int, tuple[int, int, int]]]:
    """Follow startxref and /Prev; return the header position and the newest row per object."""
    base = data.index(b"%PDF-")
    rows: dict[int, tuple[int, int, int]] = {}
    offset: int | None = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    visited = set()
    while offset is not None:
        assert offset not in visited, "xref chain loops"
        visited.add(offset)
        pos = base + offset
        reader = _read_table if data.startswith(b"xref", pos) else _read_stream
        section, trailer = reader(data, pos)
        for number, row in section.items():
            rows.setdefault(number, row)
        offset = _dict_int(trailer, b"Prev")
    return base, rows


# ---------------------------------------------------------------------------------------------
# Variants, each a small document the builder should write correctly


def _table(make_pdf):
    return make_pdf(pages=2, metadata=XMP, info={"Title": pdf_string("Gr\u00fc\u00dfe (draft)")})


def _gaps_and_generations(make_pdf):
    return make_pdf(objects={
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [] /Count 0 >>",
        7: ("<< >>", bytes(range(256)), ["ASCIIHexDecode", "FlateDecode"]),
    })


def _xref_stream(make_pdf):
    return make_pdf(pages=3, xref="stream", content_filter="FlateDecode",
                    trailer={"ids": (b"\x01" * 16, b"\x02" * 16)})


def _object_stream(make_pdf):
    builder = make_pdf.builder(pages=3)
    builder.pack_object_stream([2, 3, 5, 7])
    return builder.build()


def _update_over_table(make_pdf):
    builder = make_pdf.builder(pages=2)
    builder.start_update()
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
    builder.free(6)
    builder.set(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>")
    builder.add("<< /Note (new in update) >>")
    return builder.build()


def _updates_over_xref_streams(make_pdf):
    builder = make_pdf.builder(pages=2)
    builder.pack_object_stream([3, 5])
    builder.start_update()
    builder.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
    builder.pack_object_stream([3])
    builder.start_update(xref="stream")
    builder.add_stream("<< /Type /EmbeddedFile >>", b"payload" * 50, filter="FlateDecode")
    return builder.build()


def _junk_before_header(make_pdf):
    return make_pdf(pages=1, prefix=b"Received: by mail gateway\r\n\r\n", suffix=b"\r\n\x00\x00")


def _streams_and_bombs(make_pdf):
    builder = make_pdf.builder(pages=1, version="1.7", binary_comment=b"%\x80\x81\x82\x83")
    builder.add_stream("<< >>", flate_bomb(MIB, rounds=2))
    builder.add_stream("<< >>", runlength_bomb(MIB, layers=3))
    builder.add_stream("<< >>", lzw_bomb(MIB))
    builder.add_stream("<< >>", b"\x00\xff binary \r\n", filter="RunLengthDecode")
    builder.add_stream("<< /DL 5 >>", b"hello", filter="LZWDecode")
    return builder.build()


VARIANTS = {
    "table": _table,
    "gaps and generations": _gaps_and_generations,
    "xref stream": _xref_stream,
    "object stream": _object_stream,
    "update over table": _update_over_table,
    "updates over xref streams": _updates_over_xref_streams,
    "junk before header": _junk_before_header,
    "streams and bombs": _streams_and_bombs,
}


def qpdf(*args: str | Path) -> subprocess.CompletedProcess:
    return subprocess.run([QPDF, *map(str, args)], capture_output=True, timeout=120)


@pytest.mark.parametrize("variant", VARIANTS.values(), ids=VARIANTS.keys())
def test_xref_entries_point_at_their_objects(variant, make_pdf):
    data = variant(make_pdf)
    base, rows = read_xref(data)
    in_use = {n: row for n, row in rows.items() if row[0] == 1}
    assert in_use, "no object in the xref"
    for number, (_, offset, gen) in in_use.items():
        assert re.match(rb"%d %d obj\s" % (number, gen), data[base + offset :]), number
    for number, (_, container, _) in ((n, r) for n, r in rows.items() if r[0] == 2):
        assert rows[container][0] == 1, f"object {number} sits in a missing object stream"
        start = base + rows[container][1]
        assert b"/Type /ObjStm" in data[start : data.index(b"stream", start)]
    free_chain = [n for n, r in rows.items() if r[0] == 0]
    assert 0 in free_chain and rows[0][2] == 65535


@needs_qpdf
@pytest.mark.parametrize("variant", VARIANTS.values(), ids=VARIANTS.keys())
def test_qpdf_finds_no_damage(variant, make_pdf):
    result = qpdf("--check", make_pdf.write(variant(make_pdf)))
    output = (result.stdout + result.stderr).decode(errors="replace")
    assert result.returncode == 0, output
    assert "No syntax or stream encoding errors" in output


@needs_qpdf
@pytest.mark.parametrize(
    ("variant", "number", "expected"),
    [
        (_object_stream, 5, b"/Type /Page"),
        (_update_over_table, 3, b"/MediaBox [ 0 0 200 200 ]"),
        (_update_over_table, 5, b"/MediaBox [ 0 0 300 300 ]"),
        (_update_over_table, 6, b"null"),  # freed
        (_update_over_table, 7, b"/Note (new in update)"),
        (_updates_over_xref_streams, 3, b"/MediaBox [ 0 0 200 200 ]"),
        (_updates_over_xref_streams, 5, b"/MediaBox [ 0 0 612 792 ]"),
    ],
)
def test_qpdf_reads_newest_revision(variant, number, expected, make_pdf):
    result = qpdf("--show-object=%d" % number, make_pdf.write(variant(make_pdf)))
    assert result.returncode == 0, result.stderr
    assert expected in result.stdout


# ---------------------------------------------------------------------------------------------
# Encoders and bombs, decoded by qpdf


_rng = random.Random(7)
# Few distinct bytes first, so LZW strings grow long and the table resets several times.
MIXED = bytes(_rng.choice(b"abcdefgh") for _ in range(60000)) + _rng.randbytes(20000)


@needs_qpdf
@pytest.mark.parametrize(
    ("data", "expected"),
    [
        pytest.param((MIXED, "FlateDecode"), MIXED, id="flate"),
        pytest.param((MIXED, "RunLengthDecode"), MIXED, id="runlength"),
        pytest.param((MIXED, "LZWDecode"), MIXED, id="lzw"),
        pytest.param((MIXED, ["ASCIIHexDecode", "LZWDecode", "RunLengthDecode"]), MIXED,
                     id="filter chain"),
        pytest.param((b"", "LZWDecode"), b"", id="lzw empty"),
        pytest.param((flate_bomb(3 * MIB + 5, rounds=3), None), bytes(3 * MIB + 5),
                     id="flate bomb"),
        pytest.param((runlength_bomb(MIB + 129, layers=3), None), b"\x81" * (MIB + 129),
                     id="runlength bomb"),
        # Long enough to clear the full code table twice.
        pytest.param((lzw_bomb(16 * MIB, value=0x41), None), b"A" * (16 * MIB), id="lzw bomb"),
    ],
)
def test_qpdf_decodes_stream_data(data, expected, make_pdf):
    payload, stream_filter = data
    builder = PdfBuilder()
    builder.add("<< /Type /Catalog >>")
    number = builder.add_stream("<< >>", payload, filter=stream_filter)
    path = make_pdf.write(builder)
    result = qpdf("--decode-level=all", f"--show-object={number}", "--filtered-stream-data", path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == expected


def test_lzw_run_shortcut_matches_general_encoder():
    # Crosses the 9/10 and 10/11 bit boundaries; a table reset is left to the qpdf test.
    for count in (0, 1, 2, 3, 510, 511, 512, 600_000):
        assert lzw_encode_run(0x37, count) == lzw_encode(b"\x37" * count), count


@pytest.mark.parametrize(
    ("bomb", "on_disk"),
    [(flate_bomb, 1024), (runlength_bomb, 64), (lzw_bomb, 100_000)],
    ids=["flate", "runlength", "lzw"],
)
def test_default_bombs_are_small_and_large(bomb, on_disk):
    stream = bomb()
    assert stream.decoded_size >= 100 * MIB
    assert len(stream.data) <= on_disk
    if bomb is flate_bomb:
        data = stream.data
        for _ in stream.filters:
            data = zlib.decompress(data)
        assert data == bytes(stream.decoded_size)


# ---------------------------------------------------------------------------------------------
# Hooks that damage files on purpose must actually do so


def _builder(make_pdf, **options) -> PdfBuilder:
    return make_pdf.builder(pages=1, **options)


def _with(builder: PdfBuilder, action) -> bytes:
    action(builder)
    return builder.build()


DAMAGED = {
    "replaced xref section": lambda m: _with(
        _builder(m), lambda b: b.replace_xref_section(b"xref\n0 1\ngarbage\ntrailer\n<< >>\n")),
    "startxref overridden": lambda m: _with(_builder(m), lambda b: b.override_startxref(17)),
    "tail replaced": lambda m: _with(_builder(m), lambda b: b.replace_tail(b"%%EOF\n")),
    "prefix counted in offsets": lambda m: _with(
        _builder(m, prefix=b"junk\n"), lambda b: setattr(b, "offsets_include_prefix", True)),
    "wrong stream length": lambda m: _with(
        _builder(m), lambda b: b.add_stream("<< >>", b"twelve bytes", length=5)),
    "raw object without endobj": lambda m: _with(
        _builder(m), lambda b: b.set_raw(b.reserve(), b"% no object here\n")),
    "wrong size in trailer": lambda m: _with(_builder(m), lambda b: b.set_trailer(size=2)),
    "prev pointing nowhere": lambda m: _with(
        _builder(m), lambda b: (b.start_update(), b.set_trailer(prev=3))),
}


@needs_qpdf
@pytest.mark.parametrize("variant", DAMAGED.values(), ids=DAMAGED.keys())
def test_qpdf_notices_deliberate_damage(variant, make_pdf):
    result = qpdf("--check", make_pdf.write(variant(make_pdf)))
    assert result.returncode != 0, result.stdout


def test_misuse_is_refused():
    builder = PdfBuilder(xref="table")
    builder.minimal_document()
    with pytest.raises(ValueError):
        builder.minimal_document()
    builder.pack_object_stream([2])
    with pytest.raises(ValueError, match="cross-reference stream"):
        builder.build()
    with pytest.raises(ValueError, match="not a plain"):
        builder.pack_object_stream([4])  # a stream
    with pytest.raises(ValueError, match="no encoder"):
        encode(b"x", "DCTDecode")
