"""A minimal TrueType program writer for test fixtures and benchmarks.

`truetype(...)` writes an sfnt with the tables a reader needs to accept it (head, hhea, maxp,
hmtx, loca, glyf, cmap, name, post): glyph 0 is .notdef, glyph g > 0 a small triangle, each
with the advance width given. The cmap holds the subtables asked for, each as a list of
(platform, encoding, {code: glyph}) in that order; formats are chosen by the codes (format 0
for one-byte codes on platform 1, format 4 otherwise). Nothing here validates its input:
tests build hostile programs on purpose by editing the bytes afterwards.
"""

from __future__ import annotations

import struct
from typing import Iterable, Mapping, Sequence

CmapSpec = Sequence[tuple[int, int, Mapping[int, int]]]


def _checksum(data: bytes) -> int:
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def _format0(mapping: Mapping[int, int]) -> bytes:
    glyphs = bytes(mapping.get(code, 0) for code in range(256))
    return struct.pack(">HHH", 0, 262, 0) + glyphs


def _format4(mapping: Mapping[int, int]) -> bytes:
    # One segment per code keeps the writer obvious; 0xFFFF ends the table.
    codes = sorted(mapping)
    ends = codes + [0xFFFF]
    starts = codes + [0xFFFF]
    deltas = [(mapping[c] - c) & 0xFFFF for c in codes] + [1]
    segments = len(ends)
    body = struct.pack(f">{segments}H", *ends) + b"\0\0" + struct.pack(f">{segments}H", *starts)
    body += struct.pack(f">{segments}H", *deltas) + struct.pack(f">{segments}H", *([0] * segments))
    search = 2 ** (segments.bit_length() - 1)
    header = struct.pack(">HHHHHHH", 4, 14 + len(body), 0, segments * 2, search * 2,
                         search.bit_length() - 1, segments * 2 - search * 2)
    return header + body


def cmap_table(subtables: CmapSpec) -> bytes:
    datas = []
    for platform, _encoding, mapping in subtables:
        one_byte = platform == 1 and all(code < 256 and glyph < 256
                                         for code, glyph in mapping.items())
        datas.append(_format0(mapping) if one_byte else _format4(mapping))
    offset = 4 + 8 * len(subtables)
    records = b""
    for (platform, encoding, _), data in zip(subtables, datas):
        records += struct.pack(">HHI", platform, encoding, offset)
        offset += len(data)
    return struct.pack(">HH", 0, len(subtables)) + records + b"".join(datas)


def _triangle() -> bytes:
    flags = bytes([1, 1, 1])
    xs = struct.pack(">hhh", 0, 100, -100)
    ys = struct.pack(">hhh", 0, 0, 100)
    return struct.pack(">hhhhhH", 1, 0, 0, 100, 100, 2) + struct.pack(">H", 0) + flags + xs + ys


def sfnt(tables: Mapping[str, bytes], version: int = 0x00010000) -> bytes:
    tags = sorted(tables)
    count = len(tags)
    search = 2 ** (count.bit_length() - 1)
    out = struct.pack(">IHHHH", version, count, search * 16, search.bit_length() - 1,
                      count * 16 - search * 16)
    offset = 12 + 16 * count
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag.encode("latin-1"), _checksum(data), offset,
                                 len(data))
        padded = data + b"\0" * (-len(data) % 4)
        body += padded
        offset += len(padded)
    return out + directory + body


def truetype(advances: Sequence[int], cmaps: CmapSpec, units_per_em: int = 1000,
             number_of_h_metrics: int | None = None,
             extra_tables: Mapping[str, bytes] | None = None) -> bytes:
    glyphs = [b""] + [_triangle() for _ in advances[1:]]
    glyf, loca = b"", [0]
    for glyph in glyphs:
        glyf += glyph + b"\0" * (-len(glyph) % 2)
        loca.append(len(glyf))
    metrics = len(advances) if number_of_h_metrics is None else number_of_h_metrics
    hmtx = b"".join(struct.pack(">Hh", advances[g], 0) for g in range(metrics))
    hmtx += b"".join(struct.pack(">h", 0) for _ in range(len(advances) - metrics))
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0,
                       units_per_em, 0, 0, -100, -100, 100, 100, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, max(advances), 0, 0, 100,
                       1, 1, 0, 0, 0, 0, 0, 0, metrics)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(advances), 3, 1, 0, 0, 2, 0, 0, 0, 0,
                       0, 0, 0, 0)
    name = struct.pack(">HHH", 0, 0, 6)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, 0, 0, 0, 0, 0, 0, 0)
    tables = {"head": head, "hhea": hhea, "maxp": maxp, "hmtx": hmtx,
              "loca": struct.pack(f">{len(loca)}H", *(o // 2 for o in loca)), "glyf": glyf,
              "cmap": cmap_table(cmaps), "name": name, "post": post}
    tables.update(extra_tables or {})
    return sfnt(tables)


def identity(codes: Iterable[int], first_glyph: int = 1) -> dict[int, int]:
    """Consecutive glyphs for the given codes, in order."""
    return {code: first_glyph + i for i, code in enumerate(codes)}


def opentype_cff(cff: bytes, glyph_count: int, advance: int = 0) -> bytes:
    """An OpenType font with CFF outlines: `cff` as its CFF table, every glyph's hmtx advance
    set to `advance` (a value the CFF charstrings need not agree with), an empty cmap."""
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000,
                       0, 0, -100, -100, 100, 100, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, advance, 0, 0, 100,
                       1, 1, 0, 0, 0, 0, 0, 0, glyph_count)
    maxp = struct.pack(">IH", 0x00005000, glyph_count)
    hmtx = b"".join(struct.pack(">Hh", advance, 0) for _ in range(glyph_count))
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, 0, 0, 0, 0, 0, 0, 0)
    tables = {"head": head, "hhea": hhea, "maxp": maxp, "hmtx": hmtx, "cmap": cmap_table([]),
              "name": struct.pack(">HHH", 0, 0, 6), "post": post, "CFF ": cff}
    return sfnt(tables, version=0x4F54544F)
