"""The validation service: the real server started on a free loopback port and talked to over
HTTP, with the uploads that must cost only their own request (a bomb, files made to crash and to
hang their worker, oversized uploads, text), the token, the queue and the metrics."""

from __future__ import annotations

import json
import re
import signal
import subprocess
import threading
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

pytest.importorskip("starlette")
pytest.importorskip("uvicorn")
pytest.importorskip("python_multipart")
httpx = pytest.importorskip("httpx")
prometheus_parser = pytest.importorskip("prometheus_client.parser")

import vorn  # noqa: E402
from vorn.serve import create_app  # noqa: E402

from pdf_builder import PdfBuilder, flate_bomb  # noqa: E402
from processes import descendants, running  # noqa: E402
from samples import (  # noqa: E402
    PDFA1B_XMP,
    PYTHON,
    UNDER_ASAN,
    both_declared_document,
    child_environment,
    minimal_document,
    out_of_range_integer_document,
    pdfa1b_document,
    xmp_packet,
)

# Every upload that is not a valid PDF carries these bytes, and so does a form's file name:
# they must reach no log line.
MARK = b"vorn-upload-bytes-3f9c1e"
# The worker fault hook matches uploads by their first bytes (see vorn/_worker.py).
FAULTS = "head:%VORN-TEST-CRASH=crash;head:%VORN-TEST-HANG=hang"
TIMEOUT = 3
MAX_UPLOAD = 1 << 20  # --max-upload 1
MAX_INPUT = 64 << 10  # --limit max_input_size=64K
TOKEN = "s3cret-token-for-tests"


class Server:
    def __init__(self, folder: Path, *options: str, env: dict | None = None,
                 token: str | None = None) -> None:
        self.folder = folder
        self.temp = folder / "tmp"
        self.temp.mkdir()
        self.log = folder / "server.log"
        self.token = token
        environment = child_environment()
        environment["TMPDIR"] = str(self.temp)
        environment.update(env or {})
        arguments = [PYTHON, "-m", "vorn", "serve", "--port", "0", *options]
        if token is not None:
            (folder / "token").write_text(token + "\n")
            arguments += ["--token-file", str(folder / "token")]
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(arguments, stdout=log, stderr=subprocess.STDOUT,
                                            env=environment)
        self.url = self._wait_for_address()
        self.client = self.new_client()
        for _ in range(600):
            try:
                if self.client.get("/health?ready").status_code == 200:
                    return
            except httpx.TransportError:
                pass
            time.sleep(0.1)
        raise AssertionError("the server did not become ready:\n" + self.log_text())

    def _wait_for_address(self) -> str:
        for _ in range(600):
            found = re.search(r"listening on (http://\S+)", self.log_text())
            if found:
                return found.group(1)
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise AssertionError("the server did not start:\n" + self.log_text())

    def new_client(self, token: str | None = "") -> httpx.Client:
        token = self.token if token == "" else token
        headers = {"Authorization": f"Bearer {token}"} if token else {}
        return httpx.Client(base_url=self.url, headers=headers, timeout=60)

    def log_text(self) -> str:
        return self.log.read_text(errors="replace")

    def uploads_left(self) -> list:
        return [p for p in self.temp.rglob("*") if p.is_file()]

    def validate(self, data: bytes, query: str = "", **options) -> httpx.Response:
        return self.client.post(f"/validate{query}", content=data,
                                headers={"Content-Type": "application/pdf"}, **options)

    def metrics(self) -> dict:
        text = self.client.get("/metrics").text
        values = {}
        for family in prometheus_parser.text_string_to_metric_families(text):
            for sample in family.samples:
                values[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
        return values

    def stop(self) -> int:
        self.client.close()
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=60)


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    options = ["--workers", "2", "--queue", "2", "--timeout", str(TIMEOUT),
               "--max-upload", "1", "--limit", f"max_input_size={MAX_INPUT}"]
    if not UNDER_ASAN:
        # The bomb below then runs into the memory limit instead of the stream limits.
        options += ["--max-memory", "128", "--limit", "max_decoded_stream_size=max",
                    "--limit", "max_total_decoded_content_size=max"]
    started = Server(tmp_path_factory.mktemp("serve"), *options,
                     env={"VORN_TEST_WORKER_FAULTS": FAULTS}, token=TOKEN)
    yield started
    started.stop()


