"""Module surface, argument conversion, profile selection and the mapping of errors to
exceptions, for all four validation functions."""

from __future__ import annotations

import ast
import inspect
import os
from pathlib import Path

import pytest

import vorn
from vorn import _vorn
from vorn._enums import FailureCategory, ValidationProfile

from pdf_builder import PdfBuilder
from samples import (
    MISSING_PROFILE,
    encrypted_document,
    minimal_document,
    pdfa1b_document,
    ua_document,
)

# Names the module registers, in registration order.
MODULE_NAMES = [
    "ValidationError",
    "ParseError",
    "SafetyLimitError",
    "ProfileError",
    "SafetyLimits",
    "PdfObjectId",
    "ValidationFailure",
    "ValidationOccurrence",
    "ValidationCounts",
    "ValidationCheckCounts",
    "PdfDocument",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "validate_pdf",
    "validate_pdf_bytes",
    "declared_profiles",
    "declared_profiles_bytes",
]

FUNCTION_SIGNATURES = [
    ("validate_pdf", "(path, *, profile=None, limits=None, details=False)"),
    ("validate_pdf_bytes", "(data, *, profile=None, limits=None, details=False)"),
    ("is_pdf_compliant", "(path, *, profile=None, limits=None)"),
    ("is_pdf_compliant_bytes", "(data, *, profile=None, limits=None)"),
]

ENCRYPTED = encrypted_document()


class Entry:
    """One of the four functions, called on a document given as bytes."""

    def __init__(self, name: str, directory: Path) -> None:
        self.name = name
        self.function = getattr(vorn, name)
        self.takes_path = not name.endswith("_bytes")
        self._directory = directory

    def __call__(self, data: bytes, **options: object):
        if self.takes_path:
            path = self._directory / "input.pdf"
            path.write_bytes(data)
            return self.function(path, **options)
        return self.function(data, **options)


@pytest.fixture(params=[name for name, _ in FUNCTION_SIGNATURES])
def entry(request, tmp_path: Path) -> Entry:
    return Entry(request.param, tmp_path)


# ---------------------------------------------------------------------------------------------
# Surface


@pytest.mark.parametrize("name, signature", FUNCTION_SIGNATURES)
def test_function_signature_is_exposed_without_further_docstring(name, signature):
    function = getattr(_vorn, name)
    assert function.__text_signature__ == signature
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ is None


def test_module_registers_its_names_in_order():
    registered = [name for name in vars(_vorn) if not name.startswith("_")]
    assert registered == MODULE_NAMES


def test_package_reexports_the_module_and_enums():
    for name in MODULE_NAMES:
        assert getattr(vorn, name) is getattr(_vorn, name)
    assert vorn.ValidationProfile is ValidationProfile
    assert vorn.FailureCategory is FailureCategory


def test_stub_declares_exactly_what_the_module_offers():
    stub = Path(_vorn.__file__).with_name("_vorn.pyi")
    if not stub.exists():
        stub = Path(vorn.__file__).with_name("_vorn.pyi")
    if not stub.exists():
        pytest.skip("no _vorn.pyi beside the module")
    tree = ast.parse(stub.read_text(encoding="utf-8"))
    declared: dict[str, set[str]] = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            members = set()
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not item.name.startswith("__"):
                    members.add(item.name)
                elif isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
                    members.add(item.target.id)
            declared[node.name] = members
        elif isinstance(node, ast.FunctionDef):
            declared[node.name] = set()
    assert sorted(declared) == sorted(MODULE_NAMES)
    for name, members in declared.items():
        runtime = getattr(_vorn, name)
        missing = {m for m in members if not hasattr(runtime, m)}
        assert not missing, f"{name}: stub declares {sorted(missing)}"
        if inspect.isclass(runtime) and not issubclass(runtime, BaseException):
            offered = {m for m in vars(runtime) if not m.startswith("_")}
            assert offered <= members, f"{name}: stub lacks {sorted(offered - members)}"


@pytest.mark.parametrize("name", ["ParseError", "SafetyLimitError", "ProfileError"])
def test_exception_classes(name):
    cls = getattr(_vorn, name)
    assert cls.__bases__ == (_vorn.ValidationError,)
    assert f"{cls.__module__}.{cls.__qualname__}" == f"_vorn.{name}"
    assert cls.__doc__ is None


