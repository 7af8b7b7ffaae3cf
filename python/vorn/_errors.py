"""The operating-system errors the validation functions raise for a path they cannot read.

They are Python's own `FileNotFoundError` and `OSError` with `errno`, `strerror` and
`filename` set as Python's file functions set them, so `except FileNotFoundError` and
`error.filename` work as callers expect. Only their text differs from Python's: it stays the
validator's own ("No such file or directory (os error 2)"), which reports and logs already show.
"""

from __future__ import annotations

import builtins


def _restore(cls, message, errno, strerror, filename):
    error = cls(message)
    error.errno, error.strerror, error.filename = errno, strerror, filename
    return error


class _KeepsMessage:
    def __str__(self) -> str:
        if len(self.args) == 1:
            return str(self.args[0])
        return super().__str__()

    def __reduce__(self):
        # OSError pickles its own way, which would lose the message or the fields.
        message = self.args[0] if len(self.args) == 1 else str(self)
        return _restore, (type(self), message, self.errno, self.strerror, self.filename)


class FileNotFoundError(_KeepsMessage, builtins.FileNotFoundError):
    pass


class OSError(_KeepsMessage, builtins.OSError):
    pass
