"""The validation service: `vorn serve`, an HTTP endpoint that validates uploaded PDF files.

Every validation runs in the worker pool, never in the server's own process, so an upload that
crashes its worker, runs past the timeout or exhausts the memory limit costs only its own
request: the worker is replaced and the server goes on. An upload is streamed to a temporary
file of the server's choosing, counted while it arrives, and removed once its request is
answered; no endpoint takes a path from the request. The server admits at most `workers +
queue` uploads at once (arriving, waiting for a worker or being validated) and answers 503 to
the next.

`create_app(...)` is the ASGI application, for those who run it under an ASGI server of their
own; it starts its workers when the server starts the application (the ASGI lifespan) and
stops them with it. `vorn serve` runs it under uvicorn.
"""

from __future__ import annotations

import argparse
import asyncio
import contextlib
import hashlib
import hmac
import io
import json
import logging
import math
import os
import shutil
import signal
import socket
import sys
import tempfile
from typing import Dict, Optional, Sequence, Tuple

from prometheus_client import CONTENT_TYPE_LATEST, CollectorRegistry, Counter, Histogram
from prometheus_client import generate_latest
from prometheus_client.core import CounterMetricFamily, GaugeMetricFamily
from python_multipart.multipart import MultipartParser, parse_options_header
from python_multipart.exceptions import FormParserError
from starlette.applications import Starlette
from starlette.exceptions import HTTPException
from starlette.middleware import Middleware
from starlette.requests import ClientDisconnect, Request
from starlette.responses import Response
from starlette.routing import Route

from vorn import _vorn
from vorn._arguments import (MIN_MAX_MEMORY_MB, limit, memory_megabytes, positive_int,
                             positive_seconds)
from vorn._enums import ValidationProfile
from vorn._outcomes import FileResult, NotValidated, Summary
from vorn._pool import Finished, PoolState, ServicePool
from vorn.batch import default_jobs, parse_profile

__all__ = ["create_app", "main"]

log = logging.getLogger("vorn.serve")

FORMATS = ("json", "html", "junit")
# The status of each reason a file was not validated. A file the service cannot read back is
# its own fault, not the upload's, and asks for a retry as a full queue does; 500 stays the
# answer to a crashed worker alone.
STATUS = {
    "parse error": 400,
    "safety limit": 422,
    "undeclared": 422,
    "unsupported": 422,
    "profile": 422,
    "input": 503,
    "crash": 500,
    "timeout": 504,
    "memory": 507,
    "unavailable": 503,
}
# What a multipart body may carry beyond its file: boundaries, part headers, other fields.
FORM_SLACK = 1 << 20
# The headers of one multipart part, at most.
PART_HEADER_BYTES = 16 << 10
_TRUE = ("1", "true", "yes", "on")
_FALSE = ("0", "false", "no", "off")
_PROFILES = ", ".join(p.value for p in ValidationProfile)


class _Refused(Exception):
    """A request answered with an error before or instead of its validation."""

    def __init__(self, status: int, reason: str, kind: str, message: str,
                 headers: Optional[Dict[str, str]] = None) -> None:
        super().__init__(message)
        self.status = status
        self.reason = reason
        self.kind = kind
        self.message = message
        self.headers = headers or {}

    @staticmethod
    def of(error: NotValidated, headers: Optional[Dict[str, str]] = None) -> "_Refused":
        return _Refused(STATUS.get(error.reason, 500), error.reason, error.kind,
                        _service_message(error), headers)

    def response(self) -> Response:
        body = {"error": {"reason": self.reason, "kind": self.kind, "message": self.message}}
        return Response(json.dumps(body, ensure_ascii=False, separators=(",", ":")),
                        status_code=self.status, headers=self.headers,
                        media_type="application/json")


def _service_message(error: NotValidated) -> str:
    # The batch's texts name the command line's options; here a query parameter says it.
    if error.reason == "undeclared":
        return ("the document declares no PDF/A or PDF/UA profile; name the profile to check "
                "it against with the query parameter profile (for example ?profile=2b)")
    if error.reason == "unsupported":
        return error.message.replace("with --profile", "with the query parameter profile")
    return error.message


def _bad_request(message: str) -> _Refused:
    return _Refused(400, "request", "BadRequest", message)