def test_validation_error_is_a_plain_exception():
    base = _vorn.ValidationError
    assert base.__bases__ == (Exception,)
    assert f"{base.__module__}.{base.__qualname__}" == "_vorn.ValidationError"
    assert base.__doc__ is None


# ---------------------------------------------------------------------------------------------
# Arguments


class FsPath:
    """A minimal path-like object, to see the protocol used rather than a type check."""

    def __init__(self, path: os.PathLike | str | bytes) -> None:
        self._path = path

    def __fspath__(self):
        return self._path


@pytest.mark.parametrize(
    "convert",
    [str, os.fsencode, Path, lambda p: FsPath(str(p)), lambda p: FsPath(os.fsencode(p))],
    ids=["str", "bytes", "pathlib", "fspath-str", "fspath-bytes"],
)
def test_path_accepts_the_file_system_path_protocol(make_pdf, convert):
    path = make_pdf.write(ENCRYPTED)
    report = vorn.validate_pdf(convert(path), profile="1b")
    assert report.source == str(path)
    assert [f.rule_id for f in report.failures] == ["PDFA1B-ENCRYPTION-001"]
    assert vorn.is_pdf_compliant(convert(path), profile="1b") is False


def test_source_keeps_the_path_as_given(make_pdf, monkeypatch):
    path = make_pdf.write(ENCRYPTED, "relative.pdf")
    monkeypatch.chdir(path.parent)
    assert vorn.validate_pdf("relative.pdf", profile="1b").source == "relative.pdf"
    assert vorn.validate_pdf(f"./{path.name}", profile="1b").source == "./relative.pdf"


def test_data_accepts_bytes_and_bytes_subclasses():
    class Payload(bytes):
        pass

    for data in (ENCRYPTED, Payload(ENCRYPTED)):
        report = vorn.validate_pdf_bytes(data, profile="1b")
        assert report.source is None
        assert [f.rule_id for f in report.failures] == ["PDFA1B-ENCRYPTION-001"]
        assert vorn.is_pdf_compliant_bytes(data, profile="1b") is False


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda: vorn.validate_pdf(5), "path"),
        (lambda: vorn.validate_pdf(None), "path"),
        (lambda: vorn.is_pdf_compliant(3.5), "path"),
        (lambda: vorn.validate_pdf_bytes(bytearray(ENCRYPTED)), "data"),
        (lambda: vorn.validate_pdf_bytes(memoryview(ENCRYPTED)), "data"),
        (lambda: vorn.validate_pdf_bytes("%PDF-1.4"), "data"),
        (lambda: vorn.is_pdf_compliant_bytes(None), "data"),
        (lambda: vorn.validate_pdf_bytes(ENCRYPTED, limits={}), "limits"),
        (lambda: vorn.validate_pdf_bytes(ENCRYPTED, limits=5), "limits"),
        (lambda: vorn.is_pdf_compliant_bytes(ENCRYPTED, limits="default"), "limits"),
        (lambda: vorn.validate_pdf("x.pdf", limits=object()), "limits"),
    ],
)
def test_wrong_argument_types_name_the_argument(call, argument):
    with pytest.raises(TypeError, match=argument):
        call()


def test_profile_and_limits_are_keyword_only():
    with pytest.raises(TypeError):
        vorn.validate_pdf_bytes(ENCRYPTED, "1b")  # type: ignore[misc]
    with pytest.raises(TypeError):
        vorn.validate_pdf_bytes(ENCRYPTED, "1b", None)  # type: ignore[misc]
    assert vorn.validate_pdf_bytes(data=ENCRYPTED, profile="1b").profile.value == "1b"


