"""Command line: validate PDF files and folders of them, in parallel worker processes.

Exit status: 0 when every file is compliant; 1 when any file is not, or declares no profile
and none was given for it (such a file is no conforming PDF/A or PDF/UA file); 2 when any file
could not be validated (unreadable, a fault, a limit, or a declared profile vorn does not
check; the other files are still validated) or the command itself is wrong.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
from typing import Dict, Iterable, Iterator, List, Optional, Sequence

import vorn
from vorn import _vorn
from vorn._arguments import (MIN_MAX_MEMORY_MB, limit, memory_megabytes, positive_int,
                             positive_seconds)
from vorn._enums import ValidationProfile
from vorn._inputs import collect_inputs
from vorn._outcomes import FileResult, Summary
from vorn._output import FORMATS, make_writer
from vorn._pool import PoolError, run_pool
from vorn._progress import Progress
from vorn.batch import default_jobs, parse_profile


class _ProfileAction(argparse.Action):
    """Checks the profile while parsing, so that a wrong one ends the command before any
    file, with one line naming it."""

    def __call__(self, parser, namespace, value, option_string=None):
        profile = parse_profile(value)
        if profile is None:
            parser.exit(2, f"vorn: unknown validation profile: {value} (accepted: "
                           f"{', '.join(p.value for p in ValidationProfile)})\n")
        setattr(namespace, self.dest, profile)


class _FormatAction(argparse.Action):
    """--format and --json set one output format; two different ones are a usage error
    rather than the last one silently winning."""

    def __call__(self, parser, namespace, value, option_string=None):
        chosen = self.const if self.const is not None else value
        spelled = option_string if self.const is not None else f"{option_string} {value}"
        earlier = getattr(namespace, "format_spelled", None)
        if earlier is not None and getattr(namespace, self.dest) != chosen:
            parser.error(f"{spelled} conflicts with {earlier}")
        namespace.format_spelled = spelled
        setattr(namespace, self.dest, chosen)


def _parser() -> argparse.ArgumentParser:
    spellings = ", ".join(p.value for p in ValidationProfile)
    parser = argparse.ArgumentParser(
        prog="vorn",
        description="Validate PDF files against PDF/A and PDF/UA profiles. Files are "
        "validated in worker processes, so a file that crashes, hangs or exhausts memory "
        "costs only itself.",
        epilog="Exit status: 0 all compliant; 1 any file not compliant or declaring no "
        "profile; 2 any file not validated (unreadable, a limit, a fault, or a declared "
        "profile vorn does not check). 'vorn serve --help' tells of the validation service "
        "(a file or folder named serve is validated as ./serve).",
    )
    parser.add_argument(
        "paths", nargs="+", metavar="PATH",
        help="a PDF file, a folder (searched recursively for *.pdf in any case), or - to read "
        "paths from standard input, one per line (or NUL-separated with -0)")
    parser.add_argument(
        "--profile", metavar="P", action=_ProfileAction,
        help=f"profile to validate against: {spellings}; spellings such as PDF/A-2b, pdfa_2b, "
        "2B and PDF/UA-1 are accepted. By default each file's declared profile; a file that "
        "declares both PDF/A and PDF/UA is validated against both")
    parser.add_argument(
        "--default-profile", metavar="P", action=_ProfileAction,
        help="profile for the files that declare none (without it they are reported as "
        "'undeclared'); the reports say it was assumed")
    parser.add_argument(
        "--format", choices=FORMATS, default="text", action=_FormatAction,
        help="text: full reports, or one line per file when writing to a terminal; json: one "
        "document for the batch; jsonl: one report per line; junit: JUnit XML; html: a "
        "self-contained page with a sortable, filterable table (default: text)")
    parser.add_argument(
        "--json", dest="format", action=_FormatAction, nargs=0, const="jsonl",
        help="the same as --format jsonl")
    parser.add_argument(
        "-0", "--null", action="store_true",
        help="the paths read from standard input (PATH -) are separated by NUL characters, "
        "as find -print0 writes them")
    parser.add_argument("--output", "-o", metavar="FILE",
                        help="write the output to FILE instead of standard output")
    parser.add_argument(
        "--details", action="store_true",
        help="find every occurrence of every failed rule with its page: text lists them under "
        "each rule, json and jsonl write the detailed JSON, html and junit list them too")
    parser.add_argument(
        "--verbose", "-v", action=argparse.BooleanOptionalAction, default=None,
        help="text format: print full reports (the default unless writing to a terminal); "
        "--no-verbose prints one line per file")
    parser.add_argument("--quiet", "-q", action="store_true",
                        help="no progress bar and no summary (unless --summary)")
    parser.add_argument(
        "--summary", action="store_true",
        help="print the summary on standard error also when it is not a terminal or with "
        "--quiet")
    parser.add_argument("--jobs", "-j", type=positive_int, default=None, metavar="N",
                        help=f"worker processes (default: the number of cores, {default_jobs()})")
    parser.add_argument("--timeout", type=positive_seconds, default=None, metavar="SECONDS",
                        help="give up on a file after this long (default: no limit)")
    parser.add_argument(
        "--max-memory", type=memory_megabytes, default=None, metavar="MB",
        help=f"address-space limit of each worker process in MiB, at least "
        f"{MIN_MAX_MEMORY_MB}; each worker then validates one file (default: no limit)")
    parser.add_argument("--order", choices=("input", "finish"), default="input",
                        help="print results in input order or as files finish "
                        "(default: input)")
    parser.add_argument(
        "--limit", type=limit, action="append", default=[], metavar="NAME=VALUE",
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
        if result.error is not None and not result.error.counts_as_non_compliant:
            status = 2
        elif result.verdict != "pass" and status == 0:
            status = 1
    return status


def main(argv: Optional[Sequence[str]] = None) -> int:
    arguments = list(sys.argv[1:] if argv is None else argv)
    if arguments[:1] == ["serve"]:
        return _serve(arguments[1:])
    args = _parser().parse_args(arguments)
    limits = None
    if args.limit:
        limits = _vorn.SafetyLimits()
        for name, value in args.limit:
            setattr(limits, name, value)

    inputs = collect_inputs(args.paths, null_separated=args.null)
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
    writer = make_writer(args.format, stream, verbose=verbose, details=args.details)
    interactive = sys.stderr.isatty() and not args.quiet
    progress = Progress(len(inputs), enabled=interactive)
    summary = Summary()
    status = 0
    started = time.perf_counter()
    try:
        batches = run_pool(inputs, jobs=args.jobs or default_jobs(), profile=args.profile,
                           limits=limits, timeout=args.timeout, max_memory_mb=args.max_memory,
                           default_profile=args.default_profile, details=args.details)
        for results in _in_order(batches, args.order):
            summary.add_file(results)
            status = _status(results, status)
            writer.write(results)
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
    if args.summary or (interactive and not args.quiet):
        print(summary.text(), end="", file=sys.stderr)
    return status


def _serve(arguments: List[str]) -> int:
    """`vorn serve`: the validation service (a file or folder named serve is validated as
    ./serve)."""
    try:
        from vorn.serve import main as serve_main
    except ImportError as error:
        print(f"vorn serve: {error}; the service needs the extra serve: "
              "pip install 'vorn[serve]'", file=sys.stderr)
        return 2
    return serve_main(arguments)


def _silence_stdout() -> None:
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)


if __name__ == "__main__":
    sys.exit(main())
