"""The protocol of mivexd (docs/protocol.md) as typed calls: one JSON request per line."""

import io
import itertools
import json
import os
import socket
import threading
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union, overload

from .errors import MivexConnectionError, MivexError, error_from_reply
from .results import CheckResult, FileResult, Finding, Info, RawResult, SetResult, emit, notices
from .schema import InvalidValueError, Schema, Setting, ValueIn
from .user_folder import private_folder
from .values import WORD_MAX, Quantity

PROTOCOL_VERSION = 1
START_HINT = "start it with 'mivexd' (or 'systemctl --user start mivexd' where the package is installed)"

Address = Union[str, Tuple[str, int]]
Reading = Union[Quantity, List[Quantity]]


def default_socket_path() -> str:
    """Where mivexd listens when started without --listen: ``$XDG_RUNTIME_DIR/mivexd/socket``,
    else ``socket`` in the user's private folder under ``/tmp`` (see user_folder)."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    folder = runtime + "/mivexd" if runtime.startswith("/") else private_folder("/tmp/mivexd", "mivexd")
    return folder + "/socket"


def default_address() -> str:
    """The socket a client connects to when given none: ``$MIVEX_SOCKET``, else the default."""
    return os.environ.get("MIVEX_SOCKET") or default_socket_path()


def _split(address: Optional[Address]) -> Tuple[str, Union[str, Tuple[str, int]]]:
    """("unix", path) or ("tcp", (host, port)) for an address as connect() takes it."""
    if address is None:
        address = default_address()
    if isinstance(address, tuple):
        return "tcp", (address[0], int(address[1]))
    if address.startswith("tcp:"):
        host, sep, port = address[4:].rpartition(":")
        if not sep or not host or not port.isdigit():
            raise ValueError("bad address %r: expected tcp:HOST:PORT" % address)
        return "tcp", (host, int(port))
    return "unix", address[5:] if address.startswith("unix:") else address


def _text(kind: str, where: Union[str, Tuple[str, int]]) -> str:
    return "tcp:%s:%d" % where if isinstance(where, tuple) else "unix:" + where


class Client:
    """A connection to mivexd.

    ``Client()`` connects to ``$MIVEX_SOCKET`` or the default socket; ``Client(path)`` to the
    socket ``path``; ``Client(tcp=(host, port), token_file=...)`` over TCP with the token mivexd
    wrote at start (``token=`` gives it directly; by default the token file beside the default
    socket). ``mivex.connect()`` takes all of these as one address.

    Values are taken as mivexctl takes them: numbers, the names of codes (``'ext'``) and text
    with an SI prefix and the unit (``'100M'``, ``'120MHz'``, ``'250mV'``), checked against the
    settings the service describes. What the board holds other than asked is raised as a
    ``MivexWarning`` (through the ``warnings`` module) and kept on the result.

    Threads: one Client may be shared; each request (its line out and its reply back) holds the
    client's lock, so the requests of several threads run one after the other. Requests of all
    clients run one at a time on the service anyway. The client is a context manager."""

    def __init__(self, path: Optional[str] = None, *, tcp: Optional[Tuple[str, int]] = None,
                 token: Optional[str] = None, token_file: Optional[str] = None, timeout: float = 30.0):
        kind, where = _split(tcp if tcp is not None else path)
        self.address = _text(kind, where)
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._schema: Optional[Schema] = None
        self._sock: Optional[socket.socket] = None
        self._file: Optional[io.BufferedRWPair] = None
        try:
            if kind == "tcp":
                assert isinstance(where, tuple)
                token = token if token is not None else _read_token(token_file)
                self._sock = socket.create_connection(where, timeout=timeout)
            else:
                assert isinstance(where, str)
                self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self._sock.settimeout(timeout)
                self._sock.connect(where)
        except OSError as e:
            self.close()
            raise MivexConnectionError("cannot reach mivexd at %s: %s; %s" % (
                self.address, e.strerror or e, START_HINT)) from e
        self._file = self._sock.makefile("rwb")
        hello: Dict[str, Any] = {"protocol": PROTOCOL_VERSION}
        if token is not None:
            hello["token"] = token
        try:
            self.server: Dict[str, Any] = self.request("hello", **hello)
        except BaseException:
            self.close()
            raise

    def close(self) -> None:
        """Ends the connection; later calls raise MivexConnectionError. Closing twice is fine."""
        file, sock = self._file, self._sock
        self._file = self._sock = None
        try:
            if file is not None:
                file.close()
        except OSError:
            pass  # a request left unsent on a connection already lost has nowhere to go
        finally:
            if sock is not None:
                sock.close()

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._file is None else "%s %s" % (self.server.get("server"), self.server.get("version"))
        return "<mivex.Client %s (%s)>" % (self.address, state)

    def request(self, op: str, **members: Any) -> Dict[str, Any]:
        """Sends one request of the protocol and returns its result document; raises the
        MivexError of the reply's error kind, MivexConnectionError when the connection fails."""
        with self._lock:
            if self._file is None:
                raise MivexConnectionError("the client of %s is closed" % self.address)
            request_id = next(self._ids)
            line = json.dumps(dict(id=request_id, op=op, **members), separators=(",", ":"), allow_nan=False)
            try:
                self._file.write(line.encode() + b"\n")
                self._file.flush()
                text = self._file.readline()
            except OSError as e:
                # A reply may still come: the connection is out of step and cannot be used.
                self.close()
                raise MivexConnectionError("connection to mivexd at %s failed: %s" % (self.address, e)) from e
            if not text:
                self.close()
                raise MivexConnectionError("mivexd at %s closed the connection" % self.address)
            try:
                reply = json.loads(text)
            except ValueError:
                reply = None
            if not isinstance(reply, dict) or reply.get("id") != request_id:
                self.close()
                raise MivexConnectionError("mivexd at %s answered request %r out of turn: %s" % (
                    self.address, request_id, text[:120].decode(errors="replace").rstrip()))
        if not reply.get("ok"):
            raise error_from_reply(reply.get("error") or {}, reply.get("result"))
        result: Dict[str, Any] = reply["result"]
        return result

    @property
    def schema(self) -> Schema:
        """The settings as the service described them at the first use (names, units, what each
        accepts); ``describe()`` asks again."""
        if self._schema is None:
            self._schema = Schema(self.request("describe"))
        return self._schema

    def info(self) -> Info:
        """Identity and description of the submodule (the whole answer in ``.document``)."""
        return Info.from_json(self.request("info"))

    @overload
    def describe(self) -> Schema: ...

    @overload
    def describe(self, name: str) -> Setting: ...

    def describe(self, name: Optional[str] = None) -> Union[Schema, Setting]:
        """Every setting (a Schema, a mapping by name), or the one setting called ``name``: its
        label, unit, type, what it accepts on this board (``domain``), the values it holds, its
        settings-file keys and command codes."""
        if name is None:
            self._schema = Schema(self.request("describe"))
            return self._schema
        (row,) = self.request("describe", name=self.schema.find(name).name)["settings"]
        return Setting.from_json(row)

    def show(self) -> Dict[str, Reading]:
        """Every setting read back: a Quantity, or a list with one Quantity per channel."""
        settings = self.request("show")["settings"]
        out: Dict[str, Reading] = {}
        for name, v in settings.items():
            unit = self.schema[name].unit if name in self.schema else ""
            out[name] = [Quantity(c["value"], unit) for c in v] if isinstance(v, list) else Quantity(v["value"], unit)
        return out

    def get(self, name: str, ch: Optional[int] = None) -> Reading:
        """The value read back, with its unit; a per-channel setting without ``ch`` gives one
        value per channel."""
        s = self.schema.find(name)
        results = self.request("get", **self._members(s, ch))["results"]
        values = [s.quantity(r["value"]) for r in results]
        return values[0] if ch is not None or not s.per_channel else values

    def set(self, name: str, value: ValueIn, ch: Optional[int] = None) -> Union[SetResult, List[SetResult]]:
        """Sets ``name`` to ``value`` and reads it back. ``value``: a number, a code's name
        (``'ext'``) or text with an SI prefix and unit (``'100M'``, ``'120MHz'``); NaN and
        infinities are refused (InvalidValueError, a ValueError). A per-channel setting without
        ``ch`` is set on every channel and gives one SetResult per channel."""
        s = self.schema.find(name)
        if s.read_only:
            raise InvalidValueError("%s is read only" % s.name)
        result = self.request("set", value=s.parse(value), **self._members(s, ch))
        found = notices(result)
        emit(found, stacklevel=2)
        out = [SetResult(name=s.name, requested=s.quantity(r["requested"]), achieved=s.quantity(r["achieved"]),
                         status=r["status"], code=r["code"], channel=r.get("channel"),
                         warnings=tuple(n for n in found if n.channel is None or n.channel == r.get("channel")))
               for r in result["results"]]
        return out[0] if ch is not None or not s.per_channel else out

    def load(self, file: str, section: str) -> FileResult:
        """Applies a settings-file section (the service opens the file: a relative path is made
        absolute here); what the board holds other than the file says is warned about and kept
        in ``.warnings``. A missing or unusable file raises DriverError with the reason."""
        return self._file_step("load", file, section)

    def save(self, file: str, section: str) -> FileResult:
        """Writes the configuration into a settings-file section; the values the file cannot
        keep as they are now are warned about (NotKeptWarning) and kept in ``.warnings``."""
        return self._file_step("save", file, section)

    def check(self, file: str, section: str) -> CheckResult:
        """What loading the section would do, without keeping it: the findings, and how many
        would lose or misread a value (an answer, not an error)."""
        r = self.request("check", file=os.path.abspath(file), section=section)
        return CheckResult(file=r["file"], section=r["section"], problems=int(r["problems"]),
                           findings=tuple(Finding(bool(f.get("problem")), str(f.get("message", "")), f.get("key"))
                                          for f in r.get("findings", [])))

    def raw(self, code: int, words: Optional[Sequence[int]] = None, data: Optional[bytes] = None) -> RawResult:
        """Any service command with its record as 32-bit words or as little-endian bytes; the
        rest of the record is zero. DriverError when the driver answers an error status."""
        members: Dict[str, Any] = {"code": code}
        if words is not None:
            if any(isinstance(w, bool) or not isinstance(w, int) or not 0 <= w <= WORD_MAX for w in words):
                raise InvalidValueError("raw 0x%X: the words must be whole numbers 0 to 0xFFFFFFFF" % code)
            members["words"] = list(words)
        if data is not None:
            members["bytes"] = bytes(data).hex()
        r = self.request("raw", **members)
        return RawResult(command=code, status=r["status"], code=r["code"], words=list(r["words"]))

    def trace(self, on: bool) -> None:
        """Register traces (``trace`` in the result documents of ``request``) from now on."""
        self.request("trace", on=bool(on))

    def _members(self, s: Setting, ch: Optional[int]) -> Dict[str, Any]:
        members: Dict[str, Any] = {"name": s.name}
        if ch is not None:
            if isinstance(ch, bool) or not isinstance(ch, int) or ch < 0:
                raise InvalidValueError("%s: channel %r is not a channel number" % (s.name, ch))
            members["ch"] = ch
        return members

    def _file_step(self, step: str, file: str, section: str) -> FileResult:
        r = self.request(step, file=os.path.abspath(file), section=section)
        found = notices(r)
        emit(found, stacklevel=3)
        return FileResult(step=step, file=r["file"], section=r["section"], status=r["status"], code=r["code"],
                          warnings=found)


