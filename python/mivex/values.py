"""Numbers as a user types them (SI prefixes and units, as mivexctl reads them) and as they are
shown, and Quantity: a float that knows its unit."""

import math
import re
from typing import Any, Optional, Tuple

PREFIXES = {"p": 1e-12, "n": 1e-9, "u": 1e-6, "m": 1e-3, "k": 1e3, "K": 1e3, "M": 1e6, "G": 1e9}
WORD_MAX = 0xFFFFFFFF

_NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
_WORD = re.compile(r"0[xX][0-9a-fA-F]+|0[0-7]*|[1-9]\d*")


def parse_word(text: str) -> Optional[int]:
    """A whole number 0 to 0xFFFFFFFF, decimal, 0x hexadecimal or 0 octal; None otherwise."""
    if not _WORD.fullmatch(text):
        return None
    base = 16 if text[1:2] in ("x", "X") else 8 if text.startswith("0") and len(text) > 1 else 10
    value = int(text, base)
    return value if value <= WORD_MAX else None


def parse_quantity(text: str, unit: str = "") -> Optional[float]:
    """A finite number with an optional SI prefix (p n u m k M G) and the unit symbol (case
    ignored): "100M", "120MHz", "1.5V", "250mV", "125e6". None when it is not one."""
    number = _NUMBER.match(text)
    if number is None:
        return None
    value = float(number.group())
    rest = text[number.end():]
    if unit and rest.lower().endswith(unit.lower()):
        rest = rest[: len(rest) - len(unit)]
    if rest:
        if len(rest) != 1 or rest not in PREFIXES:
            return None
        value *= PREFIXES[rest]
    return value if math.isfinite(value) else None


def _g(value: float) -> str:
    return "%.9g" % value


def format_value(value: float, unit: str) -> str:
    """A value as mivexctl prints it: "60 MHz", "2 V", "4294967295"."""
    if unit == "Hz":
        a = abs(value)
        if a >= 1e6:
            return _g(value / 1e6) + " MHz"
        if a >= 1e3:
            return _g(value / 1e3) + " kHz"
        return _g(value) + " Hz"
    text = "%.0f" % value if value == math.floor(value) and abs(value) < 1e15 else _g(value)
    return text + " " + unit if unit else text


class Quantity(float):
    """A value read back or set, with its unit ("Hz", "V", "dB", "words" or "" for a plain
    number). It is a float: compare and compute with it as with any number; ``str()`` gives it
    as mivexctl prints it (``text``, e.g. "0x81 (ext)" for a named code, where given)."""

    unit: str
    text: Optional[str]

    def __new__(cls, value: float, unit: str = "", text: Optional[str] = None) -> "Quantity":
        q = super().__new__(cls, value)
        q.unit = unit
        q.text = text
        return q

    def __repr__(self) -> str:
        v = float(self)
        number = int(v) if v == math.floor(v) and abs(v) < 1e15 else v
        return "Quantity(%r, %r)" % (number, self.unit)

    def __str__(self) -> str:
        return self.text if self.text is not None else format_value(float(self), self.unit)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (Quantity, (float(self), self.unit, self.text))
