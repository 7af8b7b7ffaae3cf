"""Validating collections of PDF files on a Dask cluster (`pip install vorn[dask]`).

    from distributed import Client
    import vorn.dask

    client = Client("scheduler-host:8786")
    results = vorn.dask.validate_paths(paths, profile=None)   # a lazy Dask DataFrame
    table = results.compute()                                 # a pandas DataFrame

Each row is one file validated against one profile: `path`, `profile` (the code, such as
"2b"; missing when the file was not validated before a profile was settled), `compliant`
(missing when not validated), `failed_rules` (the distinct failed rule ids) and `error`
(missing, or the exception's class and message, such as "ParseError: ..."). The columns have
the same types in every partition, so `to_parquet` writes the frame as it is: `compliant` is
a nullable boolean and the others are strings, missing values read as `<NA>`
(`~results.error.isna()` selects the errors), and `failed_rules` holds the rule ids separated
by spaces (`results.failed_rules.str.split()` gives lists; the bag form gives lists).
A document that declares both PDF/A and PDF/UA conformance gives one row per declared profile;
with `default_profile`, one that declares none is validated against it.

Paths are read by the workers: local paths must be valid on every worker (shared storage);
paths with a protocol (s3://, gs://, https://, ...) are opened with fsspec, with
`storage_options`, and their bytes validated, so files can also come from object storage.
"""

from __future__ import annotations

from typing import Any, Dict, Iterable, List, Optional, Union

import dask.bag as db

from vorn import _vorn
from vorn.batch import FILE_ERRORS, ProfileArgument, profile_argument, validate_declared

COLUMNS = ("path", "profile", "compliant", "failed_rules", "error")


def _is_url(path: str) -> bool:
    protocol, separator, _ = path.partition("://")
    return bool(separator) and protocol.isidentifier() and protocol != "file"


def _read_remote(path: str, limit: int, storage_options: Optional[dict]) -> bytes:
    import fsspec

    with fsspec.open(path, "rb", **(storage_options or {})) as stream:
        # One byte past the limit is enough for the validator to refuse the input by size.
        return stream.read(limit + 1 if limit < (1 << 63) else -1)


def validate_one(
    path: str,
    profile=None,
    limits: Optional[_vorn.SafetyLimits] = None,
    storage_options: Optional[dict] = None,
    default_profile=None,
    details: bool = False,
) -> List[Dict[str, Any]]:
    """The result rows of one file (one per profile it was validated against); with `details`
    each also holds `occurrences`, every occurrence of every failed rule as a dict."""
    text = str(path)
    data = None
    if _is_url(text):
        limit = (limits or _vorn.SafetyLimits()).max_input_size
        try:
            data = _read_remote(text, limit, storage_options)
        except FILE_ERRORS as error:
            return [_row(text, None, error, details)]
    rows = []
    for chosen, outcome, _ in validate_declared(text, profile=profile, limits=limits, data=data,
                                                default_profile=default_profile,
                                                details=details):
        rows.append(_row(text, chosen.value if chosen is not None else None, outcome, details))
    return rows


def _occurrence(o) -> Dict[str, Any]:
    return {
        "rule": o.rule_id,
        "message": o.message,
        "object_id": None if o.object_id is None else
        {"object_number": o.object_id.object_number, "generation": o.object_id.generation},
        "page": o.page,
        "category": o.category.value,
    }


def _row(path: str, profile: Optional[str], outcome, details: bool = False) -> Dict[str, Any]:
    if isinstance(outcome, BaseException):
        row = {"path": path, "profile": profile, "compliant": None, "failed_rules": [],
               "error": f"{type(outcome).__name__}: {outcome}"}
        if details:
            row["occurrences"] = []
        return row
    row = {
        "path": path,
        "profile": outcome.profile.value,
        "compliant": outcome.is_compliant,
        "failed_rules": list(dict.fromkeys(f.rule_id for f in outcome.failures)),
        "error": None,
    }
    if details:
        row["occurrences"] = [_occurrence(o) for o in outcome.occurrences or []]
    return row


