"""The progress bar on standard error: files done, failed and not validated, rate and time
left. Shown only when standard error is a terminal (the command line decides); without tqdm
installed there is simply no bar."""

from __future__ import annotations

import sys
from typing import Sequence

from vorn._outcomes import FileResult


class Progress:
    def __init__(self, total: int, enabled: bool) -> None:
        self.failed = 0
        self.errors = 0
        self._bar = None
        if not enabled:
            return
        try:
            from tqdm import tqdm
        except ImportError:
            return
        # No monitor thread: the bar is updated from the loop that collects results anyway.
        tqdm.monitor_interval = 0
        self._bar = tqdm(total=total, unit="file", file=sys.stderr, dynamic_ncols=True,
                         smoothing=0.05)

    def update(self, results: Sequence[FileResult]) -> None:
        if any(r.verdict == "error" for r in results):
            self.errors += 1
        elif any(r.verdict == "fail" for r in results):
            self.failed += 1
        if self._bar is not None:
            self._bar.set_postfix_str(f"failed {self.failed}, errors {self.errors}",
                                      refresh=False)
            self._bar.update(1)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
            self._bar = None
