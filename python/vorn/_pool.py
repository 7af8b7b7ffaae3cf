"""The pool of worker processes: a fixed batch for the command line (`run_pool`), and a pool
that stays up and takes files as they come for the validation service (`ServicePool`).

Each worker validates many files, one at a time, so that a crash, a hang or a memory blow-up
costs the file it happened on and nothing else: the parent kills a worker whose file runs
past the timeout and starts a new worker in place of one that died. A worker holds at most
a few files beyond the one it validates, so it never waits for the parent between files; the
files it had not started yet go back to the queue when it dies.

The command line forks its workers where the platform allows it: the parent has vorn loaded
and no threads of its own, and a forked worker starts in a millisecond instead of the tenth
of a second a fresh interpreter takes, which matters for batches of many small files. The
service's process runs threads (its event loop and the pool's own), and forking it could copy
a lock another thread holds at that moment into the child for good; its workers come from a
fork server instead, a process started without threads that has vorn loaded and forks as
quickly.
"""

from __future__ import annotations

import multiprocessing
import os
import select
import selectors
import signal
import sys
import threading
import time
from collections import deque
from typing import (Callable, Deque, Dict, Iterator, List, NamedTuple, Optional, Sequence,
                    Tuple)

from vorn._inputs import Input
from vorn._outcomes import FileResult, NotValidated
from vorn._worker import address_space, worker_main

# How long a new worker may take to report ready.
_START_TIMEOUT = 120.0
# Files a worker of a batch holds at most: enough that it never waits while the parent
# collects results in rounds, few enough that the files left at the end spread over all
# workers.
_DEPTH = 8
# The shortest time between two rounds of collecting results. Waking for every result of a
# batch of small files costs the parent about as much CPU as one more worker validating.
_ROUND = 0.004


class PoolError(RuntimeError):
    """The pool cannot run at all (a worker could not even start)."""


def _context():
    methods = multiprocessing.get_all_start_methods()
    return multiprocessing.get_context("fork" if "fork" in methods else "spawn")


def _server_context():
    if "forkserver" not in multiprocessing.get_all_start_methods():
        return multiprocessing.get_context("spawn")
    context = multiprocessing.get_context("forkserver")
    # What every worker needs, imported once in the fork server rather than in each worker.
    context.set_forkserver_preload(["vorn._worker", "vorn._outcomes", "vorn.batch"])
    return context


class _Worker:
    def __init__(self, context, settings: tuple) -> None:
        # A forked child must not write out what the parent had buffered.
        sys.stdout.flush()
        sys.stderr.flush()
        self.connection, child = context.Pipe(duplex=True)
        self.process = context.Process(
            target=worker_main, args=(child, *settings), daemon=True, name="vorn-worker")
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

    def send(self, index: int, path: str, options: Optional[dict] = None) -> None:
        if not self.outstanding:
            self.head_started = time.monotonic()
        self.outstanding.append(index)
        message = ("validate", index, path) if options is None else \
            ("validate", index, path, options)
        try:
            self.connection.send(message)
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


class Finished(NamedTuple):
    """One file's answer: the worker's entries, one (profile code, report or NotValidated,
    seconds, assumed) per validation, or, when the worker crashed or ran past the timeout on
    it, no entries and the failure. `seconds` is the time the worker spent on the file."""

    index: int
    entries: list
    failure: Optional[NotValidated]
    seconds: float


