"""Validating many files: finding them, validating each against the profiles it is meant for,
and the record of one file's outcome that the command line, its workers and `vorn.dask` share.

`validate_many` is the Python entry point: it validates in threads, which run in parallel
because the core releases the interpreter lock while it validates.
"""

from __future__ import annotations

import os
import sys
from collections import deque
from dataclasses import dataclass, field
from typing import (IO, TYPE_CHECKING, Iterable, Iterator, List, NamedTuple, Optional, Sequence,
                    Tuple, Union)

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


# ---------------------------------------------------------------------------------------------
# Finding the files


def is_pdf_name(name: str) -> bool:
    return name.lower().endswith(".pdf")


def walk_folder(folder: str) -> List[str]:
    """The PDF files below a folder (names ending in .pdf in any case), in a stable order:
    names sorted within each folder, a folder's files before its subfolders. Symbolic links
    to folders are not followed, so a link cycle cannot make the walk endless."""
    found: List[str] = []

    def fail(error: OSError) -> None:
        raise error

    for root, folders, files in os.walk(folder, onerror=fail):
        folders.sort()
        found.extend(os.path.join(root, name) for name in sorted(files) if is_pdf_name(name))
    return found


@dataclass
class Input:
    """One path to validate, or the reason a named path gave none."""

    path: str
    error: Optional["NotValidated"] = None


def read_path_list(source: IO[str], *, null_separated: bool = False) -> List[str]:
    """Paths listed on a stream: one per line (blank lines ignored), or separated by NUL
    characters as `find -print0` writes them, which allows any character in a name."""
    if null_separated:
        return [entry for entry in source.read().split("\0") if entry]
    lines = [line.rstrip("\r\n") for line in source]
    return [line for line in lines if line.strip()]


def collect_inputs(arguments: Sequence[str], stdin: Optional[IO[str]] = None, *,
                   null_separated: bool = False) -> List[Input]:
    """Expands the command-line paths: files as given, folders walked, "-" replaced by the
    paths listed on standard input (see `read_path_list`). A folder that cannot be read, or
    holds no PDF file, becomes an input with an error: it was asked for and nothing of it was
    validated."""
    inputs: List[Input] = []
    for argument in arguments:
        if argument == "-":
            source = stdin if stdin is not None else sys.stdin
            listed = read_path_list(source, null_separated=null_separated)
            inputs.extend(collect_inputs(listed, None))
        elif os.path.isdir(argument):
            try:
                files = walk_folder(argument)
            except OSError as error:
                inputs.append(Input(argument, NotValidated.from_exception(error)))
                continue
            if not files:
                inputs.append(Input(argument, NotValidated(
                    "input", "NotFound", "no PDF files found in this folder")))
            inputs.extend(Input(path) for path in files)
        else:
            inputs.append(Input(argument))
    return inputs


# ---------------------------------------------------------------------------------------------
# Outcomes


@dataclass(frozen=True)
class NotValidated:
    """Why a file has no report. `reason` groups errors for the summary ("parse error",
    "safety limit", "undeclared", "unsupported", "profile", "input", "crash", "timeout",
    "memory"); `kind` names the exception or event; `message` is its text, for the two
    profile reasons with what to do about it."""

    reason: str
    kind: str
    message: str

    @staticmethod
    def from_exception(error: BaseException) -> "NotValidated":
        kind = type(error).__name__
        message = str(error)
        if isinstance(error, _vorn.ParseError):
            reason = "parse error"
        elif isinstance(error, _vorn.SafetyLimitError):
            reason = "safety limit"
        elif isinstance(error, _vorn.ProfileError):
            reason = getattr(error, "reason", None) or "profile"
            if reason == "undeclared":
                message = ("the document declares no PDF/A or PDF/UA profile; name the profile "
                           "to check it against with --profile, or with --default-profile for "
                           "the files that declare none")
            elif reason == "unsupported":
                message = (f"the document declares {error.declared_profile}, which vorn does not "
                           f"check; name a profile to check it against with --profile")
            else:
                reason = "profile"
        elif isinstance(error, MemoryError):
            reason = "memory"
        else:
            reason = "input"
        if isinstance(error, OSError) and error.strerror and error.filename is not None and \
                message.startswith("[Errno"):
            # Python's own text repeats the file name, which the output shows anyway.
            message = error.strerror
        return NotValidated(reason, kind, message)

    @property
    def counts_as_non_compliant(self) -> bool:
        """A document that declares no conformance at all is not a conforming PDF/A or PDF/UA
        file, which is a verdict and not a failure to give one."""
        return self.reason == "undeclared"


