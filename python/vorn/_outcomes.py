"""The record of one file's outcome that the command line, its worker processes and the
validation service share: a report, or why there is none (`NotValidated`), per file and
profile (`FileResult`), and the totals over a batch (`Summary`)."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple

from vorn import _vorn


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