def _shown(text: str) -> str:
    """Client text quoted in a message, cut short."""
    return repr(text if len(text) <= 64 else text[:64] + "...")


def _query(request: Request, accepted: Sequence[str]) -> Dict[str, str]:
    """The query parameters; an unknown or repeated one is refused rather than ignored, so
    that a misspelt `profile` cannot silently validate against another profile."""
    values: Dict[str, str] = {}
    for name, value in request.query_params.multi_items():
        if name not in accepted:
            known = ", ".join(accepted) if accepted else "none"
            raise _bad_request(f"unknown query parameter {_shown(name)} (accepted: {known})")
        if name in values:
            raise _bad_request(f"the query parameter {name} is given twice")
        values[name] = value
    return values


def _profile(values: Dict[str, str]) -> Optional[ValidationProfile]:
    if "profile" not in values:
        return None
    chosen = parse_profile(values["profile"])
    if chosen is None:
        raise _bad_request(f"unknown validation profile {_shown(values['profile'])} "
                           f"(accepted: {_PROFILES})")
    return chosen


def _flag(values: Dict[str, str], name: str) -> bool:
    text = values.get(name, "false").strip().lower()
    if text in _TRUE:
        return True
    if text in _FALSE:
        return False
    raise _bad_request(f"the query parameter {name} is true or false, not {_shown(text)}")


def _media_type(request: Request) -> Tuple[str, Dict[bytes, bytes]]:
    media, parameters = parse_options_header(request.headers.get("content-type", ""))
    return media.decode("latin-1").strip().lower(), parameters


def _declared_length(request: Request) -> Optional[int]:
    text = request.headers.get("content-length")
    if text is None:
        return None
    if not text.strip().isdigit():
        raise _bad_request("the Content-Length header is no number")
    return int(text)


def _display_name(raw: Optional[bytes]) -> str:
    """The file name a form gave, to head the html and junit answers; never used as a path."""
    if not raw:
        return "upload.pdf"
    text = raw.decode("utf-8", "replace").replace("\\", "/").rsplit("/", 1)[-1]
    text = "".join(c for c in text if c.isprintable())[:200]
    return text or "upload.pdf"


class _FormFile:
    """Writes the field `file` of a multipart form to a file as the parser finds it, counting
    its bytes; the other fields are passed over."""

    def __init__(self, fd: int, limit: int, too_large: _Refused) -> None:
        self.fd = fd
        self.limit = limit
        self.too_large = too_large
        self.size = 0
        self.found = False
        self.complete = False
        self.filename: Optional[bytes] = None
        self.into_file = False
        self.headers: Dict[bytes, bytes] = {}
        self.field = b""
        self.value = b""
        self.header_bytes = 0

    def callbacks(self) -> dict:
        return {
            "on_part_begin": self.part_begin,
            "on_header_field": self.header_field,
            "on_header_value": self.header_value,
            "on_header_end": self.header_end,
            "on_headers_finished": self.headers_finished,
            "on_part_data": self.part_data,
            "on_part_end": self.part_end,
        }

    def part_begin(self) -> None:
        self.headers, self.field, self.value, self.header_bytes = {}, b"", b"", 0

    def _count_header(self, length: int) -> None:
        self.header_bytes += length
        if self.header_bytes > PART_HEADER_BYTES:
            raise _bad_request("a part of the multipart form has too long headers")

    def header_field(self, data: bytes, start: int, end: int) -> None:
        self._count_header(end - start)
        self.field += data[start:end]

    def header_value(self, data: bytes, start: int, end: int) -> None:
        self._count_header(end - start)
        self.value += data[start:end]

    def header_end(self) -> None:
        self.headers[self.field.strip().lower()] = self.value.strip()
        self.field, self.value = b"", b""

    def headers_finished(self) -> None:
        _, parameters = parse_options_header(self.headers.get(b"content-disposition", b""))
        if parameters.get(b"name") != b"file":
            return
        if self.found:
            raise _bad_request("the multipart form has more than one field named file")
        self.found = self.into_file = True
        self.filename = parameters.get(b"filename")

    def part_data(self, data: bytes, start: int, end: int) -> None:
        if not self.into_file:
            return
        self.size += end - start
        if self.size > self.limit:
            raise self.too_large
        _write(self.fd, memoryview(data)[start:end])

    def part_end(self) -> None:
        if self.into_file:
            self.complete = True
            self.into_file = False


