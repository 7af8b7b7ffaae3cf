"""The worker process of the command line's pool: validates one file per request until told
to stop, under an address-space limit when one is set.

Messages from the parent: ("validate", index, path) and ("stop",). Messages to the parent:
("ready",) once after start, ("done", index, [(profile code, report or NotValidated,
seconds), ...]) per file in the order the files came, and ("retiring",) before the worker
ends on its own, after running out of memory, leaving the files it has not started.

Test-only hook: the environment variable VORN_TEST_WORKER_FAULTS, read here and nowhere else,
holds entries "NAME=crash" or "NAME=hang" separated by ";". Before validating a file whose
base name is NAME the worker kills itself with SIGSEGV or sleeps for an hour, so the tests can
show how the pool survives a crashing or hanging worker. It is not meant for anything else.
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


def _limit_address_space(megabytes: Optional[int]) -> None:
    if not megabytes:
        return
    import resource

    limit = megabytes * 1024 * 1024
    _, hard = resource.getrlimit(resource.RLIMIT_AS)
    if hard != resource.RLIM_INFINITY:
        limit = min(limit, hard)
    resource.setrlimit(resource.RLIMIT_AS, (limit, hard))


def worker_main(connection, profile, limits, max_memory_mb: Optional[int]) -> None:
    # The parent handles Ctrl-C for the whole batch and stops the workers itself.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # Only the parent writes the output.
    sys.stdout = open(os.devnull, "w")
    from vorn.batch import FILE_ERRORS, NotValidated, validate_declared

    faults = _faults()
    _limit_address_space(max_memory_mb)
    connection.send(("ready",))
    while True:
        try:
            message = connection.recv()
        except EOFError:
            return
        if message[0] != "validate":
            return
        _, index, path = message
        action = faults.get(os.path.basename(path)) if faults else None
        if action == "crash":
            os.kill(os.getpid(), signal.SIGSEGV)
        elif action == "hang":
            time.sleep(3600)
        started = time.perf_counter()
        out_of_memory = False
        try:
            pairs = validate_declared(path, profile=profile, limits=limits)
        except MemoryError as error:
            pairs = [(profile, error)]
        seconds = time.perf_counter() - started
        results = []
        for chosen, outcome in pairs:
            code = chosen.value if chosen is not None else None
            if isinstance(outcome, MemoryError):
                out_of_memory = True
                outcome = NotValidated(
                    "memory", "MemoryLimit",
                    f"validation needed more memory than the {max_memory_mb} MB limit"
                    if max_memory_mb else "validation ran out of memory")
            elif isinstance(outcome, FILE_ERRORS):
                outcome = NotValidated.from_exception(outcome)
            results.append((code, outcome, seconds / len(pairs)))
        try:
            connection.send(("done", index, results))
        except MemoryError:
            connection.send(("done", index, [(profile.value if profile else None, NotValidated(
                "memory", "MemoryLimit", "the report did not fit in the memory limit"), seconds)]))
            out_of_memory = True
        if out_of_memory:
            # Whatever ran out of memory may have left the heap fragmented; a fresh worker
            # takes the next file.
            connection.send(("retiring",))
            return
