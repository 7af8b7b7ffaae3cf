"""Command line: validate PDF files and folders of them, in parallel worker processes.

Exit status: 0 when every file is compliant, 1 when any file is not, 2 when any file could
not be validated (the other files are still validated) or the command itself is wrong.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
from typing import Dict, Iterable, Iterator, List, Optional, Sequence

import vorn
from vorn import _vorn
from vorn._enums import ValidationProfile
from vorn._output import FORMATS, make_writer
from vorn._pool import PoolError, run_pool
from vorn._progress import Progress
from vorn.batch import (
    FileResult,
    Summary,
    collect_inputs,
    default_jobs,
    display_path,
    parse_profile,
)

_LIMIT_NAMES = [
    "max_input_size", "max_decoded_stream_size", "max_total_decoded_content_size",
    "max_form_invocations", "max_object_count", "max_reference_depth", "max_xref_revisions",
    "max_table_span", "max_table_grid_rows", "max_table_grid_columns", "max_table_grid_cells",
    "max_unicode_cmap_mappings",
]
_SUFFIXES = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
_UNLIMITED = (1 << 64) - 1


class _ProfileAction(argparse.Action):
    """Checks the profile while parsing, so that a wrong one ends the command before any
    file, with one line naming it."""

    def __call__(self, parser, namespace, value, option_string=None):
        profile = parse_profile(value)
        if profile is None:
            parser.exit(2, f"vorn: unknown validation profile: {value} (accepted: "
                           f"{', '.join(p.value for p in ValidationProfile)})\n")
        setattr(namespace, self.dest, profile)


def _positive_int(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text}")
    return value


def _positive_seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text}") from None
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be more than 0: {text}")
    return value


def _limit(text: str) -> tuple:
    name, sep, value = text.partition("=")
    name = name.strip().replace("-", "_")
    if not sep or name not in _LIMIT_NAMES:
        raise argparse.ArgumentTypeError(
            f"expected NAME=VALUE with NAME one of {', '.join(_LIMIT_NAMES)}: {text}")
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


def _parser() -> argparse.ArgumentParser:
    spellings = ", ".join(p.value for p in ValidationProfile)
    parser = argparse.ArgumentParser(
        prog="vorn",
        description="Validate PDF files against PDF/A and PDF/UA profiles. Files are "
        "validated in worker processes, so a file that crashes, hangs or exhausts memory "
        "costs only itself.",
        epilog="Exit status: 0 all compliant, 1 any file not compliant, 2 any file not "
        "validated.",
    )
    parser.add_argument(
        "paths", nargs="+", metavar="PATH",
        help="a PDF file, a folder (searched recursively for *.pdf in any case), or - to read "
        "paths from standard input, one per line")
    parser.add_argument(
        "--profile", metavar="P", action=_ProfileAction,
        help=f"profile to validate against: {spellings}; spellings such as PDF/A-2b, pdfa_2b, "
        "2B and PDF/UA-1 are accepted. By default each file's declared profile; a file that "
        "declares both PDF/A and PDF/UA is validated against both")
    parser.add_argument(
        "--format", choices=FORMATS, default="text",
        help="text: full reports, or one line per file when writing to a terminal; json: one "
        "document for the batch; jsonl: one report per line; junit: JUnit XML; html: a "
        "self-contained page with a sortable, filterable table (default: text)")
    parser.add_argument(
        "--json", dest="format", action="store_const", const="jsonl",
        help="the same as --format jsonl")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the output to FILE instead of standard output")
    parser.add_argument(
        "--verbose", "-v", action=argparse.BooleanOptionalAction, default=None,
        help="text format: print full reports (the default unless writing to a terminal); "
        "--no-verbose prints one line per file")
    parser.add_argument("--quiet", "-q", action="store_true",
                        help="no progress bar and no summary")
    parser.add_argument(
        "--summary", action="store_true",
        help="print the summary on standard error also when it is not a terminal")
    parser.add_argument("--jobs", "-j", type=_positive_int, default=None, metavar="N",
                        help=f"worker processes (default: the number of cores, {default_jobs()})")
    parser.add_argument("--timeout", type=_positive_seconds, default=None, metavar="SECONDS",
                        help="give up on a file after this long (default: no limit)")
    parser.add_argument(
        "--max-memory", type=_positive_int, default=None, metavar="MB",
        help="address-space limit of each worker process in MiB (default: no limit)")
    parser.add_argument("--order", choices=("input", "finish"), default="input",
                        help="print results in input order or as files finish "
                        "(default: input)")
    parser.add_argument(
        "--limit", type=_limit, action="append", default=[], metavar="NAME=VALUE",
        help="change a safety limit, e.g. max_decoded_stream_size=256M or "
        "max_object_count=max (repeatable); raise limits only for trusted files")
    parser.add_argument("--version", action="version", version=f"vorn {vorn.__version__}")
    return parser


def _in_order(batches: Iterable[List[FileResult]], order: str) -> Iterator[List[FileResult]]:
    if order == "finish":
        yield from batches
        return
    waiting: Dict[int, List[FileResult]] = {}
    following = 0
    for results in batches:
        waiting[results[0].index] = results
        while following in waiting:
            yield waiting.pop(following)
            following += 1


def _status(results: Sequence[FileResult], status: int) -> int:
    for result in results:
        if result.verdict == "error":
            status = 2
        elif result.verdict == "fail" and status == 0:
            status = 1
    return status


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = _parser().parse_args(argv)
    limits = None
    if args.limit:
        limits = _vorn.SafetyLimits()
        for name, value in args.limit:
            setattr(limits, name, value)

    inputs = collect_inputs(args.paths)
    if not inputs:
        print("vorn: no files to validate", file=sys.stderr)
        return 2

    stream = sys.stdout
    if args.output:
        try:
            stream = open(args.output, "w", encoding="utf-8", newline="\n")
        except OSError as error:
            print(f"vorn: {args.output}: {error.strerror or error}", file=sys.stderr)
            return 2
    verbose = args.verbose if args.verbose is not None else not stream.isatty()
    writer = make_writer(args.format, stream, verbose=verbose)
    interactive = sys.stderr.isatty() and not args.quiet
    progress = Progress(len(inputs), enabled=interactive)
    summary = Summary()
    status = 0
    started = time.perf_counter()
    try:
        batches = run_pool(inputs, jobs=args.jobs or default_jobs(), profile=args.profile,
                           limits=limits, timeout=args.timeout, max_memory_mb=args.max_memory)
        for results in _in_order(batches, args.order):
            summary.add_file(results)
            status = _status(results, status)
            writer.write(results)
            if not writer.shows_errors:
                for result in results:
                    if result.error is not None:
                        progress.message(
                            f"vorn: {display_path(result.path)}: {result.error.message}")
            progress.update(results)
        summary.seconds = time.perf_counter() - started
        writer.close(summary)
    except PoolError as error:
        progress.close()
        print(f"vorn: {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        progress.close()
        print("vorn: interrupted", file=sys.stderr)
        return 130
    except BrokenPipeError:
        # The reader went away (as with `vorn folder | head`); nothing more to say.
        _silence_stdout()
        return status or 1
    finally:
        progress.close()
        if stream is not sys.stdout:
            stream.close()
    if (interactive or args.summary) and not args.quiet:
        print(summary.text(), end="", file=sys.stderr)
    return status


def _silence_stdout() -> None:
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)


if __name__ == "__main__":
    sys.exit(main())
