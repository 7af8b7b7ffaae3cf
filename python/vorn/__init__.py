"""vorn: a fast and safe PDF/A and PDF/UA conformance validator."""

from vorn._enums import FailureCategory, ValidationProfile
from vorn._vorn import (
    ParseError,
    PdfDocument,
    PdfObjectId,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationOccurrence,
    ValidationReport,
    declared_profiles,
    declared_profiles_bytes,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)
from vorn._rules import RuleInfo, rules
from vorn.batch import validate_many

__all__ = [
    "FailureCategory",
    "ParseError",
    "PdfDocument",
    "PdfObjectId",
    "ProfileError",
    "RuleInfo",
    "SafetyLimitError",
    "SafetyLimits",
    "ValidationCheckCounts",
    "ValidationCounts",
    "ValidationError",
    "ValidationFailure",
    "ValidationOccurrence",
    "ValidationProfile",
    "ValidationReport",
    "declared_profiles",
    "declared_profiles_bytes",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "rules",
    "validate_pdf",
    "validate_pdf_bytes",
    "validate_many",
]

__version__ = "0.1.0"
