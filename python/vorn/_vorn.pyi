import os
from typing import Optional, Union, final

from vorn._enums import FailureCategory, ValidationProfile

_Profile = Union[str, ValidationProfile, None]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class ValidationError(Exception): ...
class ParseError(ValidationError): ...
class SafetyLimitError(ValidationError): ...
class ProfileError(ValidationError):
    # "undeclared" (no PDF/A or PDF/UA declaration), "unsupported" (a part this validator
    # does not check, named by declared_profile, such as "PDF/A-4f") or "invalid".
    reason: Optional[str]
    declared_profile: Optional[str]

class SafetyLimits:
    DEFAULT_MAX_INPUT_SIZE: int
    DEFAULT_MAX_DECODED_STREAM_SIZE: int
    DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE: int
    DEFAULT_MAX_FORM_INVOCATIONS: int
    DEFAULT_MAX_OBJECT_COUNT: int
    DEFAULT_MAX_REFERENCE_DEPTH: int
    DEFAULT_MAX_XREF_REVISIONS: int
    DEFAULT_MAX_TABLE_SPAN: int
    DEFAULT_MAX_TABLE_GRID_ROWS: int
    DEFAULT_MAX_TABLE_GRID_COLUMNS: int
    DEFAULT_MAX_TABLE_GRID_CELLS: int
    DEFAULT_MAX_UNICODE_CMAP_MAPPINGS: int
    max_input_size: int
    max_decoded_stream_size: int
    max_total_decoded_content_size: int
    max_form_invocations: int
    max_object_count: int
    max_reference_depth: int
    max_xref_revisions: int
    max_table_span: int
    max_table_grid_rows: int
    max_table_grid_columns: int
    max_table_grid_cells: int
    max_unicode_cmap_mappings: int
    def __init__(
        self,
        *,
        max_input_size: Optional[int] = None,
        max_decoded_stream_size: Optional[int] = None,
        max_total_decoded_content_size: Optional[int] = None,
        max_form_invocations: Optional[int] = None,
        max_object_count: Optional[int] = None,
        max_reference_depth: Optional[int] = None,
        max_xref_revisions: Optional[int] = None,
        max_table_span: Optional[int] = None,
        max_table_grid_rows: Optional[int] = None,
        max_table_grid_columns: Optional[int] = None,
        max_table_grid_cells: Optional[int] = None,
        max_unicode_cmap_mappings: Optional[int] = None,
    ) -> None: ...
    @staticmethod
    def unlimited() -> SafetyLimits: ...

@final
class PdfObjectId:
    @property
    def object_number(self) -> int: ...
    @property
    def generation(self) -> int: ...

@final
class ValidationFailure:
    @property
    def rule_id(self) -> str: ...
    @property
    def message(self) -> str: ...
    @property
    def object_id(self) -> Optional[PdfObjectId]: ...
    @property
    def category(self) -> FailureCategory: ...
    # The page of the failure's first occurrence; only in a report made with details.
    @property
    def page(self) -> Optional[int]: ...

@final
class ValidationOccurrence:
    @property
    def rule_id(self) -> str: ...
    @property
    def message(self) -> str: ...
    @property
    def object_id(self) -> Optional[PdfObjectId]: ...
    @property
    def page(self) -> Optional[int]: ...
    @property
    def category(self) -> FailureCategory: ...

@final
class ValidationCounts:
    @property
    def total(self) -> int: ...
    @property
    def passed(self) -> int: ...
    @property
    def failed(self) -> int: ...

@final
class ValidationCheckCounts:
    @property
    def failed(self) -> int: ...

@final
class PdfDocument:
    @property
    def version(self) -> str: ...
    @property
    def encrypted(self) -> bool: ...
    @property
    def page_count(self) -> int: ...
    @property
    def object_count(self) -> int: ...

@final
class ValidationReport:
    @property
    def source(self) -> Optional[str]: ...
    @property
    def profile(self) -> ValidationProfile: ...
    @property
    def is_compliant(self) -> bool: ...
    @property
    def rules(self) -> ValidationCounts: ...
    @property
    def checks(self) -> ValidationCheckCounts: ...
    @property
    def document(self) -> PdfDocument: ...
    @property
    def failures(self) -> list[ValidationFailure]: ...
    # None in a report made without details.
    @property
    def occurrences(self) -> Optional[list[ValidationOccurrence]]: ...
    @property
    def occurrences_omitted(self) -> Optional[dict[str, int]]: ...
    def to_json(self, *, details: bool = False) -> str: ...

def validate_pdf(
    path: _Path,
    *,
    profile: _Profile = None,
    limits: Optional[SafetyLimits] = None,
    details: bool = False,
) -> ValidationReport: ...
def validate_pdf_bytes(
    data: bytes,
    *,
    profile: _Profile = None,
    limits: Optional[SafetyLimits] = None,
    details: bool = False,
) -> ValidationReport: ...
def is_pdf_compliant(
    path: _Path, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None
) -> bool: ...
def is_pdf_compliant_bytes(
    data: bytes, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None
) -> bool: ...
def declared_profiles(
    path: _Path, *, limits: Optional[SafetyLimits] = None
) -> list[ValidationProfile]: ...
def declared_profiles_bytes(
    data: bytes, *, limits: Optional[SafetyLimits] = None
) -> list[ValidationProfile]: ...
