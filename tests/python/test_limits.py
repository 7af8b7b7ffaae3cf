"""SafetyLimits as a Python class, and the limits checked before any inspection: input size,
object count and reference depth, each at and just past its value."""

from __future__ import annotations

import argparse
import ast
import inspect
import re
from pathlib import Path

import pytest

import vorn
from vorn import SafetyLimits

from sources import REPOSITORY, header_limits
from pdf_builder import PdfBuilder
from samples import encrypted_document, rule_ids

MAX = 2**64 - 1

# The one list of the limits, which everything below checks the binding against.
DEFAULTS = header_limits()
FIELDS = [name for name, _ in DEFAULTS]

ENCRYPTED = encrypted_document()


# ---------------------------------------------------------------------------------------------
# The class


@pytest.mark.parametrize("field, default", DEFAULTS)
def test_defaults(field, default):
    attribute = getattr(SafetyLimits, "DEFAULT_" + field.upper())
    assert type(attribute) is int and attribute == default
    assert getattr(SafetyLimits(), field) == default
    assert getattr(SafetyLimits(**{field: None}), field) == default


@pytest.mark.parametrize("field", FIELDS)
def test_keyword_sets_only_its_own_field(field):
    limits = SafetyLimits(**{field: 7})
    assert {name: getattr(limits, name) for name in FIELDS} == {
        name: 7 if name == field else default for name, default in DEFAULTS
    }


def test_constructor_signature():
    signature = "(*, " + ", ".join(f"{name}=None" for name in FIELDS) + ")"
    assert SafetyLimits.__text_signature__ == signature
    assert str(inspect.signature(SafetyLimits)) == signature


def test_every_field_takes_the_full_unsigned_range():
    limits = SafetyLimits(**{name: MAX for name in FIELDS})
    assert all(getattr(limits, name) == MAX for name in FIELDS)
    limits = SafetyLimits(**{name: 0 for name in FIELDS})
    assert all(getattr(limits, name) == 0 for name in FIELDS)


@pytest.mark.parametrize("value", [-1, 2**64, -(2**70)])
def test_constructor_rejects_integers_out_of_range(value):
    with pytest.raises(OverflowError):
        SafetyLimits(max_input_size=value)


@pytest.mark.parametrize("field", FIELDS)
@pytest.mark.parametrize("value", ["10", 1.5], ids=repr)
def test_constructor_type_error_names_the_keyword(field, value):
    with pytest.raises(TypeError, match=field):
        SafetyLimits(**{field: value})


def test_constructor_rejects_positional_and_unknown_arguments():
    with pytest.raises(TypeError):
        SafetyLimits(10)  # type: ignore[misc]
    with pytest.raises(TypeError, match="max_stream_size"):
        SafetyLimits(max_stream_size=10)  # type: ignore[call-arg]


def test_unlimited():
    limits = SafetyLimits.unlimited()
    assert {name: getattr(limits, name) for name in FIELDS} == {name: MAX for name in FIELDS}
    assert limits.max_reference_depth == 18446744073709551615
    assert SafetyLimits.unlimited.__doc__ == (
        "Disable all configurable safety limits. Use only with trusted files."
    )
    assert SafetyLimits.unlimited.__text_signature__ == "()"
    other = SafetyLimits.unlimited()
    assert other is not limits
    other.max_input_size = 1
    assert limits.max_input_size == MAX


def test_repr_lists_fields_in_order():
    assert repr(SafetyLimits()) == (
        "SafetyLimits(" + ", ".join(f"{name}={default}" for name, default in DEFAULTS) + ")")
    first, last = FIELDS[0], FIELDS[-1]
    limits = SafetyLimits(**{first: 0})
    setattr(limits, last, MAX)
    values = [0] + [default for _, default in DEFAULTS[1:-1]] + [MAX]
    assert repr(limits) == (
        "SafetyLimits(" + ", ".join(f"{name}={value}" for name, value in zip(FIELDS, values))
        + ")")


def test_stub_declares_every_limit_in_order():
    stub = ast.parse((REPOSITORY / "python" / "vorn" / "_vorn.pyi").read_text(encoding="utf-8"))
    cls = next(node for node in stub.body
               if isinstance(node, ast.ClassDef) and node.name == "SafetyLimits")
    init = next(node for node in cls.body
                if isinstance(node, ast.FunctionDef) and node.name == "__init__")
    assert [arg.arg for arg in init.args.kwonlyargs] == FIELDS
    annotated = [node.target.id for node in cls.body if isinstance(node, ast.AnnAssign)]
    assert annotated == ["DEFAULT_" + name.upper() for name in FIELDS] + FIELDS


