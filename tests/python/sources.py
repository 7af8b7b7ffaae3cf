"""The lists the tests read from the C++ sources, where each is written once: the safety
limits with their defaults, and the rules total of each profile. A test that compares the
binding, the command line, the stub or the README with one of these checks that place against
its source; a test that needs the number takes it from here instead of copying it."""

from __future__ import annotations

import re
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
CORE = REPOSITORY / "src" / "vorn" / "core"


def header_limits() -> list[tuple[str, int]]:
    """(name, default) of every safety limit, in member order, as src/vorn/core/limits.hpp
    declares them: the list the binding, the command line, the stub and the README follow."""
    header = (CORE / "limits.hpp").read_text(encoding="utf-8")
    body = header[header.index("struct SafetyLimits {"):]
    body = body[:body.index("};")]
    found = [(name, int(value)) for name, value in
             re.findall(r"^\s*std::uint64_t (max_\w+) = (\d+);$", body, re.M)]
    assert found, "the limits of limits.hpp were not found"
    return found


def profile_rule_totals() -> dict[str, int]:
    """The rules total of each profile by its code, in declaration order, as
    src/vorn/core/profile.cpp declares it (the checks column of its profile table)."""
    source = (CORE / "profile.cpp").read_text(encoding="utf-8")
    found = {code: int(checks) for code, checks in re.findall(
        r'\{"([0-9a-z]+)", \d+, (?:\'[a-z]\'|0), (\d+), "[A-Z0-9]*"\}', source)}
    assert found, "the profile table of profile.cpp was not found"
    return found
