"""The command line's pool of worker processes.

Each worker validates many files, one at a time, so that a crash, a hang or a memory blow-up
costs the file it happened on and nothing else: the parent kills a worker whose file runs
past the timeout and starts a new worker in place of one that died. A worker holds at most
one file beyond the one it validates, so it never waits for the parent between files; the
files it had not started yet go back to the queue when it dies.

Workers are forked where the platform allows it: the parent has vorn loaded and no threads of
its own, and a forked worker starts in a millisecond instead of the tenth of a second a fresh
interpreter takes, which matters for batches of many small files.
"""

from __future__ import annotations

import multiprocessing
import os
import select
import selectors
import signal
import sys
import time
from collections import deque
from typing import Deque, Dict, Iterator, List, Optional, Sequence, Tuple

from vorn.batch import FileResult, Input, NotValidated

# How long a new worker may take to report ready.
_START_TIMEOUT = 120.0
# Files a worker holds at most: enough that it never waits while the parent collects results
# in rounds, few enough that the files left at the end spread over all workers.
_DEPTH = 8
# The shortest time between two rounds of collecting results. Waking for every result of a
# batch of small files costs the parent about as much CPU as one more worker validating.
_ROUND = 0.004


class PoolError(RuntimeError):
    """The pool cannot run at all (a worker could not even start)."""


def _context():
    methods = multiprocessing.get_all_start_methods()
    return multiprocessing.get_context("fork" if "fork" in methods else "spawn")


def address_space() -> int:
    """This process's address space in bytes (0 where the system does not say)."""
    try:
        with open("/proc/self/statm", "rb") as statm:
            return int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


class _Worker:
    def __init__(self, context, settings: tuple) -> None:
        # A forked child must not write out what the parent had buffered.
        sys.stdout.flush()
        sys.stderr.flush()
        self.connection, child = context.Pipe(duplex=True)
        self.process = context.Process(
            target=_run_worker, args=(child, *settings), daemon=True, name="vorn-worker")
        self.process.start()
        child.close()
        self.ready = False
        self.retiring = False
        self.started = time.monotonic()
        self.outstanding: Deque[int] = deque()
        self.head_started = 0.0
        # Asks whether another message is waiting without building a selector per question,
        # as `Connection.poll` does.
        self.pending = select.poll()
        self.pending.register(self.connection.fileno(), select.POLLIN)

    def send(self, index: int, path: str) -> None:
        if not self.outstanding:
            self.head_started = time.monotonic()
        self.outstanding.append(index)
        try:
            self.connection.send(("validate", index, path))
        except OSError:
            # The worker died since the last look. The file stays with it: its death shows
            # through its sentinel, which reports the file it was validating and hands the
            # files it never started, this one too, to the others. Left to rise, the broken
            # pipe would read as the output's reader going away and end the batch silently.
            pass

    def deadline(self, timeout: Optional[float]) -> Optional[float]:
        if not timeout or not self.outstanding:
            return None
        return self.head_started + timeout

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


def _run_worker(connection, profile, limits, max_memory_mb, default_profile, baseline,
                details) -> None:
    from vorn._worker import worker_main

    worker_main(connection, profile, limits, max_memory_mb, default_profile, baseline, details)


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
    if exitcode == 0:
        # A worker only ends cleanly when told to or after saying it retires; ending so in the
        # middle of a file means something in the worker itself gave up on it.
        return ("the worker process ended (exit status 0) without reporting a result for this "
                "file")
    return f"the worker process exited with status {exitcode} while validating this file"