@pytest.mark.parametrize(
    "call, error, text",
    [
        # data is converted before limits, limits before the profile...
        (lambda p: vorn.validate_pdf_bytes("x", profile=5, limits={}), TypeError, "data"),
        (lambda p: vorn.validate_pdf_bytes(ENCRYPTED, profile=5, limits={}), TypeError,
         "limits"),
        (lambda p: vorn.validate_pdf(5, profile="x", limits={}), TypeError, "path"),
        # ...and all of them before anything is read or validated.
        (lambda p: vorn.validate_pdf(p / "missing.pdf", profile="x"), ValueError, "x"),
        (lambda p: vorn.is_pdf_compliant(p / "missing.pdf", profile=5), TypeError, "profile"),
        (lambda p: vorn.validate_pdf_bytes(b"", profile="x",
                                           limits=vorn.SafetyLimits(max_input_size=0)),
         ValueError, "x"),
    ],
)
def test_arguments_are_converted_in_order_before_validation(tmp_path, call, error, text):
    with pytest.raises(error) as excinfo:
        call(tmp_path)
    assert type(excinfo.value) is error
    assert text in str(excinfo.value)


# ---------------------------------------------------------------------------------------------
# Profiles


@pytest.mark.parametrize(
    "text, code",
    [
        ("PDF/A-2b", "2b"),
        ("pdfa2b", "2b"),
        ("2B", "2b"),
        ("PDF/A-1b", "1b"),
        (" pdf_a_1b\t", "1b"),
        ("1A", "1a"),
        ("pdfa-2u", "2u"),
        ("PDFA_3A", "3a"),
        ("pdf/a-3u", "3u"),
        ("PDF/UA-1", "ua1"),
        ("pdfua1", "ua1"),
        ("ua-1", "ua1"),
        ("UA1", "ua1"),
        ("pdfa-ua1", "ua1"),
    ],
)
def test_profile_spellings(text, code):
    report = vorn.validate_pdf_bytes(minimal_document(), profile=text)
    assert report.profile is ValidationProfile(code)


@pytest.mark.parametrize("member", list(ValidationProfile), ids=lambda m: m.value)
def test_profile_enum_members_select_their_profile(member):
    report = vorn.validate_pdf_bytes(minimal_document(), profile=member)
    assert report.profile is member


def test_profile_text_subclass_is_text():
    class Code(str):
        pass

    assert vorn.validate_pdf_bytes(ENCRYPTED, profile=Code("3a")).profile is ValidationProfile("3a")


@pytest.mark.parametrize(
    "text", ["x", " x ", "", "pdfa", "pdfua", "PDF/A-4", "a1b", "1c", "ua2", "pdfa1", "PDF/A-1b x"]
)
def test_unknown_profile_text_raises_value_error_with_untrimmed_input(text):
    with pytest.raises(ValueError) as excinfo:
        vorn.validate_pdf_bytes(ENCRYPTED, profile=text)
    assert type(excinfo.value) is ValueError
    assert excinfo.value.args == (f"unknown validation profile: {text}",)


@pytest.mark.parametrize("profile", [5, 1.0, b"1b", ["1b"], object()], ids=repr)
def test_profile_of_another_type_raises_type_error(profile):
    with pytest.raises(TypeError) as excinfo:
        vorn.validate_pdf_bytes(ENCRYPTED, profile=profile)
    assert excinfo.value.args == ("profile must be a ValidationProfile, a string, or None",)


def test_every_function_converts_the_profile_alike(entry):
    with pytest.raises(ValueError) as excinfo:
        entry(ENCRYPTED, profile=" x ")
    assert excinfo.value.args == ("unknown validation profile:  x ",)
    with pytest.raises(TypeError) as excinfo:
        entry(ENCRYPTED, profile=5)
    assert excinfo.value.args == ("profile must be a ValidationProfile, a string, or None",)
    result = entry(ENCRYPTED, profile=ValidationProfile("2a"))
    assert result is False or result.profile is ValidationProfile("2a")


# ---------------------------------------------------------------------------------------------
# Errors


def test_garbage_raises_parse_error(entry):
    with pytest.raises(vorn.ParseError) as excinfo:
        entry(b"this is not a PDF file at all\n", profile="1b")
    (message,) = excinfo.value.args
    assert message.startswith("PDF parser rejected the input: ")
    assert len(message) > len("PDF parser rejected the input: ")


def test_no_profile_and_no_declaration_raises_profile_error(entry):
    with pytest.raises(vorn.ProfileError) as excinfo:
        entry(minimal_document())
    assert excinfo.value.args == (MISSING_PROFILE,)
    assert isinstance(excinfo.value, vorn.ValidationError)