ANY_NAME = "expected NAME=VALUE with NAME one of " + ", ".join(FIELDS)


@pytest.mark.parametrize(
    "text, parsed",
    [
        ("max_input_size=10", ("max_input_size", 10)),
        (" max-object-count = 2K", ("max_object_count", 2048)),
        ("max_decoded_stream_size=256M", ("max_decoded_stream_size", 256 << 20)),
        ("max_total_decoded_content_size=1g", ("max_total_decoded_content_size", 1 << 30)),
        ("max_reference_depth=max", ("max_reference_depth", MAX)),
        ("max_reference_depth=0", ("max_reference_depth", 0)),
        # An unknown name is answered with every name the extension module knows.
        ("max_stream_size=10", ANY_NAME),
        ("max_input_size", ANY_NAME),
        ("max_input_size=ten", "not a whole number or 'max'"),
        ("max_input_size=-1", "out of range"),
        (f"max_input_size={MAX + 1}", "out of range"),
    ],
)
def test_command_line_limit_argument(text, parsed):
    from vorn._arguments import limit

    if isinstance(parsed, tuple):
        assert limit(text) == parsed
    else:
        with pytest.raises(argparse.ArgumentTypeError, match=f"^{re.escape(parsed)}: "):
            limit(text)


def test_command_line_takes_every_limit():
    from vorn._arguments import limit

    assert [limit(f"{name}=7") for name in FIELDS] == [(name, 7) for name in FIELDS]


@pytest.mark.parametrize("field", FIELDS)
def test_assignment(field):
    limits = SafetyLimits()
    for value in (0, 1, MAX):
        setattr(limits, field, value)
        assert getattr(limits, field) == value
    for value, error in [(-1, OverflowError), (2**64, OverflowError), ("5", TypeError),
                         (2.0, TypeError)]:
        with pytest.raises(error):
            setattr(limits, field, value)
        # A rejected value leaves the field as it was.
        assert getattr(limits, field) == MAX


def test_subclass_instances_are_accepted_as_limits():
    class Strict(SafetyLimits):
        pass

    limits = Strict(max_input_size=10)
    with pytest.raises(vorn.SafetyLimitError, match=f"^input is {len(ENCRYPTED)} bytes, "
                                                    "exceeding the 10-byte limit$"):
        vorn.validate_pdf_bytes(ENCRYPTED, profile="1b", limits=limits)


# ---------------------------------------------------------------------------------------------
# Input size


def _call(function, data: bytes, tmp_path: Path, **options):
    if function.__name__.endswith("_bytes"):
        return function(data, **options)
    path = tmp_path / "input.pdf"
    path.write_bytes(data)
    return function(path, **options)


ENTRY_POINTS = [vorn.validate_pdf, vorn.validate_pdf_bytes, vorn.is_pdf_compliant,
                vorn.is_pdf_compliant_bytes]


@pytest.mark.parametrize("function", ENTRY_POINTS, ids=lambda f: f.__name__)
def test_input_of_exactly_the_limit_is_accepted(tmp_path, function):
    limits = SafetyLimits(max_input_size=len(ENCRYPTED))
    result = _call(function, ENCRYPTED, tmp_path, profile="1b", limits=limits)
    assert result is False or rule_ids(result) == ["PDFA1B-ENCRYPTION-001"]


@pytest.mark.parametrize("function", ENTRY_POINTS, ids=lambda f: f.__name__)
def test_input_one_byte_over_the_limit_is_refused(tmp_path, function):
    limit = len(ENCRYPTED) - 1
    with pytest.raises(vorn.SafetyLimitError) as excinfo:
        _call(function, ENCRYPTED, tmp_path, profile="1b",
              limits=SafetyLimits(max_input_size=limit))
    assert excinfo.value.args == (
        f"input is {len(ENCRYPTED)} bytes, exceeding the {limit}-byte limit",)