@dataclass
class FileResult:
    """One validation of one file: a report, or why there is none. A file validated against
    two declared profiles has two results with the same index."""

    index: int
    path: str
    profile: Optional[str] = None  # the profile code, when known
    report: Optional[_vorn.ValidationReport] = None
    error: Optional[NotValidated] = None
    seconds: float = 0.0
    # The profile was the --default-profile, taken because the document declares none.
    assumed: bool = False

    @property
    def verdict(self) -> str:
        """"pass", "fail" or "error"."""
        if self.report is None:
            return "error"
        return "pass" if self.report.is_compliant else "fail"

    @property
    def failed_rules(self) -> List[str]:
        """The distinct failed rule ids, in report order."""
        if self.report is None:
            return []
        return list(dict.fromkeys(f.rule_id for f in self.report.failures))


def display_path(path: Union[str, bytes]) -> str:
    """A path as text that can always be printed: undecodable bytes become U+FFFD."""
    raw = path if isinstance(path, bytes) else os.fsencode(path)
    return raw.decode("utf-8", "replace")


@dataclass
class Summary:
    """Totals over a batch. A file counts once, by its worst result: not validated over
    non-compliant over compliant."""

    files: int = 0
    reports: int = 0
    compliant: int = 0
    non_compliant: int = 0
    not_validated: int = 0
    reasons: dict = field(default_factory=dict)
    rule_files: dict = field(default_factory=dict)
    seconds: float = 0.0

    def add_file(self, results: Sequence[FileResult]) -> None:
        self.files += 1
        self.reports += sum(1 for r in results if r.report is not None)
        verdicts = {r.verdict for r in results}
        if "error" in verdicts:
            self.not_validated += 1
            for reason in sorted({r.error.reason for r in results if r.error is not None}):
                self.reasons[reason] = self.reasons.get(reason, 0) + 1
        elif "fail" in verdicts:
            self.non_compliant += 1
        else:
            self.compliant += 1
        rules = {rule for r in results for rule in r.failed_rules}
        for rule in rules:
            self.rule_files[rule] = self.rule_files.get(rule, 0) + 1

    def top_rules(self, count: int = 10) -> List[Tuple[str, int]]:
        ranked = sorted(self.rule_files.items(), key=lambda item: (-item[1], item[0]))
        return ranked[:count]

    @property
    def files_per_second(self) -> float:
        return self.files / self.seconds if self.seconds > 0 else 0.0

    def as_dict(self) -> dict:
        return {
            "files": self.files,
            "reports": self.reports,
            "compliant": self.compliant,
            "non_compliant": self.non_compliant,
            "not_validated": self.not_validated,
            "not_validated_by_reason": dict(sorted(self.reasons.items())),
            "top_failed_rules": [{"rule": r, "files": n} for r, n in self.top_rules()],
            "seconds": round(self.seconds, 3),
            "files_per_second": round(self.files_per_second, 2),
        }

    def text(self) -> str:
        lines = [
            f"{self.files} file(s) in {self.seconds:.2f} s ({self.files_per_second:.1f} files/s)",
            f"  compliant      {self.compliant}",
            f"  non-compliant  {self.non_compliant}",
            f"  not validated  {self.not_validated}",
        ]
        if self.reasons:
            reasons = ", ".join(f"{reason} {n}" for reason, n in sorted(self.reasons.items()))
            lines[-1] += f" ({reasons})"
        top = self.top_rules()
        if top:
            lines.append("Failed rules by number of files:")
            width = max(len(rule) for rule, _ in top)
            lines.extend(f"  {rule:<{width}}  {n}" for rule, n in top)
        return "\n".join(lines) + "\n"
