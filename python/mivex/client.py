"""The protocol of mivexd (docs/protocol.md) as typed calls: one JSON request per line."""

import itertools
import json
import os
import socket
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Tuple, Union

PROTOCOL_VERSION = 1


def default_socket_path() -> str:
    """Where mivexd listens when started without --listen."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    folder = runtime + "/mivexd" if runtime.startswith("/") else "/tmp/mivexd-%d" % os.geteuid()
    return folder + "/socket"


class MivexError(Exception):
    """A request the service refused or the driver failed: carries the driver's status name."""

    def __init__(self, error: Dict[str, Any], result: Optional[Dict[str, Any]] = None):
        self.kind: str = error.get("kind", "")
        self.status: str = error.get("status", "")
        self.code: int = int(error.get("code", 0))
        self.message: str = error.get("message", "")
        self.result = result
        super().__init__("%s (0x%08X): %s" % (self.status, self.code, self.message))


@dataclass
class SetResult:
    """One value set: what was asked, what the board holds afterwards, and what was said."""

    name: str
    requested: float
    achieved: float
    status: str
    code: int
    channel: Optional[int] = None
    warnings: List[str] = field(default_factory=list)


@dataclass
class RawResult:
    status: str
    code: int
    words: List[int]

    @property
    def data(self) -> bytes:
        """The record's words as little-endian bytes."""
        return b"".join(w.to_bytes(4, "little") for w in self.words)


class Client:
    """A connection to mivexd. Local socket by default; TCP with tcp=(host, port) and the token
    (given, or read from token_file)."""

    def __init__(
        self,
        path: Optional[str] = None,
        *,
        tcp: Optional[Tuple[str, int]] = None,
        token: Optional[str] = None,
        token_file: Optional[str] = None,
        timeout: float = 30.0,
    ):
        self._ids = itertools.count(1)
        if tcp is not None:
            if token is None and token_file is not None:
                with open(token_file, encoding="ascii") as f:
                    token = f.read().strip()
            self._sock = socket.create_connection(tcp, timeout=timeout)
        else:
            self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self._sock.settimeout(timeout)
            try:
                self._sock.connect(path or default_socket_path())
            except OSError:
                self._sock.close()
                raise
        self._file = self._sock.makefile("rwb")
        hello: Dict[str, Any] = {"protocol": PROTOCOL_VERSION}
        if token is not None:
            hello["token"] = token
        try:
            self.server = self.request("hello", **hello)
        except BaseException:
            self.close()
            raise

    def close(self) -> None:
        self._file.close()
        self._sock.close()

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def request(self, op: str, **members: Any) -> Dict[str, Any]:
        """Sends one request and returns its result; MivexError when the reply is an error."""
        request_id = next(self._ids)
        line = json.dumps(dict(id=request_id, op=op, **members), separators=(",", ":"))
        self._file.write(line.encode() + b"\n")
        self._file.flush()
        text = self._file.readline()
        if not text:
            raise ConnectionError("mivexd closed the connection")
        reply = json.loads(text)
        if reply.get("id") != request_id:
            raise ConnectionError("reply for id %r, expected %r" % (reply.get("id"), request_id))
        if not reply.get("ok"):
            raise MivexError(reply.get("error", {}), reply.get("result"))
        return reply["result"]

    # Identity, description and the settings the service knows.
    def info(self) -> Dict[str, Any]:
        return self.request("info")

    def describe(self) -> Dict[str, Any]:
        return self.request("describe")

    def show(self) -> Dict[str, Any]:
        """Every setting read back: a value, or a list with one value per channel."""
        settings = self.request("show")["settings"]
        return {k: [c["value"] for c in v] if isinstance(v, list) else v["value"] for k, v in settings.items()}

    def get(self, name: str, ch: Optional[int] = None) -> Union[float, List[float]]:
        """The value read back; per-channel settings without ch give one value per channel."""
        members: Dict[str, Any] = {"name": name}
        if ch is not None:
            members["ch"] = ch
        results = self.request("get", **members)["results"]
        values = [r["value"] for r in results]
        return values[0] if len(values) == 1 else values

    def set(self, name: str, value: float, ch: Optional[int] = None) -> Union[SetResult, List[SetResult]]:
        """Sets and reads back; per-channel settings without ch are set on every channel and give
        one SetResult per channel."""
        members: Dict[str, Any] = {"name": name, "value": value}
        if ch is not None:
            members["ch"] = ch
        result = self.request("set", **members)
        warnings = list(result.get("warnings", []))
        out = [
            SetResult(
                name=name,
                requested=r["requested"],
                achieved=r["achieved"],
                status=r["status"],
                code=r["code"],
                channel=r.get("channel"),
                warnings=warnings + list(r.get("warnings", [])),
            )
            for r in result["results"]
        ]
        return out[0] if len(out) == 1 else out

    def load(self, file: str, section: str) -> str:
        return self.request("load", file=os.path.abspath(file), section=section)["status"]

    def save(self, file: str, section: str) -> str:
        return self.request("save", file=os.path.abspath(file), section=section)["status"]

    def check(self, file: str, section: str) -> Dict[str, Any]:
        return self.request("check", file=os.path.abspath(file), section=section)

    def raw(self, code: int, words: Optional[List[int]] = None, data: Optional[bytes] = None) -> RawResult:
        """Any service command with its record as words or as bytes."""
        members: Dict[str, Any] = {"code": code}
        if words is not None:
            members["words"] = list(words)
        if data is not None:
            members["bytes"] = data.hex()
        r = self.request("raw", **members)
        return RawResult(status=r["status"], code=r["code"], words=r["words"])

    def trace(self, on: bool) -> None:
        """Register traces in the results of the requests that follow."""
        self.request("trace", on=on)
