"""vorn.dask on a local cluster of two worker processes gives the results of serial
validation."""

from __future__ import annotations

import pytest

pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import dask.bag as db  # noqa: E402
import pandas as pd  # noqa: E402

import vorn  # noqa: E402
import vorn.dask  # noqa: E402
from vorn.batch import validate_declared  # noqa: E402

from harness import CORPUS, needs_corpus  # noqa: E402
from samples import both_declared_document  # noqa: E402


def serial_rows(paths) -> list[dict]:
    rows = []
    for path in paths:
        for profile, outcome, _ in validate_declared(str(path)):
            if isinstance(outcome, Exception):
                rows.append((str(path), profile and profile.value, None, (),
                             f"{type(outcome).__name__}: {outcome}"))
            else:
                rows.append((str(path), outcome.profile.value, outcome.is_compliant,
                             tuple(dict.fromkeys(f.rule_id for f in outcome.failures)), None))
    return rows


def frame_rows(frame: pd.DataFrame) -> list[tuple]:
    def value(v):
        return None if not isinstance(v, (list, tuple)) and pd.isna(v) else v

    return [(row.path, value(row.profile), value(row.compliant), tuple(row.failed_rules.split()),
             value(row.error)) for row in frame.itertuples(index=False)]


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with cluster, distributed.Client(cluster) as client:
        yield client


@needs_corpus
def test_a_cluster_gives_the_results_of_serial_validation(client, tmp_path):
    both = tmp_path / "both.pdf"
    both.write_bytes(both_declared_document())
    paths = sorted((CORPUS / "PDF_A-1b" / "6.1 File structure").rglob("*.pdf"))
    paths += [both, tmp_path / "missing.pdf"]
    frame = vorn.dask.validate_paths(paths, partition_size=5)
    assert list(frame.columns) == list(vorn.dask.COLUMNS)
    assert frame.npartitions > 2
    computed = frame.compute()
    assert frame_rows(computed) == serial_rows(paths)
    # The same column types in every partition, whatever its rows hold.
    for part in range(frame.npartitions):
        assert dict(frame.get_partition(part).compute().dtypes) == dict(frame.dtypes)
    assert str(frame.dtypes["compliant"]) == "boolean"
    assert computed[computed.path == str(both)].profile.tolist() == ["1b", "ua1"]

    # The bag form, from a bag of paths, with a profile given.
    some = [str(p) for p in paths[:6]]
    bag = vorn.dask.validate_paths(db.from_sequence(some, npartitions=2), profile="2b",
                                   output="bag")
    rows = bag.compute()
    assert [r["profile"] for r in rows] == ["2b"] * 6
    expected = [vorn.validate_pdf(p, profile="2b").is_compliant for p in paths[:6]]
    assert [r["compliant"] for r in rows] == expected


def test_arguments_are_checked_before_anything_runs():
    with pytest.raises(ValueError, match="unknown validation profile: 9z"):
        vorn.dask.validate_paths(["a.pdf"], profile="9z")
    with pytest.raises(ValueError):
        vorn.dask.validate_paths(["a.pdf"], output="table")
