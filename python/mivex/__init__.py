"""Client of mivexd: the WYNMivex driver, kept open by a 32-bit service, driven from any Python."""

from .client import (
    PROTOCOL_VERSION,
    Client,
    MivexError,
    RawResult,
    SetResult,
    default_socket_path,
)

__all__ = [
    "PROTOCOL_VERSION",
    "Client",
    "MivexError",
    "RawResult",
    "SetResult",
    "default_socket_path",
]