class _Pool:
    """The workers of one pool and the files handed to them, driven one round at a time by the
    thread that owns it. `warm` keeps `jobs` workers running also while there is nothing to
    do, as a service must; otherwise workers are started only for files waiting."""

    def __init__(self, context, settings: tuple, *, jobs: int, timeout: Optional[float],
                 most: int, warm: bool = False) -> None:
        self.context = context
        self.settings = settings
        self.jobs = jobs
        self.timeout = timeout
        self.most = most
        self.warm = warm
        # Indices of the files not handed to a worker yet, the first to go on the left.
        self.queue: Deque[int] = deque()
        self.files: Dict[int, Tuple[str, Optional[dict]]] = {}
        self.workers: List[_Worker] = []
        # Workers replaced, by cause: "crash", "timeout" or "retired" (ended on its own).
        self.replaced: Dict[str, int] = {}
        # One selector for the whole run: building one per wait costs more than the wait
        # itself when files take a millisecond.
        self.selector = selectors.DefaultSelector()
        self.last_round = 0.0

    def add(self, index: int, path: str, options: Optional[dict] = None) -> None:
        self.files[index] = (path, options)
        self.queue.append(index)

    def watch(self, fileno: int) -> None:
        """Makes a readable `fileno` end the wait of a round (the caller reads it)."""
        self.selector.register(fileno, selectors.EVENT_READ, None)

    def outstanding(self) -> int:
        return sum(len(w.outstanding) for w in self.workers)

    def busy(self) -> bool:
        return bool(self.queue) or self.outstanding() > 0

    def _requeue(self, worker: _Worker) -> None:
        # Files the worker had not started go first to the others.
        while worker.outstanding:
            self.queue.appendleft(worker.outstanding.pop())

    def _retire(self, worker: _Worker) -> None:
        self.selector.unregister(worker.connection)
        self.selector.unregister(worker.process.sentinel)
        worker.kill()
        self.workers.remove(worker)

    def round(self) -> List[Finished]:
        """Starts workers as needed, hands out files, waits until something happens (an
        answer, a death, a deadline, a watched file descriptor) and returns the files that
        finished. Raises PoolError when a worker cannot start."""
        wanted = self.jobs if self.warm else min(self.jobs, self.outstanding() + len(self.queue))
        while len(self.workers) < wanted:
            worker = _Worker(self.context, self.settings)
            self.selector.register(worker.connection, selectors.EVENT_READ, worker)
            self.selector.register(worker.process.sentinel, selectors.EVENT_READ, worker)
            self.workers.append(worker)
        # Near the end of the queue each worker gets a fair share rather than a full depth.
        depth = max(1, min(self.most, len(self.queue) // max(1, len(self.workers))))
        for worker in self.workers:
            while worker.ready and not worker.retiring and self.queue and \
                    len(worker.outstanding) < depth:
                index = self.queue.popleft()
                worker.send(index, *self.files[index])
        now = time.monotonic()
        if all(len(w.outstanding) >= 2 for w in self.workers):
            # Every worker has its next file already: let results gather.
            pause = self.last_round + _ROUND - now
            if pause > 0:
                time.sleep(pause)
                now = time.monotonic()
        self.last_round = now
        wakes = [d for d in (w.deadline(self.timeout) for w in self.workers) if d is not None]
        wakes += [w.started + _START_TIMEOUT for w in self.workers if not w.ready]
        events = self.selector.select(timeout=max(0.0, min(wakes) - now) if wakes else None)
        woken = {key.data for key, _ in events}
        finished: List[Finished] = []
        for worker in list(self.workers):
            if worker in woken:
                finished.extend(self._drain(worker))
            now = time.monotonic()
            failure = None
            # A worker's death shows as its sentinel becoming readable; asking the process on
            # every wake would cost a system call per worker and file.
            if worker in woken and not worker.process.is_alive():
                # What it sent just before it ended may have arrived after the drain above:
                # a worker that retired or answered must not read as a crash.
                finished.extend(self._drain(worker))
                if not worker.ready:
                    raise PoolError(_start_failure(worker))
                cause = "retired"
                if not worker.retiring:
                    cause = "crash"
                    failure = NotValidated(
                        "crash", "WorkerCrash", _death_text(worker.process.exitcode))
            else:
                deadline = worker.deadline(self.timeout)
                if deadline is not None and now >= deadline:
                    cause = "timeout"
                    failure = NotValidated(
                        "timeout", "Timeout",
                        f"validation did not finish within {self.timeout:g} seconds")
                elif not worker.ready and now >= worker.started + _START_TIMEOUT:
                    raise PoolError(_start_failure(worker))
                else:
                    continue
            self.replaced[cause] = self.replaced.get(cause, 0) + 1
            self._retire(worker)
            if failure is not None and worker.outstanding:
                index = worker.outstanding.popleft()
                self.files.pop(index)
                finished.append(Finished(index, [], failure, now - worker.head_started))
            self._requeue(worker)
        return finished

    def _drain(self, worker: _Worker) -> Iterator[Finished]:
        """The answers a worker has sent so far, also after it died."""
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
                self.files.pop(message[1])
                entries = message[2]
                yield Finished(message[1], entries, None, sum(e[2] for e in entries))

    def close(self) -> None:
        for worker in self.workers:
            if not worker.outstanding and worker.process.is_alive():
                worker.stop()
            else:
                worker.kill()
        self.workers.clear()
        self.selector.close()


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
    paths = {i: item.path for i, item in enumerate(inputs) if item.error is None}
    if not paths:
        return
    # A forked worker starts with what the parent holds then, which grows with the results
    # it collects; the limit counts from what the parent held at the start, so every file of
    # the batch gets the same room and the answers do not depend on when it came.
    settings = (profile, limits, max_memory_mb, default_profile, address_space(), details)
    # Under a memory limit a worker takes one file and retires (see the worker).
    pool = _Pool(_context(), settings, jobs=jobs, timeout=timeout,
                 most=1 if max_memory_mb else _DEPTH)
    for index, path in paths.items():
        pool.add(index, path)
    try:
        while pool.busy():
            for finished in pool.round():
                path = paths[finished.index]
                if finished.failure is not None:
                    yield [FileResult(finished.index, path, code, error=finished.failure)]
                else:
                    yield _results(finished.index, path, finished.entries)
    finally:
        pool.close()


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


class PoolState(NamedTuple):
    """What a service pool is doing, as of its last round."""

    workers: int  # running
    ready: int  # running and started
    busy: int  # validating a file
    waiting: int  # files not handed to a worker yet
    replaced: Dict[str, int]  # workers replaced, by cause


class ServicePool:
    """A pool that stays up and takes files as they come, for the validation service. A
    thread of its own drives the workers; `submit` may be called from any thread, and each
    file's answer goes to the callback given with it, called on the pool's thread.

    Each worker holds one file at a time: a request never waits behind another one's slow
    file while a worker is free, and the timeout counts from the moment a worker starts it.
    The memory limit counts from nothing rather than from what the service holds: the
    workers come from the fork server, which holds less, and a file gets the same room as
    under the command line's limit."""

    def __init__(self, *, jobs: int, timeout: Optional[float] = None,
                 max_memory_mb: Optional[int] = None, limits=None) -> None:
        self.jobs = jobs
        self._pool = _Pool(_server_context(), (None, limits, max_memory_mb, None, 0, False),
                           jobs=jobs, timeout=timeout, most=1, warm=True)
        self._lock = threading.Lock()
        self._inbox: Deque[Tuple[int, str, dict, Callable[[Finished], None]]] = deque()
        self._callbacks: Dict[int, Callable[[Finished], None]] = {}
        self._numbers = 0
        self._closing = False
        self._wake_read, self._wake_write = os.pipe()
        os.set_blocking(self._wake_read, False)
        os.set_blocking(self._wake_write, False)
        self._pool.watch(self._wake_read)
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, name="vorn-pool", daemon=True)
        # Why the pool stopped taking files, once it has.
        self.error: Optional[str] = None
        self.state = PoolState(0, 0, 0, 0, {})

    def start(self, wait: float = _START_TIMEOUT) -> bool:
        """Starts the workers; True once all of them are ready within `wait` seconds."""
        self._thread.start()
        self._ready.wait(wait)
        return self._ready.is_set() and self.error is None

    def submit(self, path: str, options: dict, callback: Callable[[Finished], None]) -> None:
        """Hands a file to the pool. `options` reach the worker with it (see the worker)."""
        with self._lock:
            refused = self.error or ("the service is stopping" if self._closing else None)
            if refused is None:
                self._numbers += 1
                self._inbox.append((self._numbers, path, options, callback))
        if refused is not None:
            callback(Finished(0, [], NotValidated("unavailable", "Unavailable", refused), 0.0))
            return
        self._wake()

    def close(self) -> None:
        """Stops the workers; files still waiting are answered as unavailable."""
        with self._lock:
            self._closing = True
        self._wake()
        if self._thread.is_alive():
            self._thread.join()
        os.close(self._wake_read)
        os.close(self._wake_write)

    def _wake(self) -> None:
        try:
            os.write(self._wake_write, b"\0")
        except BlockingIOError:
            pass  # the pipe is full of wake-ups the pool has not read yet: it will wake

    def _run(self) -> None:
        reason = "the service is stopping"
        try:
            while True:
                with self._lock:
                    if self._closing:
                        break
                    incoming = list(self._inbox)
                    self._inbox.clear()
                for number, path, options, callback in incoming:
                    self._callbacks[number] = callback
                    self._pool.add(number, path, options)
                try:
                    finished = self._pool.round()
                except PoolError as error:
                    reason = str(error)
                    with self._lock:
                        self.error = reason
                    break
                try:
                    while os.read(self._wake_read, 4096):
                        pass
                except BlockingIOError:
                    pass
                self._publish()
                for answer in finished:
                    self._answer(self._callbacks.pop(answer.index), answer)
        finally:
            self._pool.close()
            with self._lock:
                self._closing = True
                left = list(self._callbacks.values()) + [item[3] for item in self._inbox]
                self._inbox.clear()
            self._callbacks.clear()
            self._publish()
            self._ready.set()
            for callback in left:
                self._answer(callback, Finished(
                    0, [], NotValidated("unavailable", "Unavailable", reason), 0.0))

    def _publish(self) -> None:
        workers = self._pool.workers
        ready = sum(1 for w in workers if w.ready)
        self.state = PoolState(len(workers), ready, sum(1 for w in workers if w.outstanding),
                               len(self._pool.queue) + len(self._inbox),
                               dict(self._pool.replaced))
        if ready == self.jobs:
            self._ready.set()

    @staticmethod
    def _answer(callback: Callable[[Finished], None], answer: Finished) -> None:
        try:
            callback(answer)
        except Exception:  # noqa: BLE001 - one caller's fault must not stop the pool
            import logging

            logging.getLogger("vorn.serve").exception("answering a validation failed")
