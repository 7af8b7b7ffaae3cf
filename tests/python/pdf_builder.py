"""Builds small PDF files for tests from object source text.

A test states each object as the text a producer would write; this module owns the parts that
are tedious and easy to get wrong by hand: byte offsets, stream lengths, cross-reference
sections, trailers and incremental revisions. Deliberately damaged files are made through the
raw hooks (prefix, suffix, raw objects, replaced xref sections, an overridden startxref) rather
than by editing finished bytes, so every offset the builder did not break stays right.

The stream encoders and the decompression-bomb helpers live here too, because safety tests need
stream data that is tiny on disk and huge once decoded. The C++ twin in tests/support follows
the same design and, given the same calls, writes the same bytes.

Standard library only: the conftest imports this before the package under test exists.
"""

from __future__ import annotations

import re
import zlib
from dataclasses import dataclass, field, replace
from pathlib import Path
from typing import Iterable, Mapping, Sequence, Union

MIB = 1024 * 1024
DEFAULT_BINARY_COMMENT = b"%\xe2\xe3\xcf\xd3"
DEFAULT_CONTENT = b"0 0 m 100 100 l S\n"

FilterSpec = Union[str, Sequence[str], None]


# ---------------------------------------------------------------------------------------------
# Strings and filter names


def pdf_string(text: str) -> str:
    """Return `text` as a PDF string token.

    ASCII stays a readable literal; anything else becomes UTF-16BE with a byte order mark,
    the one text-string form every reader has to accept.
    """
    if text.isascii():
        out = []
        for ch in text:
            code = ord(ch)
            if ch in "()\\":
                out.append("\\" + ch)
            elif 0x20 <= code < 0x7F:
                out.append(ch)
            else:
                out.append(f"\\{code:03o}")
        return "(" + "".join(out) + ")"
    return "<FEFF" + text.encode("utf-16-be").hex().upper() + ">"


def filter_names(filters: FilterSpec) -> tuple[str, ...]:
    """Normalise a filter name or list of names to bare names (no leading slash)."""
    if filters is None:
        return ()
    if isinstance(filters, str):
        filters = [filters]
    return tuple(name.lstrip("/") for name in filters)


def filter_entry(filters: FilterSpec) -> str:
    """The `/Filter` dictionary entry for the given filters, or "" for none."""
    names = filter_names(filters)
    if not names:
        return ""
    if len(names) == 1:
        return f"/Filter /{names[0]}"
    return "/Filter [" + " ".join("/" + name for name in names) + "]"


# ---------------------------------------------------------------------------------------------
# Encoders


def flate_encode(data: bytes, level: int = 6) -> bytes:
    return zlib.compress(data, level)


def ascii_hex_encode(data: bytes) -> bytes:
    return data.hex().upper().encode("ascii") + b">"


# Run-length data is handled as (byte, count) runs so that the bomb helper can encode a
# 100 MiB run without ever holding it in memory.
Runs = list[list[int]]


def _append_run(runs: Runs, value: int, count: int) -> None:
    if count <= 0:
        return
    if runs and runs[-1][0] == value:
        runs[-1][1] += count
    else:
        runs.append([value, count])


def _runs_of(data: bytes) -> Runs:
    return [[data[m.start()], m.end() - m.start()] for m in re.finditer(rb"(.)\1*", data, re.S)]


def _bytes_of(runs: Runs) -> bytes:
    return b"".join(bytes([value]) * count for value, count in runs)


def _runlength_encode_runs(runs: Iterable[Sequence[int]]) -> Runs:
    out: Runs = []
    literal = bytearray()

    def flush_literal() -> None:
        while literal:
            chunk = literal[:128]
            _append_run(out, len(chunk) - 1, 1)
            for byte in chunk:
                _append_run(out, byte, 1)
            del literal[:128]

    for value, count in runs:
        full, rest = divmod(count, 128)
        if full or rest >= 2:
            flush_literal()
        if value == 0x81:
            # The pair (0x81, 0x81) repeats itself, so a whole layer stays one run.
            _append_run(out, 0x81, 2 * full)
        else:
            for _ in range(full):
                _append_run(out, 0x81, 1)
                _append_run(out, value, 1)
        if rest >= 2:
            _append_run(out, 257 - rest, 1)
            _append_run(out, value, 1)
        elif rest == 1:
            literal.append(value)
    flush_literal()
    _append_run(out, 0x80, 1)
    return out


