"""Benchmark: throughput of one thread against two threads validating the same batch.

Loads a batch of corpus files into memory (default: every PDF of the shared verapdf corpus),
then validates the whole batch with one thread and with two threads of one process, in turns,
--rounds times, and reports the median files per second and the ratio. The interpreter lock is
released during validation, so two threads should come close to twice the throughput on a
machine with two free cores. Not a test: nothing is asserted, and CI does not run it.

    python3 bench/threads_bench.py [FOLDER] [--rounds 5] [--profile 2b] [--limit N]
"""

from __future__ import annotations

import argparse
import statistics
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import vorn

DEFAULT_FOLDER = Path(__file__).resolve().parent.parent.parent / "shared" / "corpus" / "verapdf"


def validate(data: bytes, profile: str) -> None:
    try:
        vorn.validate_pdf_bytes(data, profile=profile)
    except vorn.ValidationError:
        pass


def throughput(batch: list[bytes], threads: int, profile: str) -> float:
    start = time.perf_counter()
    with ThreadPoolExecutor(max_workers=threads) as pool:
        for _ in pool.map(lambda data: validate(data, profile), batch):
            pass
    return len(batch) / (time.perf_counter() - start)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", type=Path, default=DEFAULT_FOLDER)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--limit", type=int, default=0, help="use at most this many files")
    args = parser.parse_args()

    paths = sorted(p for p in args.folder.rglob("*") if p.suffix.lower() == ".pdf")
    if args.limit:
        paths = paths[:args.limit]
    batch = [p.read_bytes() for p in paths]
    throughput(batch, 1, args.profile)  # warm the caches and the allocator
    one, two = [], []
    for _ in range(args.rounds):
        one.append(throughput(batch, 1, args.profile))
        two.append(throughput(batch, 2, args.profile))
    a, b = statistics.median(one), statistics.median(two)
    print(f"{len(batch)} files, profile {args.profile}: one thread {a:.1f} files/s, "
          f"two threads {b:.1f} files/s, ratio {b / a:.2f}")


if __name__ == "__main__":
    main()
