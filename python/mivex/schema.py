"""The settings as the service describes them (its ``describe`` answer): what each setting is,
its unit and what it accepts on this board. The client reads values through this schema; it
restates none of it."""

import math
from dataclasses import dataclass
from typing import Any, Dict, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

from .errors import RequestError
from .values import WORD_MAX, Quantity, format_value, parse_quantity, parse_word

STATUS_BAD_ARG = 0xC0000402

Number = Union[int, float]
ValueIn = Union[int, float, str]


class InvalidValueError(RequestError, ValueError):
    """A value or name refused by the client before it was sent (unknown setting, a value of the
    wrong form, NaN or an infinity). Both a ``RequestError`` and a ``ValueError``."""

    def __init__(self, message: str):
        super().__init__(message, status="STATUS_BAD_ARG", code=STATUS_BAD_ARG)


@dataclass(frozen=True)
class Option:
    """A named code of an option setting: ``name`` as typed, its ``value``, what it means."""

    name: str
    value: int
    meaning: str = ""


@dataclass(frozen=True)
class Domain:
    """What a setting accepts on this board: ``kind`` is "range" (``min``, ``max``, ``step``,
    maybe the discrete reachable ``values``), "options" (``options``) or "none"; ``rule`` says
    it in words."""

    kind: str
    rule: str = ""
    min: Optional[float] = None
    max: Optional[float] = None
    step: Optional[float] = None
    values: Tuple[float, ...] = ()
    options: Tuple[Option, ...] = ()

    @staticmethod
    def from_json(d: Optional[Mapping[str, Any]]) -> "Domain":
        if not d:
            return Domain("none")
        return Domain(
            kind=str(d.get("kind", "none")),
            rule=str(d.get("rule", "")),
            min=d.get("min"),
            max=d.get("max"),
            step=d.get("step"),
            values=tuple(d.get("values") or ()),
            options=tuple(Option(str(o["name"]), int(o["value"]), str(o.get("meaning", "")))
                          for o in d.get("options") or ()),
        )


@dataclass(frozen=True)
class Setting:
    """One setting the service knows by name, as its ``describe`` row gives it.

    ``type`` is "real", "word" (a whole number 0 to 0xFFFFFFFF) or "option" (a named code);
    ``unit`` is "Hz", "V", "dB", "words" or "" (a plain number). ``values`` are the values the
    board held when described, one per channel for a per-channel setting."""

    name: str
    label: str
    unit: str
    type: str
    per_channel: bool
    read_only: bool
    domain: Domain
    aliases: Tuple[str, ...] = ()
    get_code: int = 0
    set_code: int = 0
    file_keys: Tuple[str, ...] = ()
    default: Optional[float] = None
    legal: str = ""
    values: Tuple[float, ...] = ()
    symbols: Tuple[Tuple[str, int], ...] = ()

    @staticmethod
    def from_json(row: Mapping[str, Any]) -> "Setting":
        symbols = dict(row.get("symbols") or {})
        domain = Domain.from_json(row.get("domain"))
        for o in domain.options:
            symbols.setdefault(o.name, o.value)
        integer = bool(symbols)
        return Setting(
            name=str(row["name"]),
            label=str(row.get("label", row["name"])),
            unit=str(row.get("unit", "")),
            type=str(row.get("type", "option" if integer else "real")),
            per_channel=bool(row.get("perChannel", False)),
            read_only=bool(row.get("readOnly", row.get("setCode", 1) == 0)),
            domain=domain,
            aliases=tuple(row.get("aliases") or ()),
            get_code=int(row.get("getCode", 0)),
            set_code=int(row.get("setCode", 0)),
            file_keys=tuple(row.get("fileKeys") or ([row["iniKey"]] if row.get("iniKey") else [])),
            default=row.get("default"),
            legal=str(row.get("legal", "")),
            values=tuple(row.get("values") or ()),
            symbols=tuple(symbols.items()),
        )

    @property
    def whole(self) -> bool:
        """Whether the value is a 32-bit word (a count, a mask or a code)."""
        return self.type in ("word", "option")

    def parse(self, value: ValueIn) -> Number:
        """The number to send for ``value``: a number, a name of one of the setting's codes
        ("ext"), or text as mivexctl takes it ("100M", "120MHz", "0x81"). Raises
        InvalidValueError (a ValueError) naming the setting when it is none of these."""
        if isinstance(value, bool) or not isinstance(value, (int, float, str)):
            raise InvalidValueError("%s: %r is not a number or a name" % (self.name, value))
        if isinstance(value, str):
            number = self._parse_text(value)
        else:
            number = value
        if not math.isfinite(number):
            raise InvalidValueError("%s: %r is not a finite number" % (self.name, value))
        if self.whole:
            if number != math.floor(number) or not 0 <= number <= WORD_MAX:
                raise InvalidValueError("%s: %r is not %s" % (self.name, value, self.expected()))
            return int(number)
        return number

    def _parse_text(self, text: str) -> Number:
        for name, code in self.symbols:
            if name.lower() == text.lower():
                return code
        word = parse_word(text) if self.whole else None
        if word is not None:
            return word
        number = parse_quantity(text, self.unit if self.unit in ("Hz", "V", "dB") else "")
        if number is None:
            raise InvalidValueError("%s: bad value %r: expected %s" % (self.name, text, self.expected()))
        return number

    def expected(self) -> str:
        """What a value of this setting may be, in words."""
        text = "a whole number 0 to 0xFFFFFFFF" if self.whole else "a number"
        if self.unit in ("Hz", "V", "dB"):
            text += " (SI prefix and unit allowed: 100M, 120%s)" % self.unit
        if self.symbols:
            text += " or one of " + ", ".join(name for name, _ in self.symbols)
        return text

    def quantity(self, value: float) -> Quantity:
        """``value`` with this setting's unit, printed as ``format`` prints it."""
        return Quantity(value, self.unit, self.format(value))

    def format(self, value: float) -> str:
        """``value`` as mivexctl prints it; a code in hexadecimal, with its name where it has one."""
        text = "0x%X" % int(value) if self.type == "option" and value == math.floor(value) else format_value(value, self.unit)
        names = [name for name, code in self.symbols if code == value]
        return "%s (%s)" % (text, names[0]) if names else text

    def __repr__(self) -> str:
        where = " per channel" if self.per_channel else ""
        unit = " in %s" % self.unit if self.unit else ""
        d = self.domain
        if d.kind == "range" and d.min is not None and d.max is not None:
            where += ", %s to %s" % (self.format(d.min), self.format(d.max))
        elif d.options:
            where += ", one of " + " ".join(o.name for o in d.options)
        rule = d.rule or self.legal
        return "Setting(%s: %s%s, %s%s%s%s)" % (
            self.name, self.label, unit, self.type, where, ", read only" if self.read_only else "",
            ": " + rule if rule else "")


