"""The public batch API: `validate_many`, which validates in threads (they run in parallel
because the core releases the interpreter lock while it validates), and what it is built of and
shares with the command line and `vorn.dask`: the profile texts, and `validate_declared`, which
validates one file against each profile it is meant for.

The command line's own plumbing lives apart: finding the files in `vorn._inputs`, the record of
each file's outcome and the batch totals in `vorn._outcomes`.
"""

from __future__ import annotations

import os
from collections import deque
from typing import TYPE_CHECKING, Iterable, Iterator, List, NamedTuple, Optional, Tuple, Union

from vorn import _vorn
from vorn._enums import ValidationProfile

if TYPE_CHECKING:
    from concurrent.futures import Future

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
ProfileArgument = Union[str, ValidationProfile, None]
Outcome = Union[_vorn.ValidationReport, BaseException]

# Exceptions that mean "this file could not be validated"; anything else is a fault of the
# caller (a wrong argument type) or of vorn, and propagates.
FILE_ERRORS = (_vorn.ValidationError, OSError, MemoryError)

_SPACE = " \t\n\v\f\r"


def parse_profile(text: str) -> Optional[ValidationProfile]:
    """The profile a text names, in the spellings the validation functions accept ("PDF/A-2b",
    "pdfa_2b", " 2B ", "PDF/UA-1", "ua1"); None for any other text."""
    s = "".join(c for c in text.strip(_SPACE) if c not in "-/_")
    s = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in s)
    if len(s) > 4 and s.startswith("pdfua"):
        s = "ua" + s[5:]
    elif len(s) >= 4:
        if not s.startswith("pdfa") or len(s) == 4:
            return None
        s = s[4:]
    try:
        return ValidationProfile(s)
    except ValueError:
        return None


def profile_argument(profile: ProfileArgument) -> Optional[ValidationProfile]:
    """Checks a profile argument once, before any file, with the errors the validation
    functions would raise for every file."""
    if profile is None or isinstance(profile, ValidationProfile):
        return profile
    if not isinstance(profile, str):
        raise TypeError("profile must be a ValidationProfile, a string, or None")
    parsed = parse_profile(profile)
    if parsed is None:
        raise ValueError(f"unknown validation profile: {profile}")
    return parsed


class Validation(NamedTuple):
    """One validation of one file: the profile (None when none was settled), the report or
    the exception, and whether the profile was assumed because the document declares none."""

    profile: Optional[ValidationProfile]
    outcome: Outcome
    assumed: bool = False


def is_undeclared(error: BaseException) -> bool:
    """Whether an exception says the document declares no PDF/A or PDF/UA profile at all."""
    return isinstance(error, _vorn.ProfileError) and \
        getattr(error, "reason", None) == "undeclared"


def validate_declared(
    path: PathLike,
    *,
    profile: Optional[ValidationProfile] = None,
    limits: Optional[_vorn.SafetyLimits] = None,
    data: Optional[bytes] = None,
    default_profile: Optional[ValidationProfile] = None,
    details: bool = False,
) -> List[Validation]:
    """Validates one file (or its bytes, when `data` is given) and returns one
    `Validation` per profile it was validated against.

    With a profile that one profile is used. Without one the document's declaration decides;
    a document that declares both PDF/A and PDF/UA conformance, which the single-profile
    functions refuse with ProfileError, is validated against each declared profile, and a
    document that declares none is validated against `default_profile` when one is given.
    With `details` the reports list every occurrence of every failed rule.
    """
    plain = _vorn.validate_pdf if data is None else _vorn.validate_pdf_bytes

    def validate(subject, **options):
        return plain(subject, details=details, **options)

    subject = path if data is None else data
    if profile is not None:
        return [Validation(profile, _outcome(validate, subject, profile, limits))]
    try:
        report = validate(subject, limits=limits)
        return [Validation(report.profile, report)]
    except _vorn.ProfileError as refused:
        first_error: BaseException = refused
    except FILE_ERRORS as error:
        return [Validation(None, error)]
    if default_profile is not None and is_undeclared(first_error):
        return [Validation(default_profile,
                           _outcome(validate, subject, default_profile, limits), True)]
    declared = _vorn.declared_profiles if data is None else _vorn.declared_profiles_bytes
    try:
        profiles = declared(subject, limits=limits)
    except FILE_ERRORS as error:
        return [Validation(None, error)]
    if len(profiles) < 2:
        return [Validation(None, first_error)]
    return [Validation(p, _outcome(validate, subject, p, limits)) for p in profiles]


def _outcome(validate, subject, profile, limits) -> Outcome:
    try:
        return validate(subject, profile=profile, limits=limits)
    except FILE_ERRORS as error:
        return error


def validate_many(
    paths: Iterable[PathLike],
    *,
    profile: ProfileArgument = None,
    limits: Optional[_vorn.SafetyLimits] = None,
    jobs: Optional[int] = None,
    default_profile: ProfileArgument = None,
    details: bool = False,
) -> Iterator[Tuple[PathLike, Outcome]]:
    """Validates files in `jobs` threads (default: the number of cores) and yields
    `(path, report or exception)` in the order of `paths`.

    The exception is the one `validate_pdf` raises for that file (`ParseError`,
    `SafetyLimitError`, `ProfileError`, `OSError`), or `TypeError` for an item that is not a
    path; other files go on. Without a profile, a document that declares both PDF/A and
    PDF/UA conformance yields one pair per declared profile, and one that declares none is
    validated against `default_profile` when it is given. With `details` the reports list every
    occurrence of every failed rule (`report.occurrences`). `paths` is read lazily, a few files
    ahead of the results, so it may be a generator over a large collection.

        for path, result in vorn.validate_many(paths, jobs=8):
            if isinstance(result, Exception):
                print(path, "not validated:", result)
            elif not result.is_compliant:
                print(path, [f.rule_id for f in result.failures])
    """
    chosen = profile_argument(profile)
    fallback = profile_argument(default_profile)
    if limits is not None and not isinstance(limits, _vorn.SafetyLimits):
        raise TypeError("limits must be a SafetyLimits or None")
    if not isinstance(details, bool):
        raise TypeError("details must be True or False")
    workers = jobs if jobs is not None else default_jobs()
    if workers < 1:
        raise ValueError("jobs must be at least 1")

    def run(path: PathLike) -> List[Validation]:
        try:
            os.fspath(path)
        except TypeError as error:
            # One stray item (a None, a number) is that item's problem, not the batch's.
            return [Validation(None, TypeError(f"not a path: {error}"))]
        return validate_declared(path, profile=chosen, limits=limits, default_profile=fallback,
                                 details=details)

    pending: deque[Tuple[PathLike, Future]] = deque()
    # Imported here: the command line, whose start-up counts on every run, never needs it.
    from concurrent.futures import ThreadPoolExecutor

    with ThreadPoolExecutor(max_workers=workers, thread_name_prefix="vorn") as pool:
        try:
            for path in paths:
                pending.append((path, pool.submit(run, path)))
                while len(pending) >= 2 * workers:
                    yield from _results(*pending.popleft())
            while pending:
                yield from _results(*pending.popleft())
        finally:
            for _, future in pending:
                future.cancel()


def _results(path: PathLike, future: Future) -> Iterator[Tuple[PathLike, Outcome]]:
    for validation in future.result():
        yield path, validation.outcome


def default_jobs() -> int:
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1
