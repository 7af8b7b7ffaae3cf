"""JPEG 2000 data built field by field: JP2 boxes and bare codestreams, well formed or with
lengths and counts that lie. Used by the safety tests and the fuzz seeds."""

from __future__ import annotations

import struct


def box(kind: bytes, payload: bytes) -> bytes:
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def signature() -> bytes:
    return box(b"jP  ", b"\r\n\x87\n")


def file_type() -> bytes:
    return box(b"ftyp", b"jp2 " + struct.pack(">I", 0) + b"jp2 ")


def ihdr(channels: int, bpc: int) -> bytes:
    """Height, width, NC, BPC (depth minus one), C, UnkC, IPR."""
    return box(b"ihdr", struct.pack(">IIHB", 1, 1, channels, bpc) + b"\x07\x00\x00")


def colr_enumerated(space: int, approx: int = 0) -> bytes:
    return box(b"colr", bytes([1, 0, approx]) + struct.pack(">I", space))


def codestream(channels: int, ssiz: int = 7) -> bytes:
    """SOC, a SIZ segment with one Ssiz byte per component, EOC."""
    fixed = struct.pack(">H8IH", 0, 1, 1, 0, 0, 1, 1, 0, 0, channels)
    body = fixed + bytes([ssiz, 1, 1]) * channels
    return b"\xff\x4f\xff\x51" + struct.pack(">H", 2 + len(body)) + body + b"\xff\xd9"


def jp2(channels: int = 3) -> bytes:
    return (signature() + file_type() + box(b"jp2h", ihdr(channels, 7) + colr_enumerated(16))
            + box(b"jp2c", codestream(channels)))


def length_past_the_end(channels: int = 2) -> bytes:
    """A JP2 whose header box is followed by a box claiming far more bytes than exist."""
    return (signature() + file_type() + box(b"jp2h", ihdr(channels, 7))
            + struct.pack(">I", 0xFFFFFF00) + b"jp2c" + codestream(channels))


def nested_boxes(depth: int, channels: int = 2) -> bytes:
    """An ihdr first, then `depth` superboxes each holding the next."""
    inner = ihdr(channels, 7)
    parts = [signature(), file_type(), box(b"jp2h", ihdr(channels, 7))]
    for level in range(depth):
        parts.append(struct.pack(">I", 8 * (depth - level) + len(inner)) + b"jp2h")
    parts.append(inner)
    return b"".join(parts)
