"""Text helpers the output formats share: paths that can always be printed, and text that XML
(and so HTML) can carry. A leaf module: it imports nothing of vorn."""

from __future__ import annotations

import os
import re
from typing import Union

# Characters XML 1.0 cannot carry at all; messages quote bytes from hostile files.
_NOT_XML = "[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]"


def display_path(path: Union[str, bytes]) -> str:
    """A path as text that can always be printed: undecodable bytes become U+FFFD."""
    raw = path if isinstance(path, bytes) else os.fsencode(path)
    return raw.decode("utf-8", "replace")


def xml_text(text: str) -> str:
    # re caches the compiled pattern; compiling it at import would cost every run of the
    # command line, most of which write no XML.
    return re.sub(_NOT_XML, "\ufffd", text)