def test_declared_profile_is_used_when_none_is_given(entry):
    result = entry(pdfa1b_document())
    if entry.name.startswith("validate"):
        assert result.profile is ValidationProfile("1b")
        assert result.is_compliant
    else:
        assert result is True


@pytest.mark.parametrize("function", [vorn.validate_pdf, vorn.is_pdf_compliant])
def test_missing_file_raises_file_not_found(tmp_path, function):
    with pytest.raises(FileNotFoundError) as excinfo:
        function(tmp_path / "missing.pdf", profile="1b")
    (message,) = excinfo.value.args
    assert message and not message.startswith("could not read input")


@pytest.mark.parametrize("function", [vorn.validate_pdf, vorn.is_pdf_compliant])
def test_directory_raises_os_error(tmp_path, function):
    with pytest.raises(OSError) as excinfo:
        function(tmp_path, profile="1b")
    assert not isinstance(excinfo.value, FileNotFoundError)
    (message,) = excinfo.value.args
    assert message and not message.startswith("could not read input")


def test_path_with_nul_byte_is_an_input_error(tmp_path):
    with pytest.raises(OSError) as excinfo:
        vorn.validate_pdf(str(tmp_path / "a\0b.pdf"), profile="1b")
    assert not isinstance(excinfo.value, FileNotFoundError)
    assert excinfo.value.args == ("file name contained an unexpected NUL byte",)


# ---------------------------------------------------------------------------------------------
# Compliance answers


@pytest.mark.parametrize(
    "data, profile",
    [
        (ENCRYPTED, "1b"),
        (ENCRYPTED, "2u"),
        (pdfa1b_document(), "1b"),
        (ua_document(), "ua1"),
        (ua_document(""), "ua1"),
        (minimal_document(), "1b"),
    ],
    ids=["encrypted-1b", "encrypted-2u", "pdfa1b", "ua-viewer-prefs", "ua-no-viewer-prefs",
         "no-xmp"],
)
def test_compliance_answer_agrees_with_the_full_report(make_pdf, data, profile):
    expected = vorn.validate_pdf_bytes(data, profile=profile).is_compliant
    assert vorn.is_pdf_compliant_bytes(data, profile=profile) is expected
    assert vorn.is_pdf_compliant(make_pdf.write(data), profile=profile) is expected


@pytest.mark.parametrize(
    "data, profile",
    [
        (ENCRYPTED, "1b"),
        (ENCRYPTED, "3a"),
        (ua_document(""), "ua1"),
        # Without an XMP packet no identification can hold, whatever else the file contains.
        (minimal_document(), "1b"),
        (minimal_document(), "2b"),
        (ua_document(), "ua1"),
    ],
    ids=["encrypted-1b", "encrypted-3a", "ua-no-viewer-prefs", "no-xmp-1b", "no-xmp-2b",
         "no-xmp-ua1"],
)
def test_non_compliant_documents_answer_false(data, profile):
    assert vorn.is_pdf_compliant_bytes(data, profile=profile) is False


def test_pdfa1b_sample_is_compliant(make_pdf):
    data = pdfa1b_document()
    assert vorn.is_pdf_compliant_bytes(data, profile="1b") is True
    assert vorn.is_pdf_compliant(make_pdf.write(data), profile=ValidationProfile("1b")) is True


def test_floor_decodes_every_stream_once_from_a_path_or_bytes(tmp_path: Path):
    # The benchmarks' floor: streams decoded and their decoded size; a stream the reader
    # cannot decode is passed over.
    builder = PdfBuilder()
    builder.minimal_document(pages=2, content=[b"a" * 100, b"b" * 50],
                             content_filter="FlateDecode")
    builder.add_stream("<< /Filter /DCTDecode >>", b"\xff" * 20)
    data = builder.build()
    path = tmp_path / "floor.pdf"
    path.write_bytes(data)
    assert _vorn._floor(data) == (2, 150)
    assert _vorn._floor(path) == (2, 150)
    with pytest.raises(vorn.ParseError):
        _vorn._floor(b"not a PDF")
