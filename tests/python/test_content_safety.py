"""Hostile content ends quickly and with bounded memory: a content stream that inflates past
the limit, a page that paints one form 100,000 times, a chain of nested forms deeper than the
depth limit, and a form that paints itself."""

from __future__ import annotations

import json
import subprocess

import pytest

from pdf_builder import MIB, PdfBuilder, flate_bomb
from harness import CHILD, DECODED_LIMIT, MEMORY_BUDGET_KIB
from samples import PYTHON, child_environment

FORM = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] {} >>"


def _page(builder: PdfBuilder, contents: int, resources: str) -> None:
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    builder.set(3, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources {resources} "
                   f"/Contents {contents} 0 R >>")


def content_bomb() -> bytes:
    builder = PdfBuilder()
    _page(builder, 4, "<< >>")
    builder.set_stream(4, "<< >>", flate_bomb(100 * MIB))
    return builder.build()


def repeated_form() -> bytes:
    builder = PdfBuilder()
    _page(builder, 4, "<< /XObject << /Fm0 5 0 R >> >>")
    builder.set_stream(4, "<< >>", b"/Fm0 Do\n" * 100_000, filter="FlateDecode")
    builder.set_stream(5, FORM.format(""), b"0 0 m 1 1 l S")
    return builder.build()


def form_chain(length: int) -> bytes:
    builder = PdfBuilder()
    _page(builder, 4, "<< /XObject << /Fm0 5 0 R >> >>")
    builder.set_stream(4, "<< >>", b"/Fm0 Do")
    for number in range(5, 5 + length):
        resources = f"/Resources << /XObject << /Fm0 {number + 1} 0 R >> >>"
        builder.set_stream(number, FORM.format(resources), b"/Fm0 Do")
    builder.set_stream(5 + length, FORM.format(""), b"0 0 m")
    return builder.build()


def self_painting_form() -> bytes:
    builder = PdfBuilder()
    _page(builder, 4, "<< /XObject << /Fm0 5 0 R >> >>")
    builder.set_stream(4, "<< >>", b"/Fm0 Do /Fm0 Do")
    builder.set_stream(5, FORM.format("/Resources << /XObject << /Me 5 0 R >> >>"), b"/Me Do")
    return builder.build()


CASES = [
    ("content-bomb", content_bomb, "validate_pdf_bytes",
     ("SafetyLimitError",
      f"a content stream exceeds the decoded-size limit of {DECODED_LIMIT} bytes")),
    # The early-exit run decodes every page's content even when it answers "no" at once.
    ("content-bomb-compliance", content_bomb, "is_pdf_compliant_bytes",
     ("SafetyLimitError",
      f"a content stream exceeds the decoded-size limit of {DECODED_LIMIT} bytes")),
    ("form-100000-times", repeated_form, "validate_pdf_bytes",
     ("SafetyLimitError", "Form XObject invocations exceed the configured limit of 10000")),
    ("form-chain-300", lambda: form_chain(300), "validate_pdf_bytes",
     ("SafetyLimitError", "reference chain exceeds the configured depth of 256")),
    ("form-paints-itself", self_painting_form, "validate_pdf_bytes", (None, None)),
]


@pytest.mark.parametrize("name, make, function, expected", CASES, ids=[c[0] for c in CASES])
def test_hostile_content_ends_with_its_error(tmp_path, name, make, function, expected):
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(make())
    completed = subprocess.run(
        [PYTHON, "-c", CHILD, str(path), function, str(DECODED_LIMIT)],
        capture_output=True, text=True, env=child_environment(), timeout=300,
    )
    assert completed.returncode == 0, completed.stderr
    outcome = json.loads(completed.stdout)
    assert (outcome["error"], outcome["message"]) == expected, outcome
    assert outcome["growth_kib"] < MEMORY_BUDGET_KIB, outcome