@pytest.mark.parametrize("function", ENTRY_POINTS, ids=lambda f: f.__name__)
def test_eleven_bytes_over_a_ten_byte_limit(tmp_path, function):
    with pytest.raises(vorn.SafetyLimitError) as excinfo:
        _call(function, b"%PDF-1.4\n%\n", tmp_path, profile="1b",
              limits=SafetyLimits(max_input_size=10))
    assert excinfo.value.args == ("input is 11 bytes, exceeding the 10-byte limit",)


def test_zero_limit_accepts_only_empty_input():
    strict = SafetyLimits(max_input_size=0)
    # Empty input passes the size check and fails where any empty input fails.
    with pytest.raises(vorn.ParseError):
        vorn.validate_pdf_bytes(b"", profile="1b", limits=strict)
    with pytest.raises(vorn.SafetyLimitError, match="^input is 1 bytes, exceeding the "
                                                    "0-byte limit$"):
        vorn.validate_pdf_bytes(b"%", profile="1b", limits=strict)


def test_file_that_is_longer_than_its_reported_size(tmp_path):
    # procfs reports size 0, so the size check before reading passes and the read itself
    # must stop one byte past the limit.
    proc_file = Path("/proc/self/cmdline")
    if not proc_file.exists() or len(proc_file.read_bytes()) <= 11:
        pytest.skip("needs a procfs file with a size of 0 and more than 11 bytes")
    with pytest.raises(vorn.SafetyLimitError) as excinfo:
        vorn.validate_pdf(proc_file, profile="1b", limits=SafetyLimits(max_input_size=10))
    assert excinfo.value.args == ("input is 11 bytes, exceeding the 10-byte limit",)


def test_unlimited_input_size_reads_the_whole_file(tmp_path):
    path = tmp_path / "input.pdf"
    path.write_bytes(ENCRYPTED)
    report = vorn.validate_pdf(path, profile="1b", limits=SafetyLimits.unlimited())
    assert rule_ids(report) == ["PDFA1B-ENCRYPTION-001"]
    assert report.document.object_count == 5
    assert vorn.is_pdf_compliant(path, profile="1b", limits=SafetyLimits.unlimited()) is False


# ---------------------------------------------------------------------------------------------
# Object count and reference depth


def test_object_count_at_and_past_the_limit():
    builder = PdfBuilder()
    builder.minimal_document(pages=3)  # 8 objects
    data = builder.build()
    report = vorn.validate_pdf_bytes(data, profile="1b",
                                     limits=SafetyLimits(max_object_count=8))
    assert report.document.object_count == 8
    for function in (vorn.validate_pdf_bytes, vorn.is_pdf_compliant_bytes):
        with pytest.raises(vorn.SafetyLimitError) as excinfo:
            function(data, profile="1b", limits=SafetyLimits(max_object_count=7))
        assert excinfo.value.args == ("PDF contains 8 objects, exceeding the 7-object limit",)


def _root_behind_references(hops: int) -> bytes:
    """The trailer's Root reaches the catalog only after `hops` references."""
    builder = PdfBuilder()
    for number in range(1, hops):
        builder.set(number, f"{number + 1} 0 R")
    catalog = hops
    builder.set(catalog, f"<< /Type /Catalog /Pages {catalog + 1} 0 R >>")
    builder.set(catalog + 1, f"<< /Type /Pages /Kids [{catalog + 2} 0 R] /Count 1 >>")
    builder.set(catalog + 2, f"<< /Type /Page /Parent {catalog + 1} 0 R >>")
    return builder.build()


@pytest.mark.parametrize("hops", [12, 40])
def test_reference_chain_at_and_past_the_depth(hops):
    data = _root_behind_references(hops)
    report = vorn.validate_pdf_bytes(data, profile="1b",
                                     limits=SafetyLimits(max_reference_depth=hops))
    assert "PDFA1B-CATALOG-001" not in rule_ids(report)
    assert report.document.page_count == 1
    with pytest.raises(vorn.SafetyLimitError) as excinfo:
        vorn.validate_pdf_bytes(data, profile="1b",
                                limits=SafetyLimits(max_reference_depth=hops - 1))
    assert excinfo.value.args == (f"reference chain exceeds the configured depth of {hops - 1}",)


def test_default_reference_depth():
    report = vorn.validate_pdf_bytes(_root_behind_references(256), profile="1b")
    assert report.document.page_count == 1
    with pytest.raises(vorn.SafetyLimitError,
                       match="^reference chain exceeds the configured depth of 256$"):
        vorn.validate_pdf_bytes(_root_behind_references(257), profile="1b")