def _read_token(token_file: Optional[str]) -> Optional[str]:
    path = token_file or os.path.join(os.path.dirname(default_socket_path()), "token")
    if token_file is None and not os.path.exists(path):
        return None
    with open(path, encoding="ascii") as f:
        return f.read().strip()


def connect(address: Optional[Address] = None, *, token: Optional[str] = None, token_file: Optional[str] = None,
            timeout: float = 30.0) -> Client:
    """A Client of the mivexd at ``address``: a socket path (or ``unix:PATH``), ``tcp:HOST:PORT``
    or a ``(host, port)`` pair; by default ``$MIVEX_SOCKET``, else the socket mivexd listens on
    by default. Raises MivexConnectionError naming the address and how to start mivexd."""
    kind, where = _split(address)
    if kind == "tcp":
        assert isinstance(where, tuple)
        return Client(tcp=where, token=token, token_file=token_file, timeout=timeout)
    assert isinstance(where, str)
    return Client(where, timeout=timeout)


@dataclass(frozen=True)
class Server:
    """A mivexd that answered: its ``address`` (for connect()), name, version and protocol."""

    address: str
    server: str
    version: str
    protocol: int


def list_servers(*addresses: Address, token: Optional[str] = None, token_file: Optional[str] = None,
                 timeout: float = 2.0) -> List[Server]:
    """The servers this user can reach: ``$MIVEX_SOCKET``, the default socket, and the addresses
    given (e.g. ``'tcp:127.0.0.1:5025'``, with the token). Each is asked for its hello; those
    that do not answer are left out."""
    candidates: List[Address] = [default_address(), default_socket_path(), *addresses]
    found: List[Server] = []
    for address in candidates:
        text = _text(*_split(address))
        if any(s.address == text for s in found):
            continue
        try:
            with connect(address, token=token, token_file=token_file, timeout=timeout) as c:
                found.append(Server(text, str(c.server.get("server")), str(c.server.get("version")),
                                    int(c.server.get("protocol", 0))))
        except (MivexError, OSError, ValueError):
            continue  # none there, or one that refuses these credentials
    return found