def _validate_partition(paths: Iterable[str], profile, limits, storage_options,
                        default_profile, details) -> List[dict]:
    rows: List[dict] = []
    for path in paths:
        rows.extend(validate_one(path, profile, limits, storage_options, default_profile,
                                 details))
    return rows


def _dtypes(details: bool) -> Dict[str, Any]:
    # Declared, never inferred: a partition whose errors are all missing would otherwise get
    # another type than one with an error, and Parquet refuses partitions that differ.
    import pandas as pd

    dtypes = {
        "path": pd.StringDtype(),
        "profile": pd.StringDtype(),
        "compliant": pd.BooleanDtype(),
        "failed_rules": pd.StringDtype(),
        "error": pd.StringDtype(),
    }
    if details:
        dtypes["occurrences"] = pd.StringDtype()
    return dtypes


def _frame(rows: List[dict], details: bool = False):
    """One partition's rows as a frame with the declared column types. The failed rule ids
    become one text, separated by spaces (rule ids hold none): Dask turns a column of Python
    lists into their printed form, and an Arrow list column does not read back from Parquet.
    For the same reason the occurrences are a JSON text, the list `output="bag"` gives."""
    import json

    import pandas as pd

    dtypes = _dtypes(details)
    columns = {name: [row[name] for row in rows] for name in dtypes}
    columns["failed_rules"] = [" ".join(rules) for rules in columns["failed_rules"]]
    if details:
        columns["occurrences"] = [json.dumps(found, ensure_ascii=False, separators=(",", ":"))
                                  for found in columns["occurrences"]]
    return pd.DataFrame({
        name: pd.Series(columns[name], dtype=dtype) for name, dtype in dtypes.items()
    })


def validate_paths(
    paths: Union[Iterable[str], db.Bag],
    *,
    profile: ProfileArgument = None,
    limits: Optional[_vorn.SafetyLimits] = None,
    output: str = "dataframe",
    partition_size: int = 8,
    storage_options: Optional[dict] = None,
    default_profile: ProfileArgument = None,
    details: bool = False,
) -> Union["dask.dataframe.DataFrame", db.Bag]:  # noqa: F821
    """Validates a collection of paths (a sequence, or a Dask bag of paths) on the current
    Dask scheduler and returns the per-file results, lazily: a Dask DataFrame with the
    columns of `COLUMNS` (`output="dataframe"`) or a bag of dicts (`output="bag"`).

    `partition_size` is the number of paths per task when `paths` is not a bag yet: small
    enough that a slow file holds up few others, large enough to keep the scheduler's
    per-task cost small. The profile and limits are checked here, before anything runs. With
    `details` every row also has `occurrences`: every occurrence of every failed rule with its
    page (a list of dicts in the bag, its JSON text in the frame).
    """
    chosen = profile_argument(profile)
    fallback = profile_argument(default_profile)
    if limits is not None and not isinstance(limits, _vorn.SafetyLimits):
        raise TypeError("limits must be a SafetyLimits or None")
    if output not in ("dataframe", "bag"):
        raise ValueError("output must be 'dataframe' or 'bag'")
    if isinstance(paths, db.Bag):
        bag = paths
    else:
        items = [str(p) for p in paths]
        bag = db.from_sequence(items, partition_size=max(1, partition_size)) if items else \
            db.from_sequence([], npartitions=1)
    if not isinstance(details, bool):
        raise TypeError("details must be True or False")
    rows = bag.map_partitions(_validate_partition, chosen, limits, storage_options, fallback,
                              details)
    if output == "bag":
        return rows
    import dask.dataframe as dd
    from dask import delayed

    parts = [delayed(_frame)(part, details) for part in rows.to_delayed()]
    return dd.from_delayed(parts, meta=_frame([], details), verify_meta=True)