def runlength_encode(data: bytes) -> bytes:
    return _bytes_of(_runlength_encode_runs(_runs_of(data)))


_LZW_CLEAR = 256
_LZW_EOD = 257
_LZW_FIRST = 258
# Reset one entry early, as common writers do, so no decoder ever sees a full table.
_LZW_RESET_AT = 4094


def _lzw_width(next_code: int) -> int:
    # With EarlyChange 1 the decoder widens one code before its table needs it; seen from the
    # encoder, which is one entry ahead, a code is written wide enough to hold `next_code`.
    return min(12, max(9, next_code.bit_length()))


class _BitWriter:
    def __init__(self) -> None:
        self._out = bytearray()
        self._acc = 0
        self._bits = 0

    def write(self, code: int, width: int) -> None:
        self._acc = (self._acc << width) | code
        self._bits += width
        while self._bits >= 8:
            self._bits -= 8
            self._out.append((self._acc >> self._bits) & 0xFF)
        self._acc &= (1 << self._bits) - 1

    def finish(self) -> bytes:
        if self._bits:
            self._out.append((self._acc << (8 - self._bits)) & 0xFF)
            self._acc = self._bits = 0
        return bytes(self._out)


def lzw_encode(data: bytes) -> bytes:
    """LZW with 9 to 12 bit codes and EarlyChange 1; a clear code restarts a full table."""
    out = _BitWriter()
    out.write(_LZW_CLEAR, 9)
    table = {bytes([i]): i for i in range(256)}
    next_code = _LZW_FIRST
    word = b""
    for i in range(len(data)):
        char = data[i : i + 1]
        extended = word + char
        if extended in table:
            word = extended
            continue
        out.write(table[word], _lzw_width(next_code))
        table[extended] = next_code
        next_code += 1
        if next_code == _LZW_RESET_AT:
            out.write(_LZW_CLEAR, _lzw_width(next_code))
            table = {bytes([i]): i for i in range(256)}
            next_code = _LZW_FIRST
        word = char
    if word:
        out.write(table[word], _lzw_width(next_code))
    out.write(_LZW_EOD, _lzw_width(next_code + 1))
    return out.finish()


def lzw_encode_run(value: int, count: int) -> bytes:
    """Same codes as `lzw_encode(bytes([value]) * count)`, without materialising the run.

    On a run the greedy encoder emits strings of length 1, 2, 3, ... and the string of length
    k >= 2 always gets code 256 + k, so the code sequence follows from arithmetic alone.
    """
    out = _BitWriter()
    out.write(_LZW_CLEAR, 9)
    next_code = _LZW_FIRST
    length = 1
    remaining = count
    while remaining:
        if remaining <= length:
            out.write(value if remaining == 1 else 256 + remaining, _lzw_width(next_code))
            break
        out.write(value if length == 1 else 256 + length, _lzw_width(next_code))
        remaining -= length
        next_code += 1
        length += 1
        if next_code == _LZW_RESET_AT:
            out.write(_LZW_CLEAR, _lzw_width(next_code))
            next_code = _LZW_FIRST
            length = 1
    out.write(_LZW_EOD, _lzw_width(next_code + 1))
    return out.finish()


ENCODERS = {
    "FlateDecode": flate_encode,
    "RunLengthDecode": runlength_encode,
    "LZWDecode": lzw_encode,
    "ASCIIHexDecode": ascii_hex_encode,
}


def encode(data: bytes, filters: FilterSpec) -> bytes:
    """Encode `data` so that applying `filters` in order decodes it again."""
    for name in reversed(filter_names(filters)):
        try:
            data = ENCODERS[name](data)
        except KeyError:
            raise ValueError(f"no encoder for filter {name!r}; put raw data and the /Filter "
                             "entry into the stream yourself") from None
    return data


# ---------------------------------------------------------------------------------------------
# Decompression bombs


