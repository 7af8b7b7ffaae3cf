"""Enumerations the extension module accepts and hands back."""

from __future__ import annotations

import enum


class ValidationProfile(str, enum.Enum):
    """A conformance profile; its value is the profile's code."""

    PDF_A_1B = "1b"
    PDF_A_1A = "1a"
    PDF_A_2B = "2b"
    PDF_A_2A = "2a"
    PDF_A_2U = "2u"
    PDF_A_3B = "3b"
    PDF_A_3A = "3a"
    PDF_A_3U = "3u"
    PDF_UA_1 = "ua1"

    def __str__(self) -> str:
        return self.value


class FailureCategory(str, enum.Enum):
    """Whether a failed rule is about metadata or about conformance in general."""

    METADATA = "metadata"
    CONFORMANCE = "conformance"

    def __str__(self) -> str:
        return self.value