def run_pool(
    inputs: Sequence[Input],
    *,
    jobs: int,
    profile=None,
    limits=None,
    timeout: Optional[float] = None,
    max_memory_mb: Optional[int] = None,
    default_profile=None,
    details: bool = False,
) -> Iterator[List[FileResult]]:
    """Validates `inputs` and yields the results of each file as soon as it is done (the
    caller restores input order when it wants it). Inputs that already carry an error are
    yielded without a worker."""
    code = profile.value if profile is not None else None
    for index, item in enumerate(inputs):
        if item.error is not None:
            yield [FileResult(index, item.path, code, error=item.error)]
    queue: List[Tuple[int, str]] = [
        (i, item.path) for i, item in enumerate(inputs) if item.error is None]
    if not queue:
        return
    paths: Dict[int, str] = dict(queue)
    queue.reverse()  # popped from the end, so the first input goes first
    context = _context()
    # A forked worker starts with what the parent holds then, which grows with the results
    # it collects; the limit counts from what the parent held at the start, so every file of
    # the batch gets the same room and the answers do not depend on when it came.
    settings = (profile, limits, max_memory_mb, default_profile, address_space(), details)
    # Under a memory limit a worker takes one file and retires (see the worker).
    most = 1 if max_memory_mb else _DEPTH
    workers: List[_Worker] = []

    def outstanding() -> int:
        return sum(len(w.outstanding) for w in workers)

    def requeue(worker: _Worker) -> None:
        # Files the worker had not started go first to the others.
        while worker.outstanding:
            index = worker.outstanding.pop()
            queue.append((index, paths[index]))

    # One selector for the whole run: building one per wait costs more than the wait itself
    # when files take a millisecond.
    selector = selectors.DefaultSelector()

    def retire(worker: _Worker) -> None:
        selector.unregister(worker.connection)
        selector.unregister(worker.process.sentinel)
        worker.kill()
        workers.remove(worker)

    last_round = 0.0
    try:
        while queue or outstanding():
            while len(workers) < min(jobs, outstanding() + len(queue)):
                worker = _Worker(context, settings)
                selector.register(worker.connection, selectors.EVENT_READ, worker)
                selector.register(worker.process.sentinel, selectors.EVENT_READ, worker)
                workers.append(worker)
            # Near the end of the queue each worker gets a fair share rather than a full depth.
            depth = max(1, min(most, len(queue) // max(1, len(workers))))
            for worker in workers:
                while worker.ready and not worker.retiring and queue and \
                        len(worker.outstanding) < depth:
                    worker.send(*queue.pop())
            now = time.monotonic()
            if all(len(w.outstanding) >= 2 for w in workers):
                # Every worker has its next file already: let results gather.
                pause = last_round + _ROUND - now
                if pause > 0:
                    time.sleep(pause)
                    now = time.monotonic()
            last_round = now
            wakes = [d for d in (w.deadline(timeout) for w in workers) if d is not None]
            wakes += [w.started + _START_TIMEOUT for w in workers if not w.ready]
            events = selector.select(timeout=max(0.0, min(wakes) - now) if wakes else None)
            woken = {key.data for key, _ in events}
            for worker in list(workers):
                if worker in woken:
                    for results in _drain(worker, paths):
                        yield results
                now = time.monotonic()
                failure = None
                # A worker's death shows as its sentinel becoming readable; asking the
                # process on every wake would cost a system call per worker and file.
                if worker in woken and not worker.process.is_alive():
                    # What it sent just before it ended may have arrived after the drain
                    # above: a worker that retired or answered must not read as a crash.
                    for results in _drain(worker, paths):
                        yield results
                    if not worker.ready:
                        raise PoolError(_start_failure(worker))
                    if not worker.retiring:
                        failure = NotValidated(
                            "crash", "WorkerCrash", _death_text(worker.process.exitcode))
                else:
                    deadline = worker.deadline(timeout)
                    if deadline is not None and now >= deadline:
                        failure = NotValidated(
                            "timeout", "Timeout",
                            f"validation did not finish within {timeout:g} seconds")
                    elif not worker.ready and now >= worker.started + _START_TIMEOUT:
                        raise PoolError(_start_failure(worker))
                    else:
                        continue
                retire(worker)
                if failure is not None and worker.outstanding:
                    index = worker.outstanding.popleft()
                    yield [FileResult(index, paths[index], code, error=failure)]
                requeue(worker)
    finally:
        for worker in workers:
            if not worker.outstanding and worker.process.is_alive():
                worker.stop()
            else:
                worker.kill()
        selector.close()


def _drain(worker: _Worker, paths: Dict[int, str]) -> Iterator[List[FileResult]]:
    """The messages a worker has sent so far, also after it died."""
    while True:
        try:
            if not worker.pending.poll(0):
                return
            message = worker.connection.recv()
        except (EOFError, OSError):
            return
        if message[0] == "ready":
            worker.ready = True
        elif message[0] == "retiring":
            worker.retiring = True
        elif message[0] == "done" and worker.outstanding and \
                message[1] == worker.outstanding[0]:
            worker.outstanding.popleft()
            worker.head_started = time.monotonic()
            yield _results(message[1], paths[message[1]], message[2])


def _start_failure(worker: _Worker) -> str:
    return (f"a worker process could not start (exit status {worker.process.exitcode}); "
            f"is vorn importable by {sys.executable}?")


def _results(index: int, path: str, entries) -> List[FileResult]:
    results = []
    for code, outcome, seconds, assumed in entries:
        if isinstance(outcome, NotValidated):
            results.append(FileResult(index, path, code, error=outcome, seconds=seconds,
                                      assumed=assumed))
        else:
            results.append(FileResult(index, path, code, report=outcome, seconds=seconds,
                                      assumed=assumed))
    return results
