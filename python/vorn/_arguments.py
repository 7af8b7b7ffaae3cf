"""The argument types that the command line and the validation service share: whole numbers
and seconds above zero, a worker's memory limit, and a safety limit written NAME=VALUE. A leaf
module, so that `vorn serve` and `vorn` need not import each other for them."""

from __future__ import annotations

import argparse
from typing import List

from vorn import _vorn

_SUFFIXES = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
_UNLIMITED = (1 << 64) - 1


# The address space a worker has taken before it opens any file is about 75 MB here (the
# interpreter, vorn and the libraries it links); below this limit not even a tiny file fits,
# and every file would read as needing too much memory.
MIN_MAX_MEMORY_MB = 128


def memory_megabytes(text: str) -> int:
    value = positive_int(text)
    if value < MIN_MAX_MEMORY_MB:
        raise argparse.ArgumentTypeError(
            f"{value} MB is less than a worker needs before it opens any file; use at least "
            f"{MIN_MAX_MEMORY_MB}")
    return value


def positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text}")
    return value


def positive_seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text}") from None
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be more than 0: {text}")
    return value


def limit_names() -> List[str]:
    """The safety limits' names in the order SafetyLimits takes them: the extension module
    holds the one list, so a new limit needs no change here."""
    import inspect

    return list(inspect.signature(_vorn.SafetyLimits).parameters)


def limit(text: str) -> tuple:
    name, sep, value = text.partition("=")
    name = name.strip().replace("-", "_")
    names = limit_names()
    if not sep or name not in names:
        raise argparse.ArgumentTypeError(
            f"expected NAME=VALUE with NAME one of {', '.join(names)}: {text}")
    value = value.strip().lower()
    if value == "max":
        return name, _UNLIMITED
    factor = _SUFFIXES.get(value[-1:], 1)
    digits = value[:-1] if factor > 1 else value
    try:
        number = int(digits) * factor
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number or 'max': {text}") from None
    if not 0 <= number <= _UNLIMITED:
        raise argparse.ArgumentTypeError(f"out of range: {text}")
    return name, number