def _write(fd: int, data) -> None:
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


class _PoolMetrics:
    """The pool's figures, read when /metrics is asked."""

    def __init__(self, service: "_Service") -> None:
        self.service = service

    def collect(self):
        state = self.service.pool_state()
        yield GaugeMetricFamily("vorn_queue_depth", "Uploads waiting for a worker.",
                                value=state.waiting)
        yield GaugeMetricFamily(
            "vorn_requests_in_progress",
            "Validation requests admitted: uploading, waiting or being validated.",
            value=self.service.in_flight)
        workers = GaugeMetricFamily("vorn_workers", "Worker processes by state.",
                                    labels=["state"])
        workers.add_metric(["running"], state.workers)
        workers.add_metric(["ready"], state.ready)
        workers.add_metric(["busy"], state.busy)
        yield workers
        restarts = CounterMetricFamily(
            "vorn_worker_restarts",
            "Workers replaced, by cause: crash, timeout, or retired (ended on their own after "
            "running out of memory, or after each file under a memory limit).",
            labels=["cause"])
        for cause in ("crash", "timeout", "retired"):
            restarts.add_metric([cause], state.replaced.get(cause, 0))
        yield restarts


class _Service:
    def __init__(self, *, workers: int, timeout: Optional[float], max_memory_mb: Optional[int],
                 max_upload_mb: float, queue: int, token: Optional[str], limits,
                 idle_seconds: float) -> None:
        self.workers = workers
        self.idle_seconds = idle_seconds
        self.timeout = timeout
        self.max_memory_mb = max_memory_mb
        self.max_upload = int(max_upload_mb * 1024 * 1024)
        self.max_upload_mb = max_upload_mb
        self.capacity = workers + queue
        self.queue = queue
        self.limits = limits
        self.token = None if token is None else hashlib.sha256(token.encode()).digest()
        self.pool: Optional[ServicePool] = None
        self.upload_dir: Optional[str] = None
        self.in_flight = 0
        self.requests_made = 0
        self.rule_texts: Dict[Optional[str], bytes] = {}
        self.registry = CollectorRegistry()
        self.requests = Counter(
            "vorn_requests", "HTTP requests answered, by endpoint, status and outcome.",
            ["endpoint", "status", "outcome"], registry=self.registry)
        self.validation_seconds = Histogram(
            "vorn_validation_seconds",
            "Time a worker spent on an upload, until its answer or its end.",
            buckets=(0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120),
            registry=self.registry)
        self.received = Counter("vorn_received_bytes", "Bytes of request bodies received.",
                                registry=self.registry)
        self.registry.register(_PoolMetrics(self))
        self.seconds_total = 0.0
        self.validations = 0

    # -- life

    async def start(self) -> None:
        self.upload_dir = tempfile.mkdtemp(prefix="vorn-serve-")
        self.pool = ServicePool(jobs=self.workers, timeout=self.timeout,
                                max_memory_mb=self.max_memory_mb, limits=self.limits)
        if not await asyncio.to_thread(self.pool.start):
            reason = self.pool.error or "the workers did not report ready in time"
            await self.stop()
            raise RuntimeError(f"vorn serve: {reason}")
        log.info("vorn serve: %d workers ready", self.workers)

    async def stop(self) -> None:
        if self.pool is not None:
            await asyncio.to_thread(self.pool.close)
        if self.upload_dir is not None:
            shutil.rmtree(self.upload_dir, ignore_errors=True)

    def pool_state(self) -> PoolState:
        return self.pool.state if self.pool is not None else PoolState(0, 0, 0, 0, {})

    def ready(self) -> bool:
        # Workers being replaced are no reason to send uploads elsewhere (under a memory
        # limit each one is replaced after every file); a pool that cannot start them is.
        return self.pool is not None and self.pool.error is None and \
            self.in_flight < self.capacity

    # -- answers

    def count(self, endpoint: str, status: int, outcome: str) -> None:
        self.requests.labels(endpoint, str(status), outcome).inc()

    def refuse(self, endpoint: str, refused: _Refused) -> Response:
        self.count(endpoint, refused.status, refused.reason.replace(" ", "_"))
        return refused.response()

    def authorized(self, scope) -> bool:
        if self.token is None:
            return True
        for name, value in scope.get("headers", ()):
            if name == b"authorization":
                scheme, _, supplied = value.decode("latin-1").strip().partition(" ")
                # Digests of equal length, compared in constant time: neither the token nor
                # its length shows in how long a refusal takes.
                digest = hashlib.sha256(supplied.strip().encode("latin-1")).digest()
                return scheme.lower() == "bearer" and hmac.compare_digest(digest, self.token)
        return False

    async def routing_error(self, request: Request, error: HTTPException) -> Response:
        kinds = {404: "NotFound", 405: "MethodNotAllowed"}
        messages = {404: "no such endpoint (there are POST /validate, GET /health, GET /rules "
                    "and GET /metrics)",
                    405: f"{request.url.path} does not take {request.method}"}
        refused = _Refused(error.status_code, "request", kinds.get(error.status_code, "HTTP"),
                           messages.get(error.status_code, str(error.detail)), error.headers)
        return self.refuse(_endpoint(request.url.path), refused)

    async def internal_error(self, request: Request, error: Exception) -> Response:
        # A fault of the service itself (never of a document: those end in the workers). The
        # client gets the usual error form; the traceback goes to the log, without the upload.
        refused = _Refused(500, "internal", "InternalError",
                           "the service failed while answering this request; see its log")
        return self.refuse(_endpoint(request.url.path), refused)

    # -- endpoints

    async def health(self, request: Request) -> Response:
        try:
            values = _query(request, ("ready",))
            # Readiness is asked as ?ready, ?ready=1 or ?ready=true.
            ready_asked = "ready" in values and (values["ready"] == "" or _flag(values, "ready"))
        except _Refused as refused:
            return self.refuse("/health", refused)
        state = self.pool_state()
        ready = self.ready()
        body = {
            "status": "ok",
            "ready": ready,
            "workers": {"configured": self.workers, "running": state.workers,
                        "ready": state.ready, "busy": state.busy,
                        "replaced": dict(sorted(state.replaced.items()))},
            "queue": {"waiting": state.waiting, "in_progress": self.in_flight,
                      "capacity": self.capacity},
        }
        if self.pool is not None and self.pool.error is not None:
            body["error"] = self.pool.error
        status = 503 if ready_asked and not ready else 200
        self.count("/health", status, "ok" if status == 200 else "not_ready")
        return Response(json.dumps(body, separators=(",", ":")), status_code=status,
                        media_type="application/json")

    async def rules(self, request: Request) -> Response:
        try:
            chosen = _profile(_query(request, ("profile",)))
        except _Refused as refused:
            return self.refuse("/rules", refused)
        key = chosen.value if chosen is not None else None
        if key not in self.rule_texts:
            from vorn._rules import rules

            entries = [{"rule_id": r.rule_id, "profiles": [p.value for p in r.profiles],
                        "category": r.category.value, "description": r.description,
                        "clause": r.clause} for r in rules(chosen)]
            self.rule_texts[key] = json.dumps(entries, ensure_ascii=False,
                                              separators=(",", ":")).encode("utf-8")
        self.count("/rules", 200, "ok")
        return Response(self.rule_texts[key], media_type="application/json")

    async def metrics(self, request: Request) -> Response:
        try:
            _query(request, ())
        except _Refused as refused:
            return self.refuse("/metrics", refused)
        self.count("/metrics", 200, "ok")
        return Response(generate_latest(self.registry), media_type=CONTENT_TYPE_LATEST)

    async def validate(self, request: Request) -> Response:
        self.requests_made += 1
        number = self.requests_made
        try:
            values = _query(request, ("profile", "details", "format"))
            profile = _profile(values)
            details = _flag(values, "details")
            form = values.get("format", "json")
            if form not in FORMATS:
                raise _bad_request(f"unknown format {_shown(form)} (accepted: "
                                   f"{', '.join(FORMATS)})")
            media, parameters = _media_type(request)
            if media not in ("application/pdf", "multipart/form-data"):
                raise _Refused(415, "content type", "UnsupportedMediaType",
                               "send the PDF as the request body with Content-Type "
                               "application/pdf, or as the field file of a multipart/form-data "
                               f"form, not as {_shown(media or 'no content type')}")
            boundary = parameters.get(b"boundary") if media == "multipart/form-data" else None
            if media == "multipart/form-data" and not boundary:
                raise _bad_request("the multipart/form-data content type names no boundary")
            too_large = _Refused(413, "too large", "UploadTooLarge",
                                 f"the upload is larger than {self.max_upload_mb:g} MiB")
            whole = self.max_upload + (FORM_SLACK if boundary else 0)
            declared = _declared_length(request)
            if declared is not None and declared > whole:
                raise too_large
            if self.pool is None or self.pool.error is not None:
                raise _Refused(503, "unavailable", "Unavailable",
                               self.pool.error if self.pool else "the service is starting")
            if self.in_flight >= self.capacity:
                raise _Refused(503, "busy", "QueueFull",
                               f"{self.in_flight} uploads are already being validated or "
                               "waiting; try again later",
                               {"Retry-After": str(self._retry_after())})
            answer, name, size = await self._admitted(request, boundary, whole, too_large,
                                                      profile, details)
        except _Refused as refused:
            return self.refuse("/validate", refused)
        except ClientDisconnect:
            # Nobody is left to read an answer.
            self.count("/validate", 499, "disconnected")
            return Response(status_code=400)
        self.validation_seconds.observe(answer.seconds)
        self.seconds_total += answer.seconds
        self.validations += 1
        failure = answer.failure or next(
            (outcome for _, outcome, _, _ in answer.entries
             if isinstance(outcome, NotValidated)), None)
        if failure is not None:
            if failure.reason in ("crash", "timeout", "memory", "input", "unavailable"):
                log.warning("request %d (%d bytes): not validated, %s: %s", number, size,
                            failure.reason, failure.message)
            return self.refuse("/validate", _Refused.of(failure))
        reports = [outcome for _, outcome, _, _ in answer.entries]
        compliant = all(report.is_compliant for report in reports)
        self.count("/validate", 200, "compliant" if compliant else "non_compliant")
        return self._report(answer, form, name, details)

    async def _admitted(self, request: Request, boundary: Optional[bytes], whole: int,
                        too_large: _Refused, profile, details: bool):
        """Receives the upload into a temporary file and validates it."""
        assert self.upload_dir is not None and self.pool is not None
        self.in_flight += 1
        fd, path = tempfile.mkstemp(prefix="upload-", suffix=".pdf", dir=self.upload_dir)
        try:
            try:
                name, size = await self._receive(request, fd, boundary, whole, too_large)
            finally:
                os.close(fd)
            loop = asyncio.get_running_loop()
            future: asyncio.Future = loop.create_future()

            def settle(answer: Finished) -> None:
                if not future.done():
                    future.set_result(answer)

            options = {"profile": profile, "details": details, "upload": True}
            self.pool.submit(path, options,
                             lambda answer: loop.call_soon_threadsafe(settle, answer))
            return await future, name, size
        finally:
            os.unlink(path)
            self.in_flight -= 1

    async def _receive(self, request: Request, fd: int, boundary: Optional[bytes], whole: int,
                       too_large: _Refused) -> Tuple[str, int]:
        """Streams the upload into `fd`, refusing it as soon as it passes the limit; the file
        name a form gave and the bytes of the PDF."""
        received = 0
        form = _FormFile(fd, self.max_upload, too_large) if boundary else None
        parser = MultipartParser(boundary, callbacks=form.callbacks()) if form else None
        stream = request.stream().__aiter__()
        while True:
            try:
                chunk = await asyncio.wait_for(stream.__anext__(), self.idle_seconds)
            except StopAsyncIteration:
                break
            except asyncio.TimeoutError:
                raise _Refused(408, "request", "UploadTimeout",
                               f"the upload sent nothing for {self.idle_seconds:g} seconds") \
                    from None
            self.received.inc(len(chunk))
            received += len(chunk)
            if received > whole:
                raise too_large
            if parser is None:
                _write(fd, chunk)
                continue
            try:
                parser.write(chunk)
            except FormParserError as error:
                raise _bad_request(f"the multipart form cannot be read: {error}") from None
        if form is None:
            return "upload.pdf", received
        try:
            parser.finalize()
        except FormParserError as error:
            raise _bad_request(f"the multipart form cannot be read: {error}") from None
        if not form.found:
            raise _bad_request("the multipart form has no field named file")
        if not form.complete:
            raise _bad_request("the multipart form ends inside the field file")
        return _display_name(form.filename), form.size

    def _retry_after(self) -> int:
        """Seconds until a place is likely free: the queue's work at the mean pace so far."""
        mean = self.seconds_total / self.validations if self.validations else 1.0
        return max(1, min(60, math.ceil(mean * self.capacity / self.workers)))

    def _report(self, answer: Finished, form: str, name: str, details: bool) -> Response:
        reports = [outcome for _, outcome, _, _ in answer.entries]
        if form == "json":
            texts = [report.to_json(details=details) for report in reports]
            # A document that declares both PDF/A and PDF/UA is validated against both.
            body = texts[0] if len(texts) == 1 else "[" + ",".join(texts) + "]"
            return Response(body, media_type="application/json")
        from vorn._output import make_writer

        results = [FileResult(0, name, code, report=report, seconds=seconds, assumed=assumed)
                   for code, report, seconds, assumed in answer.entries]
        summary = Summary()
        summary.add_file(results)
        summary.seconds = answer.seconds
        stream = io.StringIO()
        writer = make_writer(form, stream, verbose=False, details=details)
        writer.write(results)
        writer.close(summary)
        media = "text/html" if form == "html" else "application/xml"
        return Response(stream.getvalue(), media_type=media)


