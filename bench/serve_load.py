"""Load test of the validation service, bounded and on loopback only: starts `vorn serve` on a
free port of 127.0.0.1, sends it a fixed number of uploads from a fixed number of concurrent
clients, stops it, and then runs the command line over the same files with the same workers
and limits for comparison. Not a test, and not run by CI.

The uploads are files of the conformance corpus with about 1% hostile ones mixed in: files
that crash or hang their worker (through the worker's test-only fault hook, which the server
is started with), decompression bombs, text, truncated PDFs and uploads above --max-upload.
Every request must get an answer (a client waits at most --request-timeout seconds for one),
and after the run no worker process and no uploaded file may be left; the server's resident
memory is sampled all along. Prints throughput, latency percentiles, the answers by status
and reason, the memory samples and the command line's throughput on the same files.

    python3 bench/serve_load.py [--requests 2000] [--clients 16] [--workers 2]
"""

from __future__ import annotations

import argparse
import http.client
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdf_builder import PdfBuilder, flate_bomb  # noqa: E402
from processes import descendants, running  # noqa: E402
from samples import PDFA1B_XMP  # noqa: E402

DEFAULT_CORPUS = Path(__file__).resolve().parents[2] / "shared" / "corpus" / "verapdf"
FAULTS = "head:%VORN-TEST-CRASH=crash;head:%VORN-TEST-HANG=hang"
HOSTILE_KINDS = ["crash", "bomb", "text", "oversized", "truncated",
                 "crash", "bomb", "text", "oversized", "hang"]


_BOMB = b""


def bomb() -> bytes:
    """A page whose content inflates to 1 GiB, twice the workers' address space: the server
    lifts the stream limits, so it runs into the memory limit. Built once, it takes seconds."""
    global _BOMB
    if not _BOMB:
        builder = PdfBuilder()
        builder.minimal_document(metadata=PDFA1B_XMP)
        builder.set_stream(4, "<< >>", flate_bomb(1 << 30, rounds=2))
        _BOMB = builder.build()
    return _BOMB


def hostile(kind: str, corpus_file: bytes, max_upload_mb: int) -> bytes:
    if kind == "crash":
        return b"%VORN-TEST-CRASH\n" + corpus_file
    if kind == "hang":
        return b"%VORN-TEST-HANG\n" + corpus_file
    if kind == "bomb":
        return bomb()
    if kind == "text":
        return b"This is not a PDF file.\n" * 100
    if kind == "truncated":
        return corpus_file[: len(corpus_file) // 2]
    return bytes((max_upload_mb << 20) + 1)  # oversized


def rss_kib(pid: int) -> int:
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return 0
    found = re.search(r"VmRSS:\s+(\d+)", status)
    return int(found.group(1)) if found else 0


def start_server(options: list, temp: Path, log_path: Path):
    env = dict(os.environ, TMPDIR=str(temp), VORN_TEST_WORKER_FAULTS=FAULTS)
    log = open(log_path, "wb")
    process = subprocess.Popen([sys.executable, "-m", "vorn", "serve", "--port", "0", *options],
                               stdout=log, stderr=subprocess.STDOUT, env=env)
    deadline = time.monotonic() + 120
    port = None
    while time.monotonic() < deadline and process.poll() is None:
        found = re.search(rb"listening on http://127\.0\.0\.1:(\d+)", log_path.read_bytes())
        if found:
            port = int(found.group(1))
            break
        time.sleep(0.1)
    while port is not None and time.monotonic() < deadline:
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            connection.request("GET", "/health?ready")
            if connection.getresponse().status == 200:
                return process, port
        except OSError:
            pass
        time.sleep(0.1)
    process.kill()
    raise SystemExit("the server did not start:\n" + log_path.read_text(errors="replace"))


def client(port: int, work: list, lock: threading.Lock, results: list, timeout: float) -> None:
    connection = None
    while True:
        with lock:
            if not work:
                break
            index, kind, body = work.pop()
        started = time.perf_counter()
        status, reason, retried = None, None, False
        for attempt in range(2):  # once again on a fresh connection if the kept one closed
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
                connection.request("POST", "/validate", body=body,
                                   headers={"Content-Type": "application/pdf"})
                response = connection.getresponse()
                text = response.read()
                status = response.status
                if status != 200:
                    reason = json.loads(text)["error"]["reason"]
                if response.will_close:
                    connection.close()
                    connection = None
                break
            except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError):
                connection.close()
                connection = None
                retried = True
                if attempt:
                    status, reason = "lost", "connection"
            except OSError as error:  # the client's timeout among them: an unanswered request
                if connection is not None:
                    connection.close()
                connection = None
                status, reason = "lost", type(error).__name__
                break
        results.append((index, kind, status, reason, time.perf_counter() - started, retried))
    if connection is not None:
        connection.close()


