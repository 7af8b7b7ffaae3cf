"""Every Python example of the README runs as written, against small fixture documents: the
places it names (invoice.pdf, /archive, a Dask scheduler, /shared/...) are replaced by a
folder of fixtures and a local cluster, nothing else of the code is touched."""

from __future__ import annotations

import os
import re
from pathlib import Path

import pytest

import vorn
from samples import minimal_document, out_of_range_integer_document, pdfa1b_document
from sources import header_limits

README = Path(__file__).resolve().parents[2] / "README.md"
# The one rule the non-compliant fixture breaks.
FAILED_RULE = vorn.validate_pdf_bytes(out_of_range_integer_document()).failures[0].rule_id
BLOCKS = re.findall(r"^```python\n(.*?)^```", README.read_text(encoding="utf-8"), re.M | re.S)


def block_using(marker: str) -> str:
    found = [block for block in BLOCKS if marker in block]
    assert len(found) == 1, f"expected one README example using {marker}"
    return found[0]


@pytest.fixture
def archive(tmp_path: Path) -> Path:
    """Twenty documents, so that a partition of sixteen holds both readable and unreadable
    files and another only readable ones: the mix that once gave partitions different column
    types."""
    folder = tmp_path / "archive"
    (folder / "inner").mkdir(parents=True)
    makers = [pdfa1b_document, out_of_range_integer_document, minimal_document]
    for i in range(18):
        (folder / f"doc{i:02}.pdf").write_bytes(makers[i % 3]())
    (folder / "inner" / "broken.pdf").write_bytes(b"%PDF-1.4\nnot much of a PDF\n")
    (folder / "inner" / "empty.pdf").write_bytes(b"")
    return folder


def run(code: str, replacements: dict, cwd: Path) -> dict:
    for old, new in replacements.items():
        assert old in code, old
        code = code.replace(old, new)
    namespace: dict = {"__name__": "readme_example"}
    before = os.getcwd()
    os.chdir(cwd)
    try:
        exec(compile(code, "README.md", "exec"), namespace)
    finally:
        os.chdir(before)
    return namespace


def test_every_python_example_is_covered():
    covered = {"vorn.validate_pdf(", "vorn.validate_many(", "vorn.dask.validate_paths("}
    assert all(any(marker in block for marker in covered) for block in BLOCKS)


def test_python_api_example(tmp_path, capsys):
    (tmp_path / "invoice.pdf").write_bytes(pdfa1b_document())
    namespace = run(block_using("vorn.validate_pdf("), {}, tmp_path)
    # A PDF/A-1b document checked as PDF/A-2b fails on its declared part.
    assert namespace["ok"] is False
    assert namespace["report"].profile.value == "ua1"
    out = capsys.readouterr().out
    assert '"profile":"2b","compliant":false' in out
    assert "PDFA2B-ID-PART-001 ISO 19005-2 6.6.4 The XMP metadata must declare" in out


def test_validate_many_example(archive, capsys):
    run(block_using("vorn.validate_many("), {'"/archive"': repr(str(archive))}, archive)
    lines = capsys.readouterr().out.splitlines()
    assert sum("not validated:" in line for line in lines) == 8  # 6 undeclared, 2 unreadable
    assert sum(f"'{FAILED_RULE}'" in line for line in lines) == 6


def test_dask_example(archive, tmp_path):
    pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    pd = pytest.importorskip("pandas")
    results_folder = tmp_path / "results"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        namespace = run(block_using("vorn.dask.validate_paths("), {
            '"scheduler.example.internal:8786"': repr(cluster.scheduler_address),
            '"/shared/archive"': repr(str(archive)),
            '"/shared/results/"': repr(str(results_folder)),
        }, tmp_path)
        namespace["client"].close()
    assert len(namespace["errors"]) == 8
    assert len(namespace["failing"]) == 6
    written = pd.read_parquet(results_folder)
    assert len(written) == 20
    assert written.compliant.isna().sum() == 8
    assert sorted(written.failed_rules.unique()) == ["", FAILED_RULE]


def test_safety_limits_table_lists_every_limit_with_its_default():
    text = README.read_text(encoding="utf-8")
    section = text[text.index("## Safety limits"):]
    section = section[:section.index("\n## ", 1)]
    listed = []
    for row in re.findall(r"^\| `.*$", section, re.M):
        names_cell, default_cell = row.split("|")[1:3]
        number, _, unit = default_cell.strip().partition(" ")
        default = int(number) << {"": 0, "KiB": 10, "MiB": 20, "GiB": 30}[unit]
        listed += [(name, default) for name in re.findall(r"`(max_\w+)`", names_cell)]
    assert listed == header_limits()
