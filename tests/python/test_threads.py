"""Validation from several Python threads: results stay correct, the interpreter lock is
released during a call, and the SafetyLimits object of a running call refuses assignment.

Two tests here stretch the interpreter's switch interval far beyond the length of any call.
Then the only way another Python thread can run while a validation call is in progress is that
the call released the lock itself, so what they observe does not depend on timing.
"""

from __future__ import annotations

import sys
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import vorn
from vorn import SafetyLimits

from pdf_builder import PdfBuilder
from samples import catalog_without_type, encrypted_document, pdfa1b_document, ua_document

ENTRY_POINTS = [vorn.validate_pdf, vorn.validate_pdf_bytes, vorn.is_pdf_compliant,
                vorn.is_pdf_compliant_bytes]


def _outcome(function, argument, **options):
    """What a call produced, in a form that compares across threads."""
    try:
        result = function(argument, **options)
    except Exception as error:  # every outcome counts, errors included
        return (type(error).__name__, str(error))
    if isinstance(result, bool):
        return ("answer", result)
    return ("report", repr(result), str(result), result.to_json())


def test_concurrent_calls_give_the_same_results_as_sequential_ones(tmp_path):
    # One SafetyLimits object read by many calls at once is fine; only assignment is refused.
    shared = SafetyLimits()
    tiny = SafetyLimits(max_input_size=100)
    inputs = [
        (encrypted_document(), {"profile": "2b"}),
        (pdfa1b_document(), {"profile": "1b", "limits": shared}),
        (catalog_without_type(), {"profile": "3u", "limits": shared}),
        (ua_document(""), {"profile": "ua1"}),
        (b"not a PDF", {"profile": "1b"}),
        (encrypted_document(), {"profile": "1b", "limits": tiny}),
        (ua_document(), {}),
    ]
    calls = []
    for index, (data, options) in enumerate(inputs):
        path = tmp_path / f"{index}.pdf"
        path.write_bytes(data)
        calls += [
            (vorn.validate_pdf_bytes, data, options),
            (vorn.validate_pdf, path, options),
            (vorn.is_pdf_compliant_bytes, data, options),
            (vorn.is_pdf_compliant, path, options),
        ]
    expected = [_outcome(function, argument, **options) for function, argument, options in calls]
    # The table must hold every kind of outcome, or agreement would prove little.
    kinds = {outcome[0] for outcome in expected}
    assert kinds == {"report", "answer", "ParseError", "SafetyLimitError", "ProfileError"}
    assert '"rule":"PDFA2B-ENCRYPTION-001"' in expected[0][3]
    assert expected[2] == ("answer", False)

    rounds = 6
    with ThreadPoolExecutor(max_workers=8) as pool:
        futures = [pool.submit(_outcome, function, argument, **options)
                   for _ in range(rounds) for function, argument, options in calls]
        results = [future.result() for future in futures]
    assert results == expected * rounds


@pytest.fixture
def long_switch_interval():
    previous = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    yield
    sys.setswitchinterval(previous)


@pytest.fixture(scope="module")
def large_document(tmp_path_factory) -> tuple[bytes, Path]:
    builder = PdfBuilder()
    builder.minimal_document(pages=2000)
    data = builder.build()
    path = tmp_path_factory.mktemp("large") / "large.pdf"
    path.write_bytes(data)
    return data, path


def _argument(function, large_document):
    data, path = large_document
    return data if function.__name__.endswith("_bytes") else path


@pytest.mark.parametrize("function", ENTRY_POINTS, ids=lambda f: f.__name__)
def test_other_threads_run_during_a_call(function, large_document, long_switch_interval):
    argument = _argument(function, large_document)
    counter = [0]
    window = {}
    started = threading.Event()
    finished = threading.Event()

    def validate() -> None:
        window["before"] = counter[0]
        started.set()
        window["result"] = function(argument, profile="1b")
        window["after"] = counter[0]
        finished.set()

    worker = threading.Thread(target=validate)
    worker.start()
    started.wait()
    # With the lock held for the whole call, this loop could only start after the call has
    # returned and the worker has read its second snapshot.
    for _ in range(100_000):
        counter[0] += 1
    finished.wait()
    worker.join()
    assert window["after"] > window["before"], "no Python code ran during the call"
    result = window["result"]
    assert isinstance(result, bool) or result.document.page_count == 2000


@pytest.mark.parametrize("function", ENTRY_POINTS, ids=lambda f: f.__name__)
def test_limits_of_a_running_call_refuse_assignment(function, large_document,
                                                    long_switch_interval):
    argument = _argument(function, large_document)
    limits = SafetyLimits()
    started = threading.Event()
    finished = threading.Event()
    outcome = {}

    def validate() -> None:
        started.set()
        try:
            outcome["result"] = function(argument, profile="1b", limits=limits)
        finally:
            finished.set()

    worker = threading.Thread(target=validate)
    worker.start()
    started.wait()
    # This thread gets the lock back only when the call gives it up, and the call cannot
    # return until this thread gives it up again: the call is in progress here.
    in_call_error = None
    try:
        limits.max_object_count = 5
    except RuntimeError as error:
        in_call_error = error
    in_call_read = limits.max_object_count
    finished.wait()
    worker.join()

    assert in_call_error is not None, "assignment during the call was accepted"
    assert str(in_call_error) == "Already borrowed"
    assert in_call_read == SafetyLimits.DEFAULT_MAX_OBJECT_COUNT
    assert "result" in outcome
    # Once the call is over the object is free again, and the refused value never applied.
    limits.max_object_count = 5
    assert limits.max_object_count == 5
