"""Command line: validate PDF files and print their reports.

Exit status: 0 when every file is compliant, 1 when any file is not, 2 when any file could
not be validated (the other files are still validated).
"""

from __future__ import annotations

import argparse
import sys
from typing import Sequence

from vorn import _vorn


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="vorn",
        description="Validate PDF files against PDF/A and PDF/UA profiles.",
    )
    parser.add_argument("files", nargs="+", metavar="FILE", help="PDF files to validate")
    parser.add_argument(
        "--profile",
        metavar="P",
        help="profile to validate against (1b, 1a, 2b, 2a, 2u, 3b, 3a, 3u, ua1; spellings "
        "such as PDF/A-2b are accepted); by default the profile the document declares",
    )
    parser.add_argument(
        "--json", action="store_true", help="print one JSON document per line instead of text"
    )
    return parser


def main(argv: Sequence[str] | None = None) -> int:
    args = _parser().parse_args(argv)
    status = 0
    for path in args.files:
        try:
            report = _vorn.validate_pdf(path, profile=args.profile)
        except ValueError as error:
            # An unknown profile text is the same mistake for every file.
            print(f"vorn: {error}", file=sys.stderr)
            return 2
        except (_vorn.ValidationError, OSError) as error:
            print(f"vorn: {path}: {error}", file=sys.stderr)
            status = 2
            continue
        if args.json:
            print(report.to_json())
        else:
            print(str(report), end="")
        sys.stdout.flush()
        if not report.is_compliant and status == 0:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