def bomb() -> bytes:
    # Twice the address space the workers may take; a larger one only costs the time to
    # compress it.
    builder = PdfBuilder()
    builder.minimal_document(metadata=PDFA1B_XMP)
    builder.set_stream(4, "<< >>", flate_bomb(256 << 20, rounds=2))  # the page's content
    return builder.build()


def declaring(description: str) -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(metadata=xmp_packet(description))
    return builder.build()


def form(data: bytes, field: str = "file", filename: str = "a.pdf") -> dict:
    return {"files": {field: (filename, data, "application/pdf")}}


# ---------------------------------------------------------------------------------------------
# Reports


@pytest.mark.parametrize("make, query, profile", [
    (pdfa1b_document, "", None),
    (out_of_range_integer_document, "?profile=PDF/A-1b", "1b"),
    (pdfa1b_document, "?profile=2b&format=json", "2b"),
    (minimal_document, "?profile=ua1", "ua1"),
])
@pytest.mark.parametrize("as_form", [False, True])
def test_the_answer_is_the_report_the_library_gives(server, make, query, profile, as_form):
    data = make()
    if as_form:
        response = server.client.post(f"/validate{query}", **form(data))
    else:
        response = server.validate(data, query)
    assert response.status_code == 200
    assert response.headers["content-type"] == "application/json"
    assert response.text == vorn.validate_pdf_bytes(data, profile=profile).to_json()


def test_a_document_declaring_both_profiles_is_answered_with_both_reports(server):
    data = both_declared_document()
    response = server.validate(data)
    assert response.status_code == 200
    assert response.json() == [json.loads(vorn.validate_pdf_bytes(data, profile=p).to_json())
                               for p in ("1b", "ua1")]
    assert server.validate(data, "?profile=ua1").json()["profile"] == "ua1"


def test_junit_and_html_answers(server):
    bad = out_of_range_integer_document()
    rule = vorn.validate_pdf_bytes(bad).failures[0].rule_id
    junit = server.client.post("/validate?format=junit", **form(bad, filename="in/voice.pdf"))
    assert junit.status_code == 200 and junit.headers["content-type"] == "application/xml"
    cases = ET.fromstring(junit.content).findall(".//testcase")
    assert [(c.get("name"), c.get("classname")) for c in cases] == [("voice.pdf", "vorn.1b")]
    assert rule in cases[0].find("failure").get("message")

    page = server.validate(bad, "?format=html")
    assert page.status_code == 200 and page.headers["content-type"].startswith("text/html")
    assert rule in page.text and "upload.pdf" in page.text


@pytest.mark.parametrize("query, detailed", [
    ("?details=true", True), ("?details=1", True), ("?details=false", False), ("", False)])
def test_details_give_the_detailed_report(server, query, detailed):
    data = out_of_range_integer_document()
    response = server.validate(data, query)
    assert response.status_code == 200
    report = vorn.validate_pdf_bytes(data, details=detailed)
    assert response.text == report.to_json(details=detailed)
    if detailed:
        rule = report.failures[0].rule_id
        junit = server.validate(data, query + "&format=junit")
        assert f"Occurrences of {rule}" in junit.text


# ---------------------------------------------------------------------------------------------
# Each fault costs only its own request


def chunks(data: bytes):
    """A body without Content-Length, sent in pieces."""
    step = 64 << 10
    for start in range(0, len(data), step):
        yield data[start:start + step]