class _Guard:
    """Refuses every request but /health without the bearer token, before any route sees it
    (unknown paths too, so that they tell nothing)."""

    def __init__(self, app, service: _Service) -> None:
        self.app = app
        self.service = service

    async def __call__(self, scope, receive, send) -> None:
        if scope["type"] == "http" and scope.get("path") != "/health" and \
                not self.service.authorized(scope):
            endpoint = _endpoint(scope.get("path"))
            refused = _Refused(401, "unauthorized", "Unauthorized",
                               "this service needs the header Authorization: Bearer <token>",
                               {"WWW-Authenticate": "Bearer"})
            await self.service.refuse(endpoint, refused)(scope, receive, send)
            return
        await self.app(scope, receive, send)


_ENDPOINTS = ("/validate", "/health", "/rules", "/metrics")


def _endpoint(path: Optional[str]) -> str:
    """The endpoint label of a request's metrics: one of ours or "other", so that clients
    cannot grow the labels without bound."""
    return path if path in _ENDPOINTS else "other"


def create_app(*, workers: Optional[int] = None, timeout: Optional[float] = 60.0,
               max_memory_mb: Optional[int] = None, max_upload_mb: float = 64,
               queue: int = 64, token: Optional[str] = None,
               limits: Optional[_vorn.SafetyLimits] = None,
               upload_idle_seconds: float = 30.0) -> Starlette:
    """The validation service as an ASGI application.

    `workers` worker processes (default: one per core) validate the uploads, each given up
    after `timeout` seconds (None: never) and, with `max_memory_mb`, limited to that address
    space; uploads above `max_upload_mb` are refused while they arrive; `queue` uploads may
    wait beyond those being validated; an upload that sends nothing for
    `upload_idle_seconds` is refused, so that stalled clients cannot hold the places of the
    queue. With `token`, every endpoint but /health needs `Authorization: Bearer <token>`.
    `limits` are the safety limits of every validation.
    """
    if workers is not None and workers < 1:
        raise ValueError("workers must be at least 1")
    if queue < 0:
        raise ValueError("queue must be at least 0")
    if not max_upload_mb > 0:
        raise ValueError("max_upload_mb must be more than 0")
    if token is not None and not token.strip():
        raise ValueError("the token is empty")
    service = _Service(workers=workers or default_jobs(), timeout=timeout,
                       max_memory_mb=max_memory_mb, max_upload_mb=max_upload_mb, queue=queue,
                       token=token.strip() if token is not None else None, limits=limits,
                       idle_seconds=upload_idle_seconds)

    @contextlib.asynccontextmanager
    async def lifespan(app):
        await service.start()
        try:
            yield
        finally:
            await service.stop()

    app = Starlette(
        routes=[
            Route("/validate", service.validate, methods=["POST"]),
            Route("/health", service.health, methods=["GET"]),
            Route("/rules", service.rules, methods=["GET"]),
            Route("/metrics", service.metrics, methods=["GET"]),
        ],
        middleware=[Middleware(_Guard, service=service)],
        # An unknown path or method is answered in the same error form as the rest.
        exception_handlers={HTTPException: service.routing_error,
                            Exception: service.internal_error},
        lifespan=lifespan,
    )
    app.state.vorn = service
    return app


