"""What can go wrong, as exception classes by the kind of the service's error reply, and what the
board said on the side, as warning classes by the kind of each warning."""

from typing import Any, Dict, Mapping, Optional, Type


class MivexError(Exception):
    """A request that did not succeed.

    ``kind`` says where it failed (``request``, ``auth``, ``driver``, ``setup``, or ``connection``
    for the socket itself), ``status`` and ``code`` are the driver's status name and its 32-bit
    code, ``message`` is the step's own explanation and ``result`` what the step read back (the
    reply's result document, or None)."""

    kind = ""

    def __init__(self, message: str, *, status: str = "", code: int = 0,
                 result: Optional[Dict[str, Any]] = None):
        self.status = status
        self.code = code
        self.message = message
        self.result = result
        text = "%s (0x%08X): %s" % (status, code, message) if status else message
        super().__init__(text)


class RequestError(MivexError):
    """The request itself was refused: an unknown setting or op, a bad value, a channel out of
    range. Nothing was done."""

    kind = "request"


class AuthError(MivexError):
    """The TCP token was missing or wrong; the service closed the connection."""

    kind = "auth"


class DriverError(MivexError):
    """The driver answered an error status; ``result`` holds what the step read back."""

    kind = "driver"


class SetupError(MivexError):
    """The service has no usable submodule (no ADC block, a failed capture)."""

    kind = "setup"


class MivexConnectionError(MivexError, ConnectionError):
    """The service cannot be reached, closed the connection, answered out of turn, or the client
    was closed. Also a ``ConnectionError``."""

    kind = "connection"


ERRORS_BY_KIND: Mapping[str, Type[MivexError]] = {
    cls.kind: cls for cls in (RequestError, AuthError, DriverError, SetupError)
}


def error_from_reply(error: Mapping[str, Any], result: Optional[Dict[str, Any]]) -> MivexError:
    """The exception for an error reply: the step's own message where the result has one (the
    error's message then only repeats the status)."""
    cls = ERRORS_BY_KIND.get(str(error.get("kind", "")), MivexError)
    message = str(error.get("message", ""))
    if result is not None and isinstance(result.get("error"), str) and result["error"]:
        message = result["error"]
    return cls(message, status=str(error.get("status", "")), code=int(error.get("code", 0)), result=result)


class MivexWarning(UserWarning):
    """Something the board or a settings file did other than asked; see the subclasses. Raised
    through Python's ``warnings`` module, and kept on the result as well."""


class CoercedWarning(MivexWarning):
    """The board holds another value than the one asked (clamped, rounded or refused)."""


class NotKeptWarning(MivexWarning):
    """A settings file cannot keep a value: what is saved or loaded comes back different."""


class SideEffectWarning(MivexWarning):
    """Another setting changed as a consequence (e.g. the rate after a clock change)."""


class NoteWarning(MivexWarning):
    """Information only."""


WARNINGS_BY_KIND: Mapping[str, Type[MivexWarning]] = {
    "coerced": CoercedWarning,
    "not-kept": NotKeptWarning,
    "side-effect": SideEffectWarning,
    "note": NoteWarning,
}