TEXT = b"just some text, " + MARK + b"\n"
FAULT_CASES = {
    "text as a PDF": (lambda s: s.validate(TEXT), 400, "parse error"),
    "text as text": (lambda s: s.client.post("/validate", content=TEXT,
                                             headers={"Content-Type": "text/plain"}),
                     415, "content type"),
    "no content type": (lambda s: s.client.post("/validate", content=TEXT), 415,
                        "content type"),
    "too large": (lambda s: s.validate(MARK * (MAX_UPLOAD // len(MARK) + 1)), 413,
                  "too large"),
    "too large, chunked": (lambda s: s.validate(chunks(MARK * (3 * MAX_UPLOAD // len(MARK)))),
                           413, "too large"),
    "too large, form": (lambda s: s.client.post(
        "/validate", **form(MARK * (MAX_UPLOAD // len(MARK) + 1))), 413, "too large"),
    "form without file": (lambda s: s.client.post(
        "/validate", **form(pdfa1b_document(), field="document")), 400, "request"),
    "two files": (lambda s: s.client.post("/validate", files=[
        ("file", ("a.pdf", pdfa1b_document())), ("file", ("b.pdf", pdfa1b_document()))]),
        400, "request"),
    "unknown format": (lambda s: s.validate(pdfa1b_document(), "?format=xml"), 400,
                       "request"),
    "unknown profile": (lambda s: s.validate(pdfa1b_document(), "?profile=9z"), 400,
                        "request"),
    "misspelt parameter": (lambda s: s.validate(pdfa1b_document(), "?profle=2b"), 400,
                           "request"),
    "details not a flag": (lambda s: s.validate(pdfa1b_document(), "?details=maybe"), 400,
                           "request"),
    "unknown endpoint": (lambda s: s.client.get("/validate/more"), 404, "request"),
    "wrong method": (lambda s: s.client.get("/validate"), 405, "request"),
    "undeclared": (lambda s: s.validate(minimal_document()), 422, "undeclared"),
    "unsupported": (lambda s: s.validate(declaring(
        'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="4" '
        'pdfaid:conformance="F"')), 422, "unsupported"),
    "safety limit": (lambda s: s.validate(b"%PDF-1.4\n%" + MARK * (MAX_INPUT // len(MARK) + 1)),
                     422, "safety limit"),
    "crash": (lambda s: s.validate(b"%VORN-TEST-CRASH\n" + MARK), 500, "crash"),
    "hang": (lambda s: s.validate(b"%VORN-TEST-HANG\n" + MARK), 504, "timeout"),
    "bomb": (lambda s: s.validate(bomb()), 507, "memory"),
}


@pytest.mark.parametrize("case", list(FAULT_CASES))
def test_a_fault_costs_only_its_own_request(server, case):
    if case == "bomb" and UNDER_ASAN:
        pytest.skip("an address-space limit cannot hold under ASan")
    send, status, reason = FAULT_CASES[case]
    response = send(server)
    assert response.status_code == status, response.text
    error = response.json()["error"]
    assert error["reason"] == reason
    assert set(error) == {"reason", "kind", "message"} and error["message"]
    if reason in ("undeclared", "unsupported"):
        assert "the query parameter profile" in error["message"]
    if case == "crash":
        assert "SIGSEGV" in error["message"]
    if case == "hang":
        assert error["message"] == f"validation did not finish within {TIMEOUT} seconds"

    # The server goes on, the upload is gone, and no log line shows its bytes.
    ok = pdfa1b_document()
    assert server.validate(ok).text == vorn.validate_pdf_bytes(ok).to_json()
    assert server.uploads_left() == []
    assert MARK.decode() not in server.log_text()


def test_a_full_queue_answers_503_and_the_waiting_uploads_are_served(server):
    # Two workers and two places in the queue: four uploads that stall after their first
    # bytes hold every place, and the fifth is turned away at once.
    release = threading.Event()
    data = pdfa1b_document()

    def stalled():
        yield data[:10]
        release.wait(30)
        yield data[10:]

    answers = []
    clients = [server.new_client() for _ in range(4)]
    threads = [threading.Thread(target=lambda c=c: answers.append(
        c.post("/validate", content=stalled(), headers={"Content-Type": "application/pdf"})))
        for c in clients]
    for thread in threads:
        thread.start()
    try:
        for _ in range(300):
            if server.client.get("/health").json()["queue"]["in_progress"] == 4:
                break
            time.sleep(0.05)
        refused = server.validate(data)
        assert refused.status_code == 503
        assert refused.json()["error"]["reason"] == "busy"
        assert int(refused.headers["Retry-After"]) >= 1
        assert server.client.get("/health?ready").status_code == 503
    finally:
        release.set()
        for thread in threads:
            thread.join(60)
        for client in clients:
            client.close()
    assert [a.status_code for a in answers] == [200] * 4
    assert server.client.get("/health?ready").status_code == 200


# ---------------------------------------------------------------------------------------------
# Token, health, rules, metrics


@pytest.mark.parametrize("method, path", [
    ("POST", "/validate"), ("GET", "/rules"), ("GET", "/metrics"), ("GET", "/nowhere")])
@pytest.mark.parametrize("header", [None, f"Bearer {TOKEN}x", f"Basic {TOKEN}", "Bearer"])
def test_every_endpoint_but_health_needs_the_token(server, method, path, header):
    headers = {"Content-Type": "application/pdf"}
    if header is not None:
        headers["Authorization"] = header
    with server.new_client(token=None) as client:
        response = client.request(method, path, content=pdfa1b_document(), headers=headers)
        assert response.status_code == 401
        assert response.headers["WWW-Authenticate"] == "Bearer"
        assert response.json()["error"]["reason"] == "unauthorized"
        assert client.get("/health").status_code == 200
    assert TOKEN not in server.log_text()
    assert server.client.request(method, path, content=pdfa1b_document(),
                                 headers={"Content-Type": "application/pdf"}).status_code \
        == (404 if path == "/nowhere" else 200)


def test_health_says_how_the_workers_are(server):
    health = server.client.get("/health").json()
    assert health["status"] == "ok" and health["ready"] is True
    assert health["workers"]["configured"] == 2
    assert health["queue"]["capacity"] == 4
    assert server.client.get("/health?ready=yes").status_code == 200
    assert server.client.get("/health?verbose=1").status_code == 400


def test_rules_are_the_catalogue(server):
    every = server.client.get("/rules").json()
    assert [r["rule_id"] for r in every] == [r.rule_id for r in vorn.rules()]
    ua = server.client.get("/rules?profile=PDF/UA-1").json()
    expected = vorn.rules("ua1")[0]
    assert ua[0] == {"rule_id": expected.rule_id, "profiles": ["ua1"],
                     "category": expected.category.value,
                     "description": expected.description, "clause": expected.clause}
    assert len(ua) == len(vorn.rules("ua1"))
    assert server.client.get("/rules?profile=4f").status_code == 400


def test_metrics_count_what_happened(server):
    def requests(status: str, outcome: str) -> float:
        labels = (("endpoint", "/validate"), ("outcome", outcome), ("status", status))
        return after.get(("vorn_requests_total", labels), 0) - \
            before.get(("vorn_requests_total", labels), 0)

    before = server.metrics()
    sent = [pdfa1b_document(), out_of_range_integer_document(), b"%VORN-TEST-CRASH\n"]
    statuses = [server.validate(data).status_code for data in sent]
    statuses.append(server.validate(bytes(MAX_UPLOAD + 1)).status_code)  # refused unread
    assert statuses == [200, 200, 500, 413]
    after = server.metrics()

    assert (requests("200", "compliant"), requests("200", "non_compliant"),
            requests("500", "crash"), requests("413", "too_large")) == (1, 1, 1, 1)
    delta = {name: after[(name, ())] - before.get((name, ()), 0) for name in (
        "vorn_received_bytes_total", "vorn_validation_seconds_count")}
    assert delta == {"vorn_received_bytes_total": sum(map(len, sent)),
                     "vorn_validation_seconds_count": 3}
    restarts = ("vorn_worker_restarts_total", (("cause", "crash"),))
    assert after[restarts] - before[restarts] == 1
    assert after[("vorn_queue_depth", ())] == 0
    assert after[("vorn_workers", (("state", "ready"),))] >= 1


# ---------------------------------------------------------------------------------------------
# Start and stop


def test_stopping_leaves_no_worker_and_no_upload_behind(tmp_path):
    started = Server(tmp_path, "--workers", "2")
    data = pdfa1b_document()
    assert started.validate(data).text == vorn.validate_pdf_bytes(data).to_json()
    helpers = descendants(started.process.pid)
    assert len(helpers) >= 2  # the workers and the fork server they come from
    assert started.stop() == 0
    assert "Application shutdown complete" in started.log_text()
    for _ in range(100):
        if not any(running(pid) for pid in helpers):
            break
        time.sleep(0.1)
    assert [pid for pid in helpers if running(pid)] == []
    assert list(started.temp.iterdir()) == []


def test_create_app_runs_under_a_server_of_ones_own():
    import socket

    import uvicorn

    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    app = create_app(workers=1, token="t", upload_idle_seconds=1)
    own = uvicorn.Server(uvicorn.Config(app, log_level="warning"))
    thread = threading.Thread(target=own.run, kwargs={"sockets": [sock]})
    thread.start()
    try:
        for _ in range(600):
            if own.started:
                break
            time.sleep(0.1)
        data = out_of_range_integer_document()
        headers = {"Content-Type": "application/pdf", "Authorization": "Bearer t"}
        with httpx.Client(base_url=f"http://127.0.0.1:{sock.getsockname()[1]}", headers=headers,
                          timeout=60) as client:
            response = client.post("/validate", content=data)
            assert response.text == vorn.validate_pdf_bytes(data).to_json()

            def stalling():
                yield data[:10]
                time.sleep(3)
                yield data[10:]

            stalled = client.post("/validate", content=stalling())
            assert stalled.status_code == 408
            assert stalled.json()["error"]["message"] == "the upload sent nothing for 1 seconds"
    finally:
        own.should_exit = True
        thread.join(60)
        sock.close()


def test_a_fault_of_the_service_itself_is_answered_in_the_error_form(monkeypatch):
    import asyncio

    import vorn._rules

    def broken(*args, **kwargs):
        raise RuntimeError("the catalogue is broken")

    monkeypatch.setattr(vorn._rules, "rules", broken)
    transport = httpx.ASGITransport(app=create_app(workers=1), raise_app_exceptions=False)

    async def ask():
        async with httpx.AsyncClient(transport=transport, base_url="http://vorn") as client:
            return await client.get("/rules")

    response = asyncio.run(ask())
    assert response.status_code == 500
    assert response.json()["error"]["reason"] == "internal"
    assert "catalogue" not in response.text


def test_the_command_refuses_what_it_cannot_serve(tmp_path):
    empty = tmp_path / "token"
    empty.write_text("\n")
    for arguments, message in [
        (["--token-file", str(empty)], "holds no token"),
        (["--token-file", str(tmp_path / "missing")], "No such file"),
        (["--max-memory", "64"], "at least 128"),
        (["--host", "256.0.0.1"], "cannot listen"),
    ]:
        completed = subprocess.run([PYTHON, "-m", "vorn", "serve", "--port", "0", *arguments],
                                   capture_output=True, text=True, env=child_environment(),
                                   timeout=120)
        assert completed.returncode == 2 and message in completed.stderr, completed.stderr