# ---------------------------------------------------------------------------------------------
# vorn serve


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="vorn serve",
        description="Serve validation over HTTP: POST /validate with a PDF, GET /health, "
        "/rules and /metrics. Every file is validated in a worker process, so a file that "
        "crashes, hangs or exhausts memory costs only its own request.")
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default: 127.0.0.1, this machine only)")
    parser.add_argument("--port", type=int, default=8080,
                        help="port to listen on; 0 picks a free one (default: 8080)")
    parser.add_argument("--workers", type=positive_int, default=None, metavar="N",
                        help=f"worker processes (default: the number of cores, {default_jobs()})")
    parser.add_argument("--timeout", type=positive_seconds, default=60.0, metavar="SECONDS",
                        help="give up on a file after this long: 504 (default: 60)")
    parser.add_argument(
        "--max-memory", type=memory_megabytes, default=None, metavar="MB",
        help=f"address-space limit of each worker process in MiB, at least "
        f"{MIN_MAX_MEMORY_MB}; each worker then validates one file: 507 beyond it "
        "(default: no limit)")
    parser.add_argument("--max-upload", type=positive_seconds, default=64.0, metavar="MB",
                        help="largest upload in MiB: 413 beyond it (default: 64)")
    parser.add_argument("--queue", type=int, default=64, metavar="N",
                        help="uploads that may wait beyond those being validated: 503 beyond "
                        "them (default: 64)")
    parser.add_argument("--token-file", metavar="FILE",
                        help="a file holding a token that every endpoint but /health asks "
                        "for as Authorization: Bearer <token>")
    parser.add_argument(
        "--limit", type=limit, action="append", default=[], metavar="NAME=VALUE",
        help="change a safety limit, as for the command line (repeatable)")
    return parser