def percentile(values: list, share: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=5)
    parser.add_argument("--max-memory", type=int, default=512)
    parser.add_argument("--max-upload", type=int, default=16)
    parser.add_argument("--queue", type=int, default=64)
    parser.add_argument("--request-timeout", type=float, default=120.0)
    parser.add_argument("--seed", type=int, default=28)
    parser.add_argument("--json", type=Path, help="also write the figures to this file")
    args = parser.parse_args()

    sources = sorted(args.corpus.rglob("*.pdf"))
    if not sources:
        raise SystemExit(f"no PDF files below {args.corpus}")
    rng = random.Random(args.seed)
    order = sources[:]
    rng.shuffle(order)
    hostile_count = max(1, args.requests // 100)
    hostile_at = set(rng.sample(range(args.requests), hostile_count))
    work_dir = Path(tempfile.mkdtemp(prefix="vorn-serve-load-"))
    files_dir = work_dir / "files"
    files_dir.mkdir()
    requests = []  # (index, kind, path)
    next_source = 0
    for index in range(args.requests):
        source = order[next_source % len(order)]
        next_source += 1
        if index in hostile_at:
            kind = HOSTILE_KINDS[len([i for i in hostile_at if i < index]) % len(HOSTILE_KINDS)]
            path = files_dir / f"{index:05}-{kind}.pdf"
            path.write_bytes(hostile(kind, source.read_bytes(), args.max_upload))
        else:
            kind, path = "corpus", source
        requests.append((index, kind, path))

    # Without the stream limits a bomb is stopped by the memory limit alone, the fault the
    # workers' isolation is for; the command line below gets the same limits.
    limits = ["--limit", "max_decoded_stream_size=max",
              "--limit", "max_total_decoded_content_size=max"]
    options = ["--workers", str(args.workers), "--timeout", str(args.timeout),
               "--max-memory", str(args.max_memory), "--max-upload", str(args.max_upload),
               "--queue", str(args.queue), *limits]
    temp = work_dir / "tmp"
    temp.mkdir()
    print(f"{args.requests} requests ({hostile_count} hostile) from {args.clients} clients; "
          f"server: {' '.join(options)}; load average {os.getloadavg()[0]:.2f}", flush=True)
    process, port = start_server(options, temp, work_dir / "server.log")
    work = [(index, kind, path.read_bytes()) for index, kind, path in reversed(requests)]
    results: list = []
    lock = threading.Lock()
    samples = []  # (requests answered, RSS KiB)
    stop_sampling = threading.Event()

    def sample() -> None:
        while not stop_sampling.wait(0.25):
            samples.append((len(results), rss_kib(process.pid)))

    sampler = threading.Thread(target=sample)
    sampler.start()
    started = time.perf_counter()
    threads = [threading.Thread(target=client, args=(port, work, lock, results,
                                                     args.request_timeout))
               for _ in range(args.clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    wall = time.perf_counter() - started
    stop_sampling.set()
    sampler.join()

    helpers = descendants(process.pid)
    uploads_during = [p for p in temp.rglob("*") if p.is_file()]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", "/metrics")
    metrics = connection.getresponse().read().decode()
    process.send_signal(signal.SIGTERM)
    exit_status = process.wait(timeout=120)
    for _ in range(100):
        if not any(running(pid) for pid in helpers):
            break
        time.sleep(0.1)
    left_processes = sorted(pid for pid in helpers if running(pid))
    left_files = [str(p) for p in temp.rglob("*")]

    outcomes = Counter((status, reason) for _, _, status, reason, _, _ in results)
    latencies = [seconds for _, kind, _, _, seconds, _ in results if kind == "corpus"]
    by_kind = Counter((kind, status, reason) for _, kind, status, reason, _, _ in results
                      if kind != "corpus")
    retries = sum(1 for *_, retried in results if retried)
    answered = sum(1 for _, _, status, *_ in results if status != "lost")
    restarts = dict(re.findall(r'vorn_worker_restarts_total\{cause="(\w+)"\} (\S+)', metrics))
    steady = [kib for done, kib in samples if done >= args.requests // 10]

    print(f"answered {answered} of {args.requests} in {wall:.1f} s: "
          f"{answered / wall:.1f} requests/s", flush=True)
    print(f"corpus uploads: p50 {percentile(latencies, 0.5) * 1000:.0f} ms, "
          f"p99 {percentile(latencies, 0.99) * 1000:.0f} ms, "
          f"max {max(latencies) * 1000:.0f} ms")
    print("answers: " + ", ".join(f"{s} {r or ''}".strip() + f": {n}"
                                  for (s, r), n in sorted(outcomes.items(), key=str)))
    print("hostile: " + ", ".join(f"{k} -> {s} {r}: {n}" for (k, s, r), n in sorted(by_kind.items(),
                                                                                  key=str)))
    print(f"worker restarts: {restarts}; requests sent again on a fresh connection after the "
          f"kept one closed: {retries}")
    if steady:
        print(f"server RSS after the first 10%: first {steady[0] / 1024:.1f} MiB, "
              f"max {max(steady) / 1024:.1f} MiB, last {steady[-1] / 1024:.1f} MiB "
              f"({len(samples)} samples)")
    print(f"after the run: {len(uploads_during)} uploads in the temporary folder; server exit "
          f"status {exit_status}; {len(left_processes)} of {len(helpers)} helper processes "
          f"left; {len(left_files)} temporary files left")

    # The command line over the same files, with the same workers and limits.
    listing = "".join(f"{path}\n" for _, _, path in requests)
    env = dict(os.environ, VORN_TEST_WORKER_FAULTS=FAULTS)
    cli_started = time.perf_counter()
    subprocess.run([sys.executable, "-m", "vorn", "--jobs", str(args.workers), "--timeout",
                    str(args.timeout), "--max-memory", str(args.max_memory), *limits, "--quiet",
                    "--format", "jsonl", "-o", os.devnull, "-"],
                   input=listing, text=True, env=env, check=False, timeout=3600)
    cli_wall = time.perf_counter() - cli_started
    print(f"command line, same {args.requests} files, --jobs {args.workers}: {cli_wall:.1f} s, "
          f"{args.requests / cli_wall:.1f} files/s; load average {os.getloadavg()[0]:.2f}")

    figures = {
        "requests": args.requests, "answered": answered, "clients": args.clients,
        "wall_seconds": round(wall, 2), "requests_per_second": round(answered / wall, 2),
        "p50_ms": round(percentile(latencies, 0.5) * 1000, 1),
        "p99_ms": round(percentile(latencies, 0.99) * 1000, 1),
        "outcomes": {f"{s} {r or ''}".strip(): n for (s, r), n in outcomes.items()},
        "worker_restarts": restarts, "retried": retries,
        "rss_mib": [round(kib / 1024, 1) for _, kib in samples[:: max(1, len(samples) // 20)]],
        "left_processes": left_processes, "left_files": left_files,
        "cli_seconds": round(cli_wall, 2),
        "cli_files_per_second": round(args.requests / cli_wall, 2),
    }
    if args.json:
        args.json.write_text(json.dumps(figures, indent=1))
    shutil.rmtree(work_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