class Schema(Mapping[str, Setting]):
    """Every setting of the service by name (aliases found too), with the board's input kind
    (0 fixed ranges, 1 amplifier, 2 attenuator) and channel count."""

    def __init__(self, document: Mapping[str, Any]):
        self.input_kind: int = int(document.get("inputKind", 0))
        self.channels: Optional[int] = document.get("channels")
        self._settings: Dict[str, Setting] = {}
        for row in document.get("settings", ()):
            s = Setting.from_json(row)
            self._settings[s.name] = s
        self._aliases = {a: s for s in self._settings.values() for a in s.aliases}

    def __getitem__(self, name: str) -> Setting:
        found = self._settings.get(name) or self._aliases.get(name)
        if found is None:
            raise KeyError(name)
        return found

    def __iter__(self) -> Iterator[str]:
        return iter(self._settings)

    def __len__(self) -> int:
        return len(self._settings)

    def find(self, name: str) -> Setting:
        """The setting called ``name`` (or one of its aliases); InvalidValueError naming the
        nearest known name otherwise."""
        try:
            return self[name]
        except KeyError:
            near = _nearest(name, list(self._settings) + list(self._aliases))
            hint = " (did you mean %r?)" % near if near else ""
            raise InvalidValueError("unknown setting %r%s" % (name, hint)) from None

    def __repr__(self) -> str:
        return "Schema(input kind %d: %s)" % (self.input_kind, ", ".join(self._settings))


def _distance(a: str, b: str) -> int:
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a.lower(), 1):
        diagonal, row[0] = row[0], i
        for j, cb in enumerate(b.lower(), 1):
            above = row[j]
            row[j] = min(above + 1, row[j - 1] + 1, diagonal + (ca != cb))
            diagonal = above
    return row[len(b)]


def _nearest(word: str, candidates: Sequence[str]) -> str:
    """The candidate near enough to ``word`` to be a typo of it, as mivexctl suggests."""
    best, best_distance = "", len(word) // 3 + 2
    for c in candidates:
        d = _distance(word, c)
        if d < best_distance:
            best, best_distance = c, d
    return best

