"""The device's one way to the board: a mivexd connection through the mivex client, with the
endpoint given as text."""

import warnings
from dataclasses import dataclass
from typing import Any, Dict, Optional, Tuple

import mivex
from mivex import MivexError, Notice

# Warning kinds of a step (the Notice kinds of the client) that the device tells apart.
COERCED, SIDE_EFFECT, NOTE = "coerced", "side-effect", "note"

# The device reports the client's warnings through attribute quality, State and Status; the
# warnings module would only repeat them on the server's standard error.
warnings.filterwarnings("ignore", category=mivex.MivexWarning)


class EndpointError(ValueError):
    pass


@dataclass(frozen=True)
class Endpoint:
    unix: Optional[str] = None
    host: str = ""
    port: int = 0

    def __str__(self) -> str:
        return "unix:" + self.unix if self.unix is not None else "tcp:%s:%d" % (self.host, self.port)


def parse_endpoint(text: str) -> Endpoint:
    """'unix:PATH' or 'tcp:HOST:PORT'; an empty text is the client's default socket."""
    if not text:
        return Endpoint(unix=mivex.default_address())
    scheme, _, rest = text.partition(":")
    if scheme == "unix" and rest.startswith("/"):
        return Endpoint(unix=rest)
    if scheme == "tcp":
        host, _, port = rest.rpartition(":")
        if host and port.isdigit() and 0 < int(port) < 65536:
            return Endpoint(host=host, port=int(port))
    raise EndpointError("endpoint %r is neither unix:/ABSOLUTE/PATH nor tcp:HOST:PORT" % text)


class Board:
    """One connection to mivexd. Every call raises the client's MivexError for an error reply,
    MivexConnectionError (an OSError too) when the connection is lost."""

    def __init__(self, endpoint: Endpoint, token_file: str = "", timeout: float = 2.5):
        self.endpoint = endpoint
        self.client = mivex.connect(str(endpoint), token_file=token_file or None, timeout=timeout)

    def close(self) -> None:
        """Closes the connection, also one already lost."""
        self.client.close()

    def info(self) -> mivex.Info:
        return self.client.info()

    def describe(self) -> Dict[str, Any]:
        """The describe document itself: the attributes need to tell a domain the server did
        not give from one that is "none" on this input kind."""
        return self.client.request("describe")

    def show(self) -> Dict[str, Any]:
        return self.client.show()

    def get(self, name: str, ch: Optional[int]) -> float:
        return self.client.get(name, ch)

    def set(self, name: str, value: float, ch: Optional[int]) -> Tuple[float, Tuple[Notice, ...]]:
        """Sets and reads back: what the board holds, and the warnings about it."""
        r = self.client.set(name, value, ch)
        r = r[0] if isinstance(r, list) else r
        return r.achieved, r.warnings

    def load(self, file: str, section: str) -> Tuple[Notice, ...]:
        return self.client.load(file, section).warnings

    def save(self, file: str, section: str) -> Tuple[Notice, ...]:
        return self.client.save(file, section).warnings

    def check(self, file: str, section: str) -> mivex.CheckResult:
        return self.client.check(file, section)


__all__ = ["Board", "Endpoint", "EndpointError", "MivexError", "parse_endpoint"]
