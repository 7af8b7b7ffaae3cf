"""The command line's inputs: the paths it is given expanded into the files to validate,
folders walked and "-" read from standard input, each with the reason when a named path gave
none."""

from __future__ import annotations

import os
import sys
from dataclasses import dataclass
from typing import IO, List, Optional, Sequence

from vorn._outcomes import NotValidated


def is_pdf_name(name: str) -> bool:
    return name.lower().endswith(".pdf")


def walk_folder(folder: str) -> List[str]:
    """The PDF files below a folder (names ending in .pdf in any case), in a stable order:
    names sorted within each folder, a folder's files before its subfolders. Symbolic links
    to folders are not followed, so a link cycle cannot make the walk endless."""
    found: List[str] = []

    def fail(error: OSError) -> None:
        raise error

    for root, folders, files in os.walk(folder, onerror=fail):
        folders.sort()
        found.extend(os.path.join(root, name) for name in sorted(files) if is_pdf_name(name))
    return found


@dataclass
class Input:
    """One path to validate, or the reason a named path gave none."""

    path: str
    error: Optional[NotValidated] = None


def read_path_list(source: IO[str], *, null_separated: bool = False) -> List[str]:
    """Paths listed on a stream: one per line (blank lines ignored), or separated by NUL
    characters as `find -print0` writes them, which allows any character in a name."""
    if null_separated:
        return [entry for entry in source.read().split("\0") if entry]
    lines = [line.rstrip("\r\n") for line in source]
    return [line for line in lines if line.strip()]


def collect_inputs(arguments: Sequence[str], stdin: Optional[IO[str]] = None, *,
                   null_separated: bool = False) -> List[Input]:
    """Expands the command-line paths: files as given, folders walked, "-" replaced by the
    paths listed on standard input (see `read_path_list`). A folder that cannot be read, or
    holds no PDF file, becomes an input with an error: it was asked for and nothing of it was
    validated."""
    inputs: List[Input] = []
    for argument in arguments:
        if argument == "-":
            source = stdin if stdin is not None else sys.stdin
            listed = read_path_list(source, null_separated=null_separated)
            inputs.extend(collect_inputs(listed, None))
        elif os.path.isdir(argument):
            try:
                files = walk_folder(argument)
            except OSError as error:
                inputs.append(Input(argument, NotValidated.from_exception(error)))
                continue
            if not files:
                inputs.append(Input(argument, NotValidated(
                    "input", "NotFound", "no PDF files found in this folder")))
            inputs.extend(Input(path) for path in files)
        else:
            inputs.append(Input(argument))
    return inputs
