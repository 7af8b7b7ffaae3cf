"""The command line's pool of worker processes.

Each worker validates many files, one at a time, so that a crash, a hang or a memory blow-up
costs the file it happened on and nothing else: the parent sends a worker its next file only
after the previous result came back, kills a worker whose file runs past the timeout, and
starts a new worker in place of one that died. Workers are started with "spawn", a fresh
interpreter each, so nothing of the parent's threads or locks is inherited.
"""

from __future__ import annotations

import multiprocessing
import signal
import time
from multiprocessing.connection import wait
from typing import Dict, Iterator, List, Optional, Sequence

from vorn.batch import FileResult, Input, NotValidated

# How long a new worker may take to import vorn and report ready.
_START_TIMEOUT = 120.0


class PoolError(RuntimeError):
    """The pool cannot run at all (a worker could not even start)."""


class _Worker:
    def __init__(self, context, settings: tuple) -> None:
        self.connection, child = context.Pipe(duplex=True)
        self.process = context.Process(
            target=_run_worker, args=(child, *settings), daemon=True, name="vorn-worker")
        self.process.start()
        child.close()
        self.ready = False
        self.started = time.monotonic()
        self.task: Optional[int] = None
        self.deadline: Optional[float] = None

    def send(self, index: int, path: str, timeout: Optional[float]) -> None:
        self.task = index
        self.deadline = time.monotonic() + timeout if timeout else None
        self.connection.send(("validate", index, path))

    def kill(self) -> None:
        if self.process.is_alive():
            self.process.kill()
        self.process.join()
        self.connection.close()

    def stop(self) -> None:
        try:
            self.connection.send(("stop",))
        except OSError:
            pass
        self.process.join(timeout=5)
        self.kill()


def _run_worker(connection, profile, limits, max_memory_mb) -> None:
    from vorn._worker import worker_main

    worker_main(connection, profile, limits, max_memory_mb)


def _death_text(exitcode: Optional[int]) -> str:
    if exitcode is not None and exitcode < 0:
        try:
            name = signal.Signals(-exitcode).name
        except ValueError:
            name = f"signal {-exitcode}"
        text = f"the worker process was killed by {name} while validating this file"
        if -exitcode == signal.SIGKILL:
            text += " (the system may have run out of memory)"
        return text
    return f"the worker process exited with status {exitcode} while validating this file"


def run_pool(
    inputs: Sequence[Input],
    *,
    jobs: int,
    profile=None,
    limits=None,
    timeout: Optional[float] = None,
    max_memory_mb: Optional[int] = None,
) -> Iterator[List[FileResult]]:
    """Validates `inputs` and yields the results of each file as soon as it is done (the
    caller restores input order when it wants it). Inputs that already carry an error are
    yielded without a worker."""
    for index, item in enumerate(inputs):
        if item.error is not None:
            yield [FileResult(index, item.path, error=item.error)]
    queue = [(i, item.path) for i, item in enumerate(inputs) if item.error is None]
    if not queue:
        return
    paths: Dict[int, str] = dict(queue)
    queue.reverse()  # popped from the end, so the first input goes first
    context = multiprocessing.get_context("spawn")
    settings = (profile, limits, max_memory_mb)
    workers: List[_Worker] = []
    busy = 0
    try:
        while queue or busy:
            while len(workers) < min(jobs, busy + len(queue)):
                workers.append(_Worker(context, settings))
            for worker in workers:
                if worker.ready and worker.task is None and queue:
                    index, path = queue.pop()
                    worker.send(index, path, timeout)
                    busy += 1
            now = time.monotonic()
            wakes = [w.deadline for w in workers if w.deadline is not None]
            wakes += [w.started + _START_TIMEOUT for w in workers if not w.ready]
            waits = [w.connection for w in workers] + [w.process.sentinel for w in workers]
            wait(waits, timeout=max(0.0, min(wakes) - now) if wakes else None)
            now = time.monotonic()
            for worker in list(workers):
                for results in _drain(worker, paths):
                    busy -= 1
                    yield results
                failure = None
                if not worker.process.is_alive():
                    if not worker.ready:
                        raise PoolError(_start_failure(worker))
                    failure = NotValidated(
                        "crash", "WorkerCrash", _death_text(worker.process.exitcode))
                elif worker.deadline is not None and now >= worker.deadline:
                    failure = NotValidated(
                        "timeout", "Timeout",
                        f"validation did not finish within {timeout:g} seconds")
                elif not worker.ready and now >= worker.started + _START_TIMEOUT:
                    raise PoolError(_start_failure(worker))
                else:
                    continue
                worker.kill()
                workers.remove(worker)
                if worker.task is not None:
                    busy -= 1
                    yield [FileResult(worker.task, paths[worker.task], error=failure)]
    finally:
        for worker in workers:
            if worker.task is None and worker.process.is_alive():
                worker.stop()
            else:
                worker.kill()


def _drain(worker: _Worker, paths: Dict[int, str]) -> Iterator[List[FileResult]]:
    """The messages a worker has sent so far, also after it died."""
    while True:
        try:
            if not worker.connection.poll():
                return
            message = worker.connection.recv()
        except (EOFError, OSError):
            return
        if message[0] == "ready":
            worker.ready = True
        elif message[0] == "done" and message[1] == worker.task:
            worker.task, worker.deadline = None, None
            yield _results(message[1], paths[message[1]], message[2])


def _start_failure(worker: _Worker) -> str:
    return (f"a worker process could not start (exit status {worker.process.exitcode}); "
            f"is vorn importable by {_executable()}?")


def _executable() -> str:
    import sys

    return sys.executable


def _results(index: int, path: str, entries) -> List[FileResult]:
    results = []
    for code, outcome, seconds in entries:
        if isinstance(outcome, NotValidated):
            results.append(FileResult(index, path, code, error=outcome, seconds=seconds))
        else:
            results.append(FileResult(index, path, code, report=outcome, seconds=seconds))
    return results
