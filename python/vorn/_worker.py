"""The worker process of the command line's pool: validates one file per request until told
to stop, under an address-space limit when one is set.

Messages from the parent: ("validate", index, path), ("validate", index, path, options) and
("stop",). `options`, from the validation service, settle what that one file is validated
with: "profile" (a ValidationProfile or None) in place of the worker's profile, "details"
(every occurrence of every failed rule) and "upload" (the path is a temporary copy of an
upload: its bytes are validated, so the report names no file). Messages to the parent:
("ready",) once after start, ("done", index, [(profile code, report or NotValidated,
seconds, assumed), ...]) per file in the order the files came, and ("retiring",) before the
worker ends on its own, after running out of memory or, under a memory limit, after every
file, leaving the files it has not started.

Under a memory limit each worker validates one file: what a file may allocate then depends on
that file alone, not on what earlier files left behind in the heap, so the same batch gives
the same answers on every run.

Test-only hook: the environment variable VORN_TEST_WORKER_FAULTS, read here and nowhere else,
holds entries "NAME=crash" or "NAME=hang" separated by ";". Before validating a file whose
base name is NAME the worker kills itself with SIGSEGV or sleeps for an hour, so the tests can
show how the pool survives a crashing or hanging worker. An entry "head:TEXT=crash" (or
"=hang") matches instead a file whose first bytes are the ASCII text TEXT: the validation
service stores uploads under names of its own choosing, so its tests mark a file by its
content. Without the variable no name is compared and no byte is read for the hook. It is not
meant for anything else.
"""

from __future__ import annotations

import os
import signal
import sys
import time
from typing import Dict, Optional

_FAULTS_VARIABLE = "VORN_TEST_WORKER_FAULTS"


def _faults() -> Dict[str, str]:
    faults: Dict[str, str] = {}
    for entry in os.environ.get(_FAULTS_VARIABLE, "").split(";"):
        name, _, action = entry.partition("=")
        if name and action in ("crash", "hang"):
            faults[name] = action
    return faults


def address_space() -> int:
    """This process's address space in bytes (0 where the system does not say)."""
    try:
        with open("/proc/self/statm", "rb") as statm:
            return int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


def _limit_address_space(megabytes: Optional[int], baseline: int) -> None:
    """Limits the address space to `megabytes` counted from `baseline`, what the command
    held when the batch started: the part the worker inherited beyond that is added."""
    if not megabytes:
        return
    import resource

    limit = megabytes * 1024 * 1024 + max(0, address_space() - baseline) if baseline else \
        megabytes * 1024 * 1024
    _, hard = resource.getrlimit(resource.RLIMIT_AS)
    if hard != resource.RLIM_INFINITY:
        limit = min(limit, hard)
    resource.setrlimit(resource.RLIMIT_AS, (limit, hard))


def worker_main(connection, profile, limits, max_memory_mb: Optional[int],
                default_profile=None, baseline: int = 0, details: bool = False) -> None:
    # The parent handles Ctrl-C for the whole batch and stops the workers itself.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # Only the parent writes the output.
    sys.stdout = open(os.devnull, "w")
    faults = _faults()
    _limit_address_space(max_memory_mb, baseline)
    memory_text = (f"validation needed more memory than the {max_memory_mb} MB limit"
                   if max_memory_mb else "validation ran out of memory")
    connection.send(("ready",))
    index = None
    try:
        while True:
            try:
                message = connection.recv()
            except EOFError:
                return
            if message[0] != "validate":
                return
            _, index, path, *rest = message
            options = rest[0] if rest else {}
            chosen = options.get("profile", profile)
            if not _serve(connection, index, path, chosen, limits, default_profile,
                          options.get("details", details), faults, memory_text,
                          options.get("upload", False)) or max_memory_mb:
                # Whatever ran out of memory may have left the heap fragmented, and under a
                # memory limit a file's answer must not depend on the files before it: a
                # fresh worker takes the next file.
                connection.send(("retiring",))
                return
            index = None
    except MemoryError:
        # Out of memory outside the validation itself (receiving, pickling, sending): the
        # file still gets its answer, and the worker does not leave a traceback behind.
        if index is not None:
            connection.send(("done", index, [(None, _memory(memory_text), 0.0, False)]))
        connection.send(("retiring",))


def _memory(text: str):
    from vorn._outcomes import NotValidated

    return NotValidated("memory", "MemoryLimit", text)


def _fault(path: str, faults: Dict[str, str]) -> Optional[str]:
    by_name = faults.get(os.path.basename(path))
    heads = [(name[5:].encode("ascii", "replace"), action)
             for name, action in faults.items() if name.startswith("head:")]
    if by_name is not None or not heads:
        return by_name
    try:
        with open(path, "rb") as file:
            head = file.read(max(len(text) for text, _ in heads))
    except OSError:
        return None
    return next((action for text, action in heads if head.startswith(text)), None)


def _serve(connection, index, path, profile, limits, default_profile, details, faults,
           memory_text, upload) -> bool:
    """Validates one file and sends its results; False when it ran out of memory."""
    from vorn._outcomes import NotValidated
    from vorn.batch import FILE_ERRORS, Validation, validate_declared

    action = _fault(path, faults) if faults else None
    if action == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    elif action == "hang":
        time.sleep(3600)
    started = time.perf_counter()
    out_of_memory = False
    try:
        data = None
        if upload:
            with open(path, "rb") as file:
                data = file.read()
        validations = validate_declared(path, profile=profile, limits=limits, data=data,
                                        default_profile=default_profile, details=details)
    except (MemoryError, OSError) as error:
        validations = [Validation(profile, error)]
    seconds = time.perf_counter() - started
    results = []
    for chosen, outcome, assumed in validations:
        code = chosen.value if chosen is not None else None
        if isinstance(outcome, MemoryError):
            out_of_memory = True
            outcome = _memory(memory_text)
        elif isinstance(outcome, FILE_ERRORS):
            outcome = NotValidated.from_exception(outcome)
        results.append((code, outcome, seconds / len(validations), assumed))
    try:
        connection.send(("done", index, results))
    except MemoryError:
        connection.send(("done", index, [(profile.value if profile else None, _memory(
            "the report did not fit in the memory limit"), seconds, False)]))
        out_of_memory = True
    return not out_of_memory
