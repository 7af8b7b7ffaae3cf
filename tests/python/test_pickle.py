"""Pickling: the classes and exceptions that process pools and Dask move between processes
survive a round trip through another interpreter."""

from __future__ import annotations

import pickle
import subprocess

import pytest

import vorn
from vorn import _vorn

from samples import (
    PYTHON,
    child_environment,
    encrypted_document,
    out_of_range_integer_document,
    ua_document,
)

# The child unpickles, shows what it got, and pickles it again for the parent to compare.
CHILD = """
import pickle, sys
objects = pickle.loads(sys.stdin.buffer.read())
for o in objects:
    print(type(o).__module__, type(o).__qualname__, repr(o))
sys.stdout.flush()
sys.stdout.buffer.write(b"--\\n" + pickle.dumps(objects).hex().encode())
"""


def describe(value: object) -> object:
    """Everything Python can observe of a value, for comparison."""
    if isinstance(value, BaseException):
        return (type(value), value.args, str(value), vars(value))
    if isinstance(value, list):
        return [describe(v) for v in value]
    if isinstance(value, vorn.ValidationReport):
        return (repr(value), str(value), value.to_json(), value.source, value.profile,
                value.is_compliant, describe(value.failures), describe(value.rules),
                describe(value.checks), describe(value.document))
    if isinstance(value, vorn.ValidationFailure):
        return (repr(value), value.rule_id, value.message, describe(value.object_id),
                value.category)
    if isinstance(value, vorn.PdfObjectId):
        return (repr(value), value.object_number, value.generation)
    if isinstance(value, vorn.PdfDocument):
        return (repr(value), value.version, value.encrypted, value.page_count,
                value.object_count)
    return repr(value)


def round_trip_in_child(objects: list) -> tuple[list, list[str]]:
    completed = subprocess.run(
        [PYTHON, "-c", CHILD], input=pickle.dumps(objects), capture_output=True,
        env=child_environment(), timeout=60, check=False,
    )
    assert completed.returncode == 0, completed.stderr.decode()
    shown, _, data = completed.stdout.partition(b"--\n")
    return pickle.loads(bytes.fromhex(data.decode())), shown.decode().splitlines()


def test_every_class_survives_a_round_trip_through_another_process(tmp_path):
    path = tmp_path / "integer.pdf"
    path.write_bytes(out_of_range_integer_document())
    report = vorn.validate_pdf(path)
    assert report.failures[0].object_id is not None
    undecodable = tmp_path / b"caf\xe9.pdf".decode("utf-8", "surrogateescape")
    undecodable.write_bytes(encrypted_document())
    limits = vorn.SafetyLimits(max_input_size=12345, max_table_span=7)
    limits.max_unicode_cmap_mappings = (1 << 64) - 1
    noted = vorn.SafetyLimitError("limit text")
    noted.add_note("a note travels in the instance dictionary")
    objects = [
        report,
        vorn.validate_pdf(undecodable, profile="2b"),  # a source that is not UTF-8
        vorn.validate_pdf_bytes(ua_document(), profile="ua1"),  # no source
        report.failures[0],
        report.failures[0].object_id,
        report.rules,
        report.checks,
        report.document,
        limits,
        vorn.ValidationError("base"),
        vorn.ParseError("parse text"),
        noted,
        vorn.ProfileError("profile text", "second argument"),
    ]
    returned, shown = round_trip_in_child(objects)

    assert describe(returned) == describe(objects)
    assert repr(returned[8]) == repr(limits)
    assert [line.split(" ", 2)[1] for line in shown] == [type(o).__qualname__ for o in objects]
    assert returned[1].source == objects[1].source
    assert returned[9:] != objects[9:]  # new instances ...
    for original, copy in zip(objects[9:], returned[9:]):
        assert type(copy) is type(original)  # ... of the very same classes
        assert isinstance(copy, vorn.ValidationError)
    # The exceptions keep the names they are shown with.
    assert shown[10].startswith("_vorn ParseError ParseError('parse text')")


def test_a_round_trip_copy_is_independent_of_the_original():
    limits = vorn.SafetyLimits(max_object_count=10)
    copy = pickle.loads(pickle.dumps(limits))
    copy.max_object_count = 11
    assert limits.max_object_count == 10
    assert copy.max_object_count == 11


def test_a_subclass_of_an_exception_pickles_by_its_own_name():
    restored = pickle.loads(pickle.dumps(CallerError("mine")))
    assert type(restored) is CallerError
    assert restored.args == ("mine",)


class CallerError(vorn.ParseError):
    pass


@pytest.mark.parametrize(
    "cls, state",
    [
        (_vorn.PdfObjectId, (1,)),
        (_vorn.PdfObjectId, (1, 1 << 16)),
        (_vorn.ValidationFailure, ("R", "m", None, "neither")),
        (_vorn.ValidationCounts, (1, 2)),
        (_vorn.PdfDocument, ("1.4", False, 1)),
        (_vorn.ValidationReport, (None, "9z", True, (0, 0, 0), (0,), ("1.4", False, 0, 0), [])),
        (_vorn.SafetyLimits, (1, 2, 3)),
        (_vorn.SafetyLimits, (-1,) * 12),
    ],
    ids=["short id", "generation too large", "category", "counts", "document", "profile",
         "limits count", "negative limit"],
)
def test_a_malformed_state_is_refused(cls, state):
    instance = cls.__new__(cls)
    with pytest.raises((ValueError, TypeError, OverflowError, RuntimeError)):
        instance.__setstate__(state)


def test_restoring_names_only_the_modules_error_classes():
    with pytest.raises(ValueError, match="not an error class of this module: OSError"):
        _vorn._restore_error("OSError", ("x",))
