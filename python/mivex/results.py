"""What each request gives back, as typed objects with a readable repr."""

import warnings
from dataclasses import dataclass, field
from typing import Any, Dict, List, Mapping, Optional, Tuple, Type

from .errors import WARNINGS_BY_KIND, MivexWarning
from .values import Quantity


@dataclass(frozen=True)
class Notice:
    """One warning of a step: its ``kind`` ("coerced", "not-kept", "side-effect", "note"), the
    ``message`` mivexctl prints, and where given the setting or file key with the value asked
    and the value held."""

    kind: str
    message: str
    name: Optional[str] = None
    channel: Optional[int] = None
    key: Optional[str] = None
    requested: Optional[float] = None
    achieved: Optional[float] = None

    @property
    def category(self) -> Type[MivexWarning]:
        """The warning class of this kind (MivexWarning for a kind this client does not know)."""
        return WARNINGS_BY_KIND.get(self.kind, MivexWarning)

    def __str__(self) -> str:
        return self.message


def notices(result: Mapping[str, Any]) -> Tuple[Notice, ...]:
    """The warnings of a step's result document, with their details where it has them."""
    details = result.get("warningDetails") or []
    if details:
        return tuple(Notice(kind=str(d.get("kind", "")), message=str(d.get("message", "")), name=d.get("name"),
                            channel=d.get("channel"), key=d.get("key"), requested=d.get("requested"),
                            achieved=d.get("achieved")) for d in details)
    return tuple(Notice(kind="", message=str(m)) for m in result.get("warnings") or [])


def emit(found: Tuple[Notice, ...], stacklevel: int) -> None:
    """Raises each warning through the warnings module, as its kind's class."""
    for n in found:
        warnings.warn(n.message, n.category, stacklevel=stacklevel + 1)


def _warned(found: Tuple[Notice, ...]) -> str:
    return "; %d warning%s: %s" % (len(found), "" if len(found) == 1 else "s", found[0].message) if found else ""


@dataclass(frozen=True)
class SetResult:
    """One value set: what was asked, what the board holds afterwards (read back), the status and
    the warnings of the step about this value."""

    name: str
    requested: Quantity
    achieved: Quantity
    status: str
    code: int
    channel: Optional[int] = None
    warnings: Tuple[Notice, ...] = ()

    def __repr__(self) -> str:
        where = self.name if self.channel is None else "%s ch %d" % (self.name, self.channel)
        return "<SetResult %s: requested %s, achieved %s, %s%s>" % (
            where, self.requested, self.achieved, self.status, _warned(self.warnings))


@dataclass(frozen=True)
class FileResult:
    """A section saved or loaded: the file, the section, the driver's status and the warnings
    (values the file cannot keep, keys it misreads)."""

    step: str
    file: str
    section: str
    status: str
    code: int
    warnings: Tuple[Notice, ...] = ()

    def __repr__(self) -> str:
        return "<FileResult %s [%s] %s: %s%s>" % (self.step, self.section, self.file, self.status,
                                                  _warned(self.warnings))


@dataclass(frozen=True)
class Finding:
    """One finding of a check: ``problem`` when a value would be lost or misread."""

    problem: bool
    message: str
    key: Optional[str] = None


@dataclass(frozen=True)
class CheckResult:
    """What loading a section would do, without keeping it: the findings and how many of them
    are problems."""

    file: str
    section: str
    findings: Tuple[Finding, ...]
    problems: int

    def __repr__(self) -> str:
        return "<CheckResult [%s] %s: %d problem%s, %d finding%s>" % (
            self.section, self.file, self.problems, "" if self.problems == 1 else "s", len(self.findings),
            "" if len(self.findings) == 1 else "s")


@dataclass(frozen=True)
class Info:
    """Identity and description of the submodule the service keeps open; ``document`` is the
    whole answer (setup steps, services)."""

    model: str
    base_serial: int
    simulated: bool
    bits: int
    channels: int
    min_rate: Quantity
    max_rate: Quantity
    fifo_size: int
    document: Dict[str, Any] = field(repr=False, compare=False)

    @staticmethod
    def from_json(d: Dict[str, Any]) -> "Info":
        identity, description = d.get("identity", {}), d.get("description", {})
        return Info(model=str(identity.get("model", "")), base_serial=int(identity.get("baseSerial", 0)),
                    simulated=bool(identity.get("simulated", False)), bits=int(description.get("bits", 0)),
                    channels=int(description.get("adcCount", 0)),
                    min_rate=Quantity(description.get("minRate", 0), "Hz"),
                    max_rate=Quantity(description.get("maxRate", 0), "Hz"),
                    fifo_size=int(description.get("fifoSize", 0)), document=d)

    def __repr__(self) -> str:
        return "<Info %s, base serial 0x%X%s: %d bits, %d channels, rate %s to %s, FIFO %d bytes>" % (
            self.model, self.base_serial, " (simulated)" if self.simulated else "", self.bits, self.channels,
            self.min_rate, self.max_rate, self.fifo_size)


@dataclass(frozen=True)
class RawResult:
    """A service command called by its code: the status and the record's words after the call."""

    command: int
    status: str
    code: int
    words: List[int]

    @property
    def data(self) -> bytes:
        """The record's words as little-endian bytes."""
        return b"".join(w.to_bytes(4, "little") for w in self.words)

    def __repr__(self) -> str:
        return "<RawResult 0x%X: %s, words %s>" % (self.command, self.status,
                                                   " ".join("0x%X" % w for w in self.words))