def _bind(host: str, port: int) -> socket.socket:
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind((host.strip("[]"), port))
    except OSError:
        sock.close()
        raise
    sock.set_inheritable(True)
    return sock


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = _parser().parse_args(argv)
    if args.queue < 0:
        print("vorn serve: --queue must be at least 0", file=sys.stderr)
        return 2
    token = None
    if args.token_file:
        try:
            with open(args.token_file, encoding="utf-8") as file:
                token = file.read().strip()
        except OSError as error:
            print(f"vorn serve: {args.token_file}: {error.strerror or error}", file=sys.stderr)
            return 2
        if not token:
            print(f"vorn serve: {args.token_file} holds no token", file=sys.stderr)
            return 2
    limits = None
    if args.limit:
        limits = _vorn.SafetyLimits()
        for name, value in args.limit:
            setattr(limits, name, value)
    import uvicorn

    try:
        sock = _bind(args.host, args.port)
    except OSError as error:
        print(f"vorn serve: cannot listen on {args.host} port {args.port}: "
              f"{error.strerror or error}", file=sys.stderr)
        return 2
    app = create_app(workers=args.workers, timeout=args.timeout,
                     max_memory_mb=args.max_memory, max_upload_mb=args.max_upload,
                     queue=args.queue, token=token, limits=limits)
    logging.basicConfig(level=logging.INFO, format="%(levelname)s:     %(message)s")
    config = uvicorn.Config(app, lifespan="on", log_level="info", server_header=False,
                            proxy_headers=True)
    server = uvicorn.Server(config)
    address = sock.getsockname()
    shown = f"[{address[0]}]" if sock.family == socket.AF_INET6 else address[0]
    print(f"vorn serve: listening on http://{shown}:{address[1]}", file=sys.stderr, flush=True)
    # uvicorn shuts down gracefully on SIGTERM and then raises it again; ended by it, the
    # process would skip its exit handlers, which remove the fork server's socket folder.
    previous = signal.signal(signal.SIGTERM, _stopped)
    try:
        server.run(sockets=[sock])
    except _Stopped:
        return 0
    except KeyboardInterrupt:
        return 130
    finally:
        signal.signal(signal.SIGTERM, previous)
    return 0 if server.started else 1


class _Stopped(Exception):
    pass


def _stopped(signum, frame) -> None:
    raise _Stopped
