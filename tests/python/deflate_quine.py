"""Deflate data that inflates to a prefix, itself and a suffix, for a PDF that embeds itself.

The construction is the classic self-reproducing program over two instructions: "literal n"
(the next n units of the stream are output as they are) and "repeat n" (output again the last
n units). Every instruction is encoded in exactly one unit of `unit` bytes, so that the
program can print its own instructions: a literal header is a stored block preceded by empty
stored blocks, a repeat is a fixed-Huffman block of back-references followed by an empty stored
block that realigns to a byte, preceded by empty stored blocks as padding. The prefix and the
suffix are multiples of the unit and at most 32 KiB (the window of a back-reference).
"""
from __future__ import annotations

LENGTH_BASE = (3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
               99, 115, 131, 163, 195, 227, 258)
LENGTH_EXTRA = (0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5,
                5, 0)
DISTANCE_BASE = (1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577)
DISTANCE_EXTRA = (0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11,
                  11, 12, 12, 13, 13)

# Instructions of the program outside the prefix and the suffix.
FIXED_UNITS = 30


class _Bits:
    def __init__(self) -> None:
        self.out = bytearray()
        self._acc = 0
        self._count = 0

    def put(self, value: int, width: int) -> None:
        """Least significant bit first, as deflate packs values."""
        self._acc |= value << self._count
        self._count += width
        while self._count >= 8:
            self.out.append(self._acc & 0xFF)
            self._acc >>= 8
            self._count -= 8

    def put_code(self, code: int, width: int) -> None:
        """Huffman codes go most significant bit first."""
        self.put(int(format(code, f"0{width}b")[::-1], 2), width)

    def align(self) -> None:
        if self._count:
            self.put(0, 8 - self._count)

    def aligned(self) -> bool:
        return self._count == 0


def _fixed_symbol(bits: _Bits, symbol: int) -> None:
    if symbol < 144:
        bits.put_code(0x30 + symbol, 8)
    elif symbol < 256:
        bits.put_code(0x190 + symbol - 144, 9)
    elif symbol < 280:
        bits.put_code(symbol - 256, 7)
    else:
        bits.put_code(0xC0 + symbol - 280, 8)


def _back_reference(bits: _Bits, length: int, distance: int) -> None:
    index = 28 if length == 258 else max(
        k for k, base in enumerate(LENGTH_BASE) if base <= length)
    _fixed_symbol(bits, 257 + index)
    bits.put(length - LENGTH_BASE[index], LENGTH_EXTRA[index])
    code = max(k for k, base in enumerate(DISTANCE_BASE) if base <= distance)
    bits.put_code(code, 5)
    bits.put(distance - DISTANCE_BASE[code], DISTANCE_EXTRA[code])


def _stored(bits: _Bits, length: int, final: bool = False) -> None:
    bits.put(1 if final else 0, 1)
    bits.put(0, 2)
    bits.align()
    bits.put(length, 16)
    bits.put(length ^ 0xFFFF, 16)


def _literal(units: int, unit: int) -> bytes:
    bits = _Bits()
    for _ in range(unit // 5 - 1):
        _stored(bits, 0)
    _stored(bits, units * unit)
    return bytes(bits.out)


def _repeat(units: int, unit: int, final: bool = False) -> bytes:
    distance = units * unit
    if distance > 32768:
        raise ValueError("a repeat reaches back at most 32 KiB")
    pieces = [258] * (distance // 258) + ([distance % 258] if distance % 258 else [])
    if pieces[-1] < 3:
        pieces[-2] -= 3 - pieces[-1]
        pieces[-1] = 3
    # Empty fixed-Huffman blocks shift where the block ends, until the whole fits the unit.
    for empty_blocks in range(16):
        bits = _Bits()
        bits.put(0, 1)
        bits.put(1, 2)
        for piece in pieces:
            _back_reference(bits, piece, distance)
        _fixed_symbol(bits, 256)
        for _ in range(empty_blocks):
            bits.put(0, 1)
            bits.put(1, 2)
            _fixed_symbol(bits, 256)
        _stored(bits, 0, final)
        padding = unit - len(bits.out)
        if padding >= 0 and padding % 5 == 0:
            pad = _Bits()
            for _ in range(padding // 5):
                _stored(pad, 0)
            return bytes(pad.out) + bytes(bits.out)
    raise ValueError("the unit is too small for this repeat")


def quine(prefix: bytes, suffix: bytes, unit: int) -> bytes:
    """Raw deflate data D that inflates to prefix + D + suffix."""
    if unit % 5 or len(prefix) % unit or len(suffix) % unit:
        raise ValueError("the unit must be a multiple of 5 and divide the prefix and suffix")
    p, s = len(prefix) // unit, len(suffix) // unit

    def lit(n: int) -> bytes:
        return _literal(n, unit)

    def rep(n: int) -> bytes:
        return _repeat(n, unit)

    last = _repeat(s + 1, unit, final=True)
    return b"".join([
        lit(p + 1), prefix, lit(p + 1),
        rep(p + 1),
        lit(1), rep(p + 1),
        lit(1), lit(1),
        lit(4), rep(p + 1), lit(1), lit(1), lit(4),
        rep(4),
        lit(4), rep(4), lit(4), rep(4), lit(4),
        rep(4),
        lit(4), rep(4), lit(0), lit(0), lit(s + 1),
        rep(4),
        lit(0), lit(0),
        lit(s + 1), last, suffix,
        last,
    ])
