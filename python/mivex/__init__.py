"""Client of mivexd: the WYNMivex ADC submodule, kept open by a 32-bit service, driven from any
Python 3.9 or later (standard library only).

Start the service (``mivexd``, or ``systemctl --user start mivexd`` with the package installed),
then::

    >>> import mivex
    >>> c = mivex.connect()                 # $MIVEX_SOCKET, else mivexd's default socket
    >>> c.set('clock-source', 'ext')        # names and SI values as mivexctl takes them
    >>> c.set('clock', '120MHz')
    >>> r = c.set('rate', '70M')            # CoercedWarning: the board holds 60 MHz
    >>> r.achieved, r.achieved.unit         # (Quantity(60000000, 'Hz'), 'Hz')
    >>> c.get('range')                      # per channel: [Quantity(10, 'V'), Quantity(10, 'V')]
    >>> c.describe('rate')                  # unit, type, legal values on this board
    >>> c.save('/tmp/board.ini', 'ADC')     # FileResult, its warnings kept in .warnings

Names:
    connect(address), Client          a connection (a socket path, 'tcp:HOST:PORT' with a token)
    list_servers(*addresses)          the servers this user can reach
    Client.describe()                 the settings: a Schema of Setting rows (unit, domain, ...)
    Client.info/show/get/set/load/save/check/raw/trace, Client.request (any protocol op)

Errors are MivexError by the kind of the failure: RequestError (the request was refused; its
subclass InvalidValueError, also a ValueError, for what the client refuses before sending:
unknown names, malformed values, NaN), AuthError, DriverError (``.result`` holds what was read
back), SetupError and MivexConnectionError (also a ConnectionError: no server, or the connection
ended). Each carries ``status``, ``code``, ``message`` and ``result``.

Warnings go through the ``warnings`` module as MivexWarning subclasses: CoercedWarning (the board
holds another value), NotKeptWarning (a settings file cannot keep a value), SideEffectWarning
(another setting changed too) and NoteWarning; every result keeps its own in ``.warnings``.
``warnings.simplefilter('error', mivex.CoercedWarning)`` turns them into exceptions.

A Client may be shared between threads: each request holds its lock. ``python -m mivex`` runs
mivexctl's steps against the service (``python -m mivex --help``). The protocol is in the
wynmivex documentation, docs/protocol.md."""

from .client import PROTOCOL_VERSION, Client, Server, connect, default_address, default_socket_path, list_servers
from .errors import (
    AuthError,
    CoercedWarning,
    DriverError,
    MivexConnectionError,
    MivexError,
    MivexWarning,
    NoteWarning,
    NotKeptWarning,
    RequestError,
    SetupError,
    SideEffectWarning,
)
from .results import CheckResult, FileResult, Finding, Info, Notice, RawResult, SetResult
from .schema import Domain, InvalidValueError, Option, Schema, Setting
from .values import Quantity

__all__ = [
    "PROTOCOL_VERSION",
    "Client",
    "Server",
    "connect",
    "default_address",
    "default_socket_path",
    "list_servers",
    "MivexError",
    "RequestError",
    "InvalidValueError",
    "AuthError",
    "DriverError",
    "SetupError",
    "MivexConnectionError",
    "MivexWarning",
    "CoercedWarning",
    "NotKeptWarning",
    "SideEffectWarning",
    "NoteWarning",
    "Quantity",
    "Schema",
    "Setting",
    "Domain",
    "Option",
    "Info",
    "SetResult",
    "FileResult",
    "CheckResult",
    "Finding",
    "Notice",
    "RawResult",
]

# The public classes are shown, and found by pickle, under the package's own name.
for _name in __all__:
    _obj = globals()[_name]
    if isinstance(_obj, type):
        _obj.__module__ = __name__
del _name, _obj
