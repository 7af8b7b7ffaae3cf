"""Shared pytest fixtures.

Nothing here imports the `vorn` package at module level: the fixture builder must stay usable
while the extension module is not built.
"""

from __future__ import annotations

import sys
from pathlib import Path
from typing import Mapping, Sequence, Union

import pytest

# The builder sits beside this file; make it importable whatever the pytest import mode.
_HERE = str(Path(__file__).resolve().parent)
if _HERE not in sys.path:
    sys.path.insert(0, _HERE)

from pdf_builder import EncodedStream, FilterSpec, PdfBuilder  # noqa: E402

# One object of `objects`: text, or a stream as (dictionary, data) or (dictionary, data, filter)
# where data may be an EncodedStream.
ObjectSpec = Union[str, bytes, tuple]
ObjectsSpec = Union[Sequence[ObjectSpec], Mapping[int, ObjectSpec]]


def _put(builder: PdfBuilder, number: int, entry: ObjectSpec) -> None:
    if isinstance(entry, (str, bytes)):
        builder.set(number, entry)
        return
    if not isinstance(entry, tuple) or len(entry) not in (2, 3):
        raise TypeError(f"object {number}: expected text or (dict, data[, filter]), got {entry!r}")
    dict_text, data = entry[0], entry[1]
    stream_filter: FilterSpec = entry[2] if len(entry) == 3 else None
    if not isinstance(data, (bytes, bytearray, EncodedStream)):
        raise TypeError(f"object {number}: stream data must be bytes or EncodedStream")
    builder.set_stream(number, dict_text, data, filter=stream_filter)


class PdfFactory:
    """What the `make_pdf` fixture returns.

    `make_pdf(objects=[...])` numbers the objects from 1 (a mapping gives numbers explicitly);
    without `objects` it builds `minimal_document(**document)`. `builder(...)` returns the
    populated builder for further changes; `path(...)` and `write(...)` put files in tmp_path.
    """

    def __init__(self, directory: Path) -> None:
        self._directory = directory

    def builder(self, objects: ObjectsSpec | None = None, *, version: str = "1.4",
                binary_comment: bool | bytes = True, xref: str | None = None,
                trailer: Mapping[str, object] | None = None, prefix: bytes = b"",
                suffix: bytes = b"", **document: object) -> PdfBuilder:
        builder = PdfBuilder(version, binary_comment=binary_comment, xref=xref)
        builder.prefix = prefix
        builder.suffix = suffix
        if objects is None:
            builder.minimal_document(**document)  # type: ignore[arg-type]
        elif document:
            raise TypeError(f"document options {sorted(document)} need objects=None")
        else:
            items = objects.items() if isinstance(objects, Mapping) else enumerate(objects, 1)
            for number, entry in items:
                _put(builder, number, entry)
        if trailer:
            builder.set_trailer(**trailer)
        return builder

    def __call__(self, objects: ObjectsSpec | None = None, **options: object) -> bytes:
        return self.builder(objects, **options).build()  # type: ignore[arg-type]

    def write(self, data: bytes | PdfBuilder, name: str = "document.pdf") -> Path:
        path = self._directory / name
        path.write_bytes(data.build() if isinstance(data, PdfBuilder) else data)
        return path

    def path(self, objects: ObjectsSpec | None = None, *, name: str = "document.pdf",
             **options: object) -> Path:
        return self.write(self(objects, **options), name)


@pytest.fixture
def make_pdf(tmp_path: Path) -> PdfFactory:
    return PdfFactory(tmp_path)