@dataclass(frozen=True)
class EncodedStream:
    """Stream data that is already encoded, with the filters that decode it."""

    data: bytes
    filters: tuple[str, ...]
    decoded_size: int

    def filter_entry(self) -> str:
        return filter_entry(self.filters)


def flate_bomb(decoded_size: int = 100 * MIB, *, rounds: int = 3) -> EncodedStream:
    """Zeros deflated `rounds` times; with the defaults about 230 bytes inflate to 100 MiB."""
    if rounds < 1:
        raise ValueError("rounds must be at least 1")
    compressor = zlib.compressobj(9)
    chunk = bytes(MIB)
    parts = []
    left = decoded_size
    while left:
        take = min(left, MIB)
        parts.append(compressor.compress(chunk if take == MIB else chunk[:take]))
        left -= take
    parts.append(compressor.flush())
    data = b"".join(parts)
    for _ in range(rounds - 1):
        data = zlib.compress(data, 9)
    return EncodedStream(data, ("FlateDecode",) * rounds, decoded_size)


def runlength_bomb(decoded_size: int = 100 * MIB, *, layers: int = 4) -> EncodedStream:
    """A run of 0x81 bytes run-length encoded `layers` times.

    Each layer turns 128 bytes of 0x81 into the pair (0x81, 0x81), itself part of a run of
    0x81, so every layer shrinks the data 64-fold.
    """
    if layers < 1:
        raise ValueError("layers must be at least 1")
    runs: Runs = [[0x81, decoded_size]] if decoded_size else []
    for _ in range(layers):
        runs = _runlength_encode_runs(runs)
    return EncodedStream(_bytes_of(runs), ("RunLengthDecode",) * layers, decoded_size)


def lzw_bomb(decoded_size: int = 100 * MIB, *, value: int = 0) -> EncodedStream:
    """A long run of one byte, LZW encoded: roughly 1:1400 (about 75 KB per 100 MiB)."""
    return EncodedStream(lzw_encode_run(value, decoded_size), ("LZWDecode",), decoded_size)


# ---------------------------------------------------------------------------------------------
# The builder


def _latin1(text: str | bytes) -> bytes:
    # Latin-1 keeps a one-to-one mapping of characters to bytes, so tests can put any byte
    # into object text.
    return text if isinstance(text, bytes) else text.encode("latin-1")


def _insert_entries(dict_text: str | bytes, entries: Sequence[str]) -> bytes:
    body = _latin1(dict_text).rstrip()
    if not body:
        body = b"<< >>"
    if not body.endswith(b">>"):
        raise ValueError(f"stream dictionary must end with '>>': {body[-40:]!r}")
    extra = " ".join(e for e in entries if e)
    if not extra:
        return body
    head = body[:-2].rstrip()
    return head + b" " + _latin1(extra) + b" >>"


