"""Small embedded font programs for the font tests, built byte by byte: Type 1 programs (text
header, eexec-encrypted CharStrings with hsbw widths; optionally PFB-wrapped) and CFF font
sets, name-keyed (Type1C) or CID-keyed (CIDFontType0C), whose charstrings carry only a
width and endchar. The fuzz seed script uses them too."""

from __future__ import annotations

import struct
from collections.abc import Sequence


def type1_encrypt(plain: bytes, r: int) -> bytes:
    out = bytearray()
    for p in plain:
        c = p ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def type1_number(v: int) -> bytes:
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        w = v - 108
        return bytes([247 + w // 256, w % 256])
    if -1131 <= v <= -108:
        w = -v - 108
        return bytes([251 + w // 256, w % 256])
    return b"\xff" + struct.pack(">i", v)


def type1_charstring(width: int) -> bytes:
    """An encrypted charstring: 0 width hsbw endchar, after four leading bytes."""
    plain = b"\0\0\0\0" + type1_number(0) + type1_number(width) + b"\x0d\x0e"
    return type1_encrypt(plain, 4330)


def type1_program(glyphs: Sequence[tuple[str, int]], *, encoding: str = "StandardEncoding",
                  pfb: bool = False, hex_eexec: bool = False) -> bytes:
    """A Type 1 program defining `glyphs` (name, width) in CharStrings. `encoding` is the
    text after /Encoding up to "def" ("StandardEncoding", or "dup 65 /A put" lines). The
    eexec section is binary unless `hex_eexec`; `pfb` wraps the whole in PFB segments."""
    clear = (b"%!PS-AdobeFont-1.0: Test 001\n12 dict begin\n/FontName /Test def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n")
    if encoding == "StandardEncoding":
        clear += b"/Encoding StandardEncoding def\n"
    else:
        clear += (b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                  + encoding.encode("latin-1") + b"\nreadonly def\n")
    clear += b"currentfile eexec\r"
    section = b"dup /Private 8 dict dup begin\n/lenIV 4 def\n"
    section += b"/CharStrings %d dict dup begin\n" % len(glyphs)
    for name, width in glyphs:
        data = type1_charstring(width)
        section += b"/%s %d RD %s ND\n" % (name.encode("latin-1"), len(data), data)
    section += b"end\nend\nmark currentfile closefile\n"
    encrypted = type1_encrypt(b"\0\0\0\0" + section, 55665)
    if hex_eexec:
        text = encrypted.hex().upper().encode()
        encrypted = b"\n".join(text[i:i + 64] for i in range(0, len(text), 64))
    trailer = b"\n" + b"0" * 512 + b"\ncleartomark\n"
    if not pfb:
        return clear + encrypted + trailer

    def segment(kind: int, data: bytes) -> bytes:
        return bytes([0x80, kind]) + struct.pack("<I", len(data)) + data

    return segment(1, clear) + segment(2, encrypted) + segment(1, trailer) + b"\x80\x03"


def _index(elements: Sequence[bytes]) -> bytes:
    if not elements:
        return b"\0\0"
    out = struct.pack(">HB", len(elements), 4)
    offset = 1
    out += struct.pack(">I", offset)
    for e in elements:
        offset += len(e)
        out += struct.pack(">I", offset)
    return out + b"".join(elements)


def _integer(v: int) -> bytes:
    return b"\x1d" + struct.pack(">i", v)


def _real(v: float) -> bytes:
    """A DICT real number in packed nibbles."""
    nibbles = []
    for c in repr(float(v)).upper().replace("E-", "c").replace("E+", "b").replace("E", "b"):
        nibbles.append({".": 0xA, "b": 0xB, "c": 0xC, "-": 0xE}.get(c, None)
                       if not c.isdigit() else int(c))
    nibbles.append(0xF)
    if len(nibbles) % 2:
        nibbles.append(0xF)
    return b"\x1e" + bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def _operand(v: int | float) -> bytes:
    return _integer(v) if isinstance(v, int) else _real(v)


def _operator(op: int) -> bytes:
    return bytes([12, op - 1200]) if op >= 1200 else bytes([op])


def _dict(entries: Sequence[tuple[int, Sequence[int]]]) -> bytes:
    return b"".join(b"".join(_operand(v) for v in operands) + _operator(op)
                    for op, operands in entries)


def _charstring_operand(v: int) -> bytes:
    if -107 <= v <= 107:
        return bytes([v + 139])
    return b"\x1c" + struct.pack(">h", v)


def cff_charstring(width: int | None, nominal: int) -> bytes:
    """endchar, with a width operand relative to nominalWidthX unless `width` is None."""
    return (b"" if width is None else _charstring_operand(width - nominal)) + b"\x0e"


def _font_set(top_entries, strings: Sequence[bytes], tail: list[tuple[str, bytes]]) -> bytes:
    """Header, Name, Top DICT, String and Global Subr INDEXes, then the `tail` parts in order;
    Top DICT operands written as ("@name", k) point at a tail part (k: operand index)."""
    def top(offsets):
        entries = []
        for op, operands in top_entries:
            entries.append((op, [offsets.get(v, 0) if isinstance(v, str) else v
                                 for v in operands]))
        return _dict(entries)

    head_size = 4 + len(_index([b"Test"])) + len(_index([top({})])) + len(_index(strings)) + 2
    offsets = {}
    position = head_size
    for name, data in tail:
        offsets["@" + name] = position
        offsets["#" + name] = len(data)
        position += len(data)
    body = b"".join(data for _, data in tail)
    return (b"\x01\x00\x04\x04" + _index([b"Test"]) + _index([top(offsets)]) + _index(strings)
            + b"\0\0" + body)


def type1c_program(glyphs: Sequence[tuple[str, int | None]], *, default_width: int = 0,
                   nominal_width: int = 0, font_matrix: Sequence[float] | None = None) -> bytes:
    """A name-keyed CFF font set; glyph 0 is .notdef, then `glyphs` (name, width or None for
    the default width). Names are custom strings; the encoding is StandardEncoding. The Top
    DICT has `font_matrix` when given."""
    names = [n.encode("latin-1") for n, _ in glyphs]
    charset = b"\x00" + b"".join(struct.pack(">H", 391 + i) for i in range(len(names)))
    charstrings = _index([cff_charstring(None, nominal_width)]
                         + [cff_charstring(w, nominal_width) for _, w in glyphs])
    private = _dict([(20, [default_width]), (21, [nominal_width])])
    top = [(15, ["@charset"]), (17, ["@charstrings"]), (18, ["#private", "@private"])]
    if font_matrix is not None:
        top.insert(0, (1207, list(font_matrix)))
    return _font_set(top, names, [("charset", charset), ("charstrings", charstrings),
                                  ("private", private)])


def cid_cff_program(glyphs: Sequence[tuple[int, int | None]], *, default_width: int = 1000,
                    nominal_width: int = 0, font_matrix: Sequence[float] | None = None,
                    fd_matrix: Sequence[float] | None = None) -> bytes:
    """A CID-keyed CFF font set (Adobe-Identity-0); glyph 0 is CID 0, then `glyphs`
    (CID, width or None) in order, all in one font DICT. The Top DICT has `font_matrix` and
    the font DICT `fd_matrix` when given."""
    charset = b"\x00" + b"".join(struct.pack(">H", cid) for cid, _ in glyphs)
    charstrings = _index([cff_charstring(None, nominal_width)]
                         + [cff_charstring(w, nominal_width) for _, w in glyphs])
    count = len(glyphs) + 1
    fd_select = b"\x03" + struct.pack(">HHBH", 1, 0, 0, count)
    private = _dict([(20, [default_width]), (21, [nominal_width])])
    # The FDArray's one font DICT: Private (size, offset), patched in below.
    top = [(1230, [391, 392, 0]), (1234, [max(cid for cid, _ in glyphs) + 1 if glyphs else 1]),
           (15, ["@charset"]), (17, ["@charstrings"]), (1236, ["@fdarray"]),
           (1237, ["@fdselect"])]
    if font_matrix is not None:
        top.insert(2, (1207, list(font_matrix)))
    matrix = [] if fd_matrix is None else [(1207, list(fd_matrix))]
    tail = [("charset", charset), ("charstrings", charstrings), ("fdselect", fd_select),
            ("fdarray", _index([_dict(matrix + [(18, [0, 0])])])), ("private", private)]
    probe = _font_set(top, [b"Adobe", b"Identity"], tail)
    private_at = len(probe) - len(private)
    tail[3] = ("fdarray", _index([_dict(matrix + [(18, [len(private), private_at])])]))
    return _font_set(top, [b"Adobe", b"Identity"], tail)