def _byte_width(value: int) -> int:
    return max(1, (value.bit_length() + 7) // 8)


@dataclass
class _Entry:
    kind: str  # "object", "stream", "raw", "free" or "objstm"
    gen: int = 0
    body: bytes = b""  # object text, stream dictionary or raw bytes
    data: bytes = b""  # encoded stream data
    members: list[int] = field(default_factory=list)  # objstm
    filters: tuple[str, ...] = ()  # objstm
    extra: str = ""  # objstm
    padding: int = 0  # objstm
    container: int | None = None  # member of this object stream


@dataclass
class _Trailer:
    root: int | None = 1
    info: int | None = None
    ids: tuple[bytes, bytes] | None = None
    encrypt: int | str | None = None
    extra: str = ""
    size: int | None = None
    prev: int | None = None


@dataclass
class _Revision:
    xref: str | None
    entries: dict[int, _Entry] = field(default_factory=dict)
    trailer: _Trailer = field(default_factory=_Trailer)
    xref_section: bytes | None = None
    tail: bytes | None = None
    startxref: int | None = None
    xref_stream_number: int | None = None


@dataclass(frozen=True)
class MinimalDocument:
    """Object numbers of what `minimal_document` wrote."""

    catalog: int
    pages: int
    page_objects: tuple[int, ...]
    contents: tuple[int, ...]
    metadata: int | None
    info: int | None


class PdfBuilder:
    """Collects objects given as PDF source text and writes a complete file.

    Objects are written in ascending number within each revision; the cross-reference section
    is a table unless it is asked to be a stream or the revision holds object streams.
    """

    def __init__(self, version: str = "1.4", *, binary_comment: bool | bytes = True,
                 xref: str | None = None) -> None:
        self.version = version
        self.binary_comment = binary_comment
        # Bytes before the header. Offsets count from the header by default, which is what a
        # file looks like when something prepends bytes to a finished PDF.
        self.prefix = b""
        self.offsets_include_prefix = False
        self.suffix = b""  # after the last %%EOF
        self.offsets: dict[int, int] = {}  # file position of each written object, per build
        self.xref_offsets: list[int] = []  # file position of each revision's xref, per build
        self._revisions = [_Revision(_check_xref_kind(xref))]
        self._next = 1

    # -- objects ---------------------------------------------------------------------------

    @property
    def _current(self) -> _Revision:
        return self._revisions[-1]

    def reserve(self) -> int:
        """Allocate an object number now, for an object set later (forward references)."""
        number = self._next
        self._next += 1
        return number

    def _put(self, number: int, entry: _Entry) -> None:
        if number < 1:
            raise ValueError(f"object numbers start at 1, got {number}")
        old = self._current.entries.get(number)
        if old is not None and old.kind == "objstm" and old.members:
            raise ValueError(f"object {number} is an object stream with members")
        if old is not None and old.container is not None:
            entry.container = old.container
        self._current.entries[number] = entry
        self._next = max(self._next, number + 1)

    def add(self, text: str | bytes) -> int:
        number = self.reserve()
        self.set(number, text)
        return number

    def set(self, number: int, text: str | bytes, gen: int = 0) -> None:
        self._put(number, _Entry("object", gen, _latin1(text).strip()))

    def set_raw(self, number: int, data: bytes, gen: int = 0) -> None:
        """Write `data` verbatim where the object belongs; the xref points at its first byte."""
        self._put(number, _Entry("raw", gen, bytes(data)))

    def add_stream(self, dict_text: str | bytes, data: bytes | EncodedStream, *,
                   filter: FilterSpec = None, length: int | str | None = None) -> int:
        number = self.reserve()
        self.set_stream(number, dict_text, data, filter=filter, length=length)
        return number

    def set_stream(self, number: int, dict_text: str | bytes, data: bytes | EncodedStream, *,
                   filter: FilterSpec = None, length: int | str | None = None,
                   gen: int = 0) -> None:
        """Store a stream; `data` is decoded content that `filter` encodes.

        An `EncodedStream` is written as it is, with its own filters. `length` overrides the
        computed /Length, as a number or as text such as an indirect reference.
        """
        if isinstance(data, EncodedStream):
            if filter is not None:
                raise ValueError("an EncodedStream carries its own filters")
            names, payload = data.filters, data.data
        else:
            names = filter_names(filter)
            payload = encode(bytes(data), names)
        length_text = str(len(payload)) if length is None else str(length)
        body = _insert_entries(dict_text, [filter_entry(names), f"/Length {length_text}"])
        self._put(number, _Entry("stream", gen, body, payload))

    def free(self, number: int, gen: int | None = None) -> None:
        """Mark `number` free in the current revision (deleting it in an update).

        The generation defaults to one past the object's last generation.
        """
        if gen is None:
            gen = 1
            for revision in reversed(self._revisions):
                old = revision.entries.get(number)
                if old is not None:
                    gen = old.gen + 1 if old.kind != "free" else old.gen
                    break
        self._put(number, _Entry("free", gen))

    def pack_object_stream(self, numbers: Sequence[int], *, filter: FilterSpec = "FlateDecode",
                           extra: str = "", padding: int = 0) -> int:
        """Move objects of the current revision into a new object stream; returns its number.

        `padding` appends that many spaces after the last object, so with a filter chain the
        object stream itself can be made to decode to a huge size.
        """
        entries = self._current.entries
        for number in numbers:
            entry = entries.get(number)
            if entry is None or entry.kind != "object" or entry.gen != 0:
                raise ValueError(f"object {number} is not a plain generation-0 object of the "
                                 "current revision")
            if entry.container is not None:
                raise ValueError(f"object {number} is already in object stream "
                                 f"{entry.container}")
        stream_number = self.reserve()
        self._put(stream_number, _Entry("objstm", members=list(numbers),
                                        filters=filter_names(filter), extra=extra,
                                        padding=padding))
        for number in numbers:
            entries[number].container = stream_number
        return stream_number

    # -- trailer and revisions ---------------------------------------------------------------

    def set_trailer(self, **fields: object) -> None:
        """Set trailer fields of the current revision.

        root (int or None), info (int), ids ((bytes, bytes), written as hex strings), encrypt
        (object number or PDF text), extra (text appended to the dictionary), size (overrides
        /Size) and prev (overrides /Prev of an update).
        """
        self._current.trailer = replace(self._current.trailer, **fields)

    def replace_xref_section(self, data: bytes) -> None:
        """Write `data` instead of the current revision's xref table or stream and trailer.

        startxref still follows and points at the first byte of `data`.
        """
        self._current.xref_section = bytes(data)

    def replace_tail(self, data: bytes) -> None:
        """Write `data` instead of everything after the current revision's objects."""
        self._current.tail = bytes(data)

    def override_startxref(self, offset: int) -> None:
        self._current.startxref = offset

    def start_update(self, *, xref: str | None = None) -> None:
        """Close the current revision and start an incremental update on top of it.

        The trailer carries over (without size and prev overrides); /Prev is computed.
        """
        closing = self._current
        if self._xref_kind(len(self._revisions) - 1) == "stream":
            closing.xref_stream_number = self.reserve()
        trailer = replace(closing.trailer, size=None, prev=None)
        self._revisions.append(_Revision(_check_xref_kind(xref), trailer=trailer))

    # -- convenience ---------------------------------------------------------------------------

    def minimal_document(self, pages: int = 1,
                         content: bytes | Sequence[bytes] = DEFAULT_CONTENT, *,
                         metadata: bytes | None = None, info: Mapping[str, str] | None = None,
                         catalog_extra: str = "", page_extra: str = "",
                         resources: str = "<< >>",
                         content_filter: FilterSpec = None) -> MinimalDocument:
        """Catalog (1), page tree (2), then a page and its content stream per page.

        `content` is one content stream for every page or one per page. `info` maps keys to
        PDF value text, e.g. {"Title": pdf_string("Report")}.
        """
        if self._next != 1 or len(self._revisions) != 1:
            raise ValueError("minimal_document needs an empty builder")
        contents = [content] * pages if isinstance(content, (bytes, bytearray)) else list(content)
        if len(contents) != pages:
            raise ValueError(f"{len(contents)} content streams for {pages} pages")
        self._next = 3
        page_numbers, content_numbers = [], []
        for data in contents:
            page = self.reserve()
            stream = self.add_stream("<< >>", data, filter=content_filter)
            self.set(page, _join("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]",
                                 f"/Resources {resources} /Contents {stream} 0 R", page_extra,
                                 ">>"))
            page_numbers.append(page)
            content_numbers.append(stream)
        kids = " ".join(f"{n} 0 R" for n in page_numbers)
        self.set(2, f"<< /Type /Pages /Kids [{kids}] /Count {pages} >>")
        metadata_number = None
        if metadata is not None:
            metadata_number = self.add_stream("<< /Type /Metadata /Subtype /XML >>", metadata)
        self.set(1, _join("<< /Type /Catalog /Pages 2 0 R",
                          f"/Metadata {metadata_number} 0 R" if metadata_number else "",
                          catalog_extra, ">>"))
        info_number = None
        if info is not None:
            info_number = self.add(_join("<<", *(f"/{k.lstrip('/')} {v}" for k, v in info.items()),
                                         ">>"))
            self.set_trailer(info=info_number)
        return MinimalDocument(1, 2, tuple(page_numbers), tuple(content_numbers),
                               metadata_number, info_number)

    # -- output ------------------------------------------------------------------------------

    def _xref_kind(self, index: int) -> str:
        revision = self._revisions[index]
        has_object_streams = any(e.kind == "objstm" for e in revision.entries.values())
        if revision.xref == "table" and has_object_streams:
            raise ValueError("object streams need a cross-reference stream")
        if revision.xref is not None:
            return revision.xref
        if has_object_streams or (index > 0 and self._xref_kind(index - 1) == "stream"):
            return "stream"
        return "table"

    def build(self) -> bytes:
        out = bytearray(self.prefix)
        shift = 0 if self.offsets_include_prefix else len(self.prefix)
        out += f"%PDF-{self.version}\n".encode("latin-1")
        if self.binary_comment is True:
            out += DEFAULT_BINARY_COMMENT + b"\n"
        elif self.binary_comment:
            out += bytes(self.binary_comment) + b"\n"

        self.offsets = {}
        self.xref_offsets = []
        prev: int | None = None
        highest = 0
        for index, revision in enumerate(self._revisions):
            last = index == len(self._revisions) - 1
            kind = self._xref_kind(index)
            # xref value of every entry: (type, field 2, generation or index)
            rows: dict[int, tuple[int, int, int]] = {}
            for number in sorted(revision.entries):
                entry = revision.entries[number]
                highest = max(highest, number)
                if entry.kind == "free" or entry.container is not None:
                    continue
                self.offsets[number] = len(out)
                rows[number] = (1, len(out) - shift, entry.gen)
                out += self._serialise(number, entry, revision)
            for number, entry in revision.entries.items():
                if entry.container is not None:
                    rows[number] = (2, entry.container,
                                    revision.entries[entry.container].members.index(number))

            if revision.tail is not None:
                # A later /Prev points where the tail starts, in case it holds an xref.
                self.xref_offsets.append(len(out))
                prev = len(out) - shift
                out += revision.tail
                continue

            xref_number = None
            if kind == "stream":
                xref_number = self._next if last else revision.xref_stream_number
                assert xref_number is not None
                highest = max(highest, xref_number)
            size = revision.trailer.size if revision.trailer.size is not None else highest + 1

            frees = sorted(n for n, e in revision.entries.items() if e.kind == "free")
            free_gens = {n: revision.entries[n].gen for n in frees}
            if index == 0:
                for number in range(1, size):
                    if number not in rows and number not in free_gens and number != xref_number:
                        free_gens[number] = 0
                        frees.append(number)
                frees.sort()
            if index == 0 or frees:
                chain = [0] + frees
                for position, number in enumerate(chain):
                    following = chain[position + 1] if position + 1 < len(chain) else 0
                    rows[number] = (0, following, 65535 if number == 0 else free_gens[number])

            xref_offset = len(out)
            self.xref_offsets.append(xref_offset)
            trailer_entries = self._trailer_entries(revision.trailer, prev)
            if revision.xref_section is not None:
                out += revision.xref_section
            elif kind == "table":
                out += _xref_table(rows, full=index == 0, size=size)
                out += f"trailer\n<< /Size {size}{trailer_entries} >>\n".encode("latin-1")
            else:
                assert xref_number is not None
                self.offsets[xref_number] = xref_offset
                rows[xref_number] = (1, xref_offset - shift, 0)
                out += _xref_stream(xref_number, rows, full=index == 0, size=size,
                                    trailer_entries=trailer_entries)
            startxref = revision.startxref
            if startxref is None:
                startxref = xref_offset - shift
            out += f"startxref\n{startxref}\n%%EOF\n".encode("latin-1")
            prev = xref_offset - shift
        out += self.suffix
        return bytes(out)

    def write(self, path: str | Path) -> Path:
        path = Path(path)
        path.write_bytes(self.build())
        return path

    def _trailer_entries(self, trailer: _Trailer, prev: int | None) -> str:
        parts = []
        if trailer.root is not None:
            parts.append(f"/Root {trailer.root} 0 R")
        if trailer.info is not None:
            parts.append(f"/Info {trailer.info} 0 R")
        if trailer.ids is not None:
            first, second = trailer.ids
            parts.append(f"/ID [<{first.hex().upper()}> <{second.hex().upper()}>]")
        if trailer.encrypt is not None:
            encrypt = trailer.encrypt
            parts.append(f"/Encrypt {encrypt} 0 R" if isinstance(encrypt, int)
                         else f"/Encrypt {encrypt}")
        if trailer.prev is not None:
            prev = trailer.prev
        if prev is not None:
            parts.append(f"/Prev {prev}")
        if trailer.extra:
            parts.append(trailer.extra)
        return "".join(" " + p for p in parts)

    def _serialise(self, number: int, entry: _Entry, revision: _Revision) -> bytes:
        head = f"{number} {entry.gen} obj\n".encode("latin-1")
        if entry.kind == "object":
            return head + entry.body + b"\nendobj\n"
        if entry.kind == "raw":
            return entry.body
        if entry.kind == "stream":
            return _stream_object(head, entry.body, entry.data)
        # Object stream: the members as they stand at build time.
        index_parts, bodies, offset = [], [], 0
        for member_number in entry.members:
            member = revision.entries[member_number]
            if member.kind != "object" or member.gen != 0:
                raise ValueError(f"object stream member {member_number} is no longer a plain "
                                 "generation-0 object")
            index_parts.append(f"{member_number} {offset}")
            bodies.append(member.body + b"\n")
            offset += len(member.body) + 1
        index_text = (" ".join(index_parts) + "\n").encode("latin-1")
        decoded = index_text + b"".join(bodies) + b" " * entry.padding
        payload = encode(decoded, entry.filters)
        body = _insert_entries(
            f"<< /Type /ObjStm /N {len(entry.members)} /First {len(index_text)} >>",
            [entry.extra, filter_entry(entry.filters), f"/Length {len(payload)}"])
        return _stream_object(head, body, payload)


def _check_xref_kind(kind: str | None) -> str | None:
    if kind not in (None, "table", "stream"):
        raise ValueError(f"xref must be 'table', 'stream' or None, got {kind!r}")
    return kind


def _join(*parts: str) -> str:
    return " ".join(p for p in parts if p)


def _stream_object(head: bytes, dictionary: bytes, data: bytes) -> bytes:
    return head + dictionary + b"\nstream\n" + data + b"\nendstream\nendobj\n"


def _subsections(numbers: Iterable[int]) -> list[tuple[int, int]]:
    sections: list[list[int]] = []
    for number in sorted(numbers):
        if sections and sections[-1][0] + sections[-1][1] == number:
            sections[-1][1] += 1
        else:
            sections.append([number, 1])
    return [(start, count) for start, count in sections]


def _section_numbers(rows: Mapping[int, tuple[int, int, int]], full: bool, size: int) -> list:
    # A first revision covers 0 .. size-1 in one section; an update lists what it changed.
    return [(0, size)] if full else _subsections(rows)


def _xref_table(rows: Mapping[int, tuple[int, int, int]], *, full: bool, size: int) -> bytes:
    lines = ["xref\n"]
    for start, count in _section_numbers(rows, full, size):
        lines.append(f"{start} {count}\n")
        for number in range(start, start + count):
            kind, value, gen = rows.get(number, (0, 0, 0))
            lines.append(f"{value:010d} {gen:05d} {'n' if kind == 1 else 'f'}\r\n")
    return "".join(lines).encode("latin-1")


def _xref_stream(number: int, rows: Mapping[int, tuple[int, int, int]], *, full: bool,
                 size: int, trailer_entries: str) -> bytes:
    sections = _section_numbers(rows, full, size)
    numbers = [n for start, count in sections for n in range(start, start + count)]
    values = [rows.get(n, (0, 0, 0)) for n in numbers]
    w2 = _byte_width(max((v[1] for v in values), default=0))
    w3 = _byte_width(max((v[2] for v in values), default=0))
    data = b"".join(bytes([kind]) + value.to_bytes(w2, "big") + gen.to_bytes(w3, "big")
                    for kind, value, gen in values)
    index = " ".join(f"{start} {count}" for start, count in sections)
    dictionary = (f"<< /Type /XRef /Size {size} /W [1 {w2} {w3}] /Index [{index}]"
                  f"{trailer_entries} /Length {len(data)} >>").encode("latin-1")
    return _stream_object(f"{number} 0 obj\n".encode("latin-1"), dictionary, data)
