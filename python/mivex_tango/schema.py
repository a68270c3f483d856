"""Tango attributes from the settings schema that mivexd's describe returns: one attribute per
setting, and per channel for a per-channel setting. Nothing here knows a setting by name."""

import re
from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Sequence

WORD_MAX = 0xFFFFFFFF


@dataclass
class AttributeSpec:
    """One Tango attribute: which setting (and channel) it shows and how Tango describes it."""

    name: str
    setting: str
    channel: Optional[int]
    kind: str  # "real", "word" or "option"
    writable: bool
    label: str
    unit: str = ""
    min_value: Optional[float] = None
    max_value: Optional[float] = None
    format: str = ""
    description: str = ""
    options: List[str] = field(default_factory=list)  # enum labels, in index order
    option_values: List[int] = field(default_factory=list)  # the board's value of each label

    def same_attribute(self, other: "AttributeSpec") -> bool:
        """Whether other is this attribute with other limits or description at most."""
        keep = ("setting", "channel", "kind", "writable", "label", "unit", "format", "options", "option_values")
        return all(getattr(self, k) == getattr(other, k) for k in keep)

    def to_board(self, value: Any) -> float:
        """The value to ask the board for, from what a Tango client wrote."""
        if self.kind == "option":
            return self.option_values[int(value)]
        return int(value) if self.kind == "word" else float(value)

    def from_board(self, value: float) -> Any:
        """The Tango value of what the board holds; None for a code that is none of the
        options (an enum cannot show it)."""
        if self.kind == "option":
            code = int(value)
            return self.option_values.index(code) if code in self.option_values else None
        return int(value) if self.kind == "word" else float(value)


def camel_name(label: str) -> str:
    """'sampling rate' -> 'SamplingRate'; text in parentheses ('(words)') is left out."""
    words = re.findall(r"[A-Za-z0-9]+", re.sub(r"\([^)]*\)", " ", label))
    return "".join(w[0].upper() + w[1:] for w in words)


def _kind(row: Dict[str, Any]) -> str:
    if "type" in row:
        return row["type"]
    # A describe without types: named values make an option, anything else is shown as real.
    return "option" if row.get("symbols") else "real"


def _options(row: Dict[str, Any]) -> List[Dict[str, Any]]:
    domain = row.get("domain") or {}
    if domain.get("kind") == "options":
        return list(domain.get("options", []))
    return [{"name": n, "value": v, "meaning": ""} for n, v in sorted(row.get("symbols", {}).items(), key=lambda kv: kv[1])]


def _number(x: Any) -> Optional[float]:
    return float(x) if isinstance(x, (int, float)) and not isinstance(x, bool) else None


def _limits(row: Dict[str, Any], kind: str):
    domain = row.get("domain") or {}
    if domain.get("kind") != "range":
        return None, None
    lo, hi = _number(domain.get("min")), _number(domain.get("max"))
    if kind == "word":
        lo = None if lo is None else max(lo, 0)
        hi = None if hi is None else min(hi, WORD_MAX)
    # Tango wants min below max: a domain of one value now (the start source of a submodule that
    # is not master) sets no limits.
    if lo is not None and hi is not None and lo >= hi:
        return None, None
    return lo, hi


def _description(row: Dict[str, Any], options: Sequence[Dict[str, Any]]) -> str:
    domain = row.get("domain") or {}
    text = domain.get("rule") or row.get("legal", "")
    meanings = ["%s: %s" % (o["name"], o["meaning"]) for o in options if o.get("meaning")]
    return "; ".join([text] + meanings) if meanings else text


def _applies(row: Dict[str, Any]) -> bool:
    return (row.get("domain") or {}).get("kind") != "none"


def specs_from_describe(describe: Dict[str, Any], channels: int) -> List[AttributeSpec]:
    """The attributes of every setting of describe's result, in its order."""
    rows = describe["settings"]
    names = [camel_name(r.get("label") or r["name"]) for r in rows]
    # A label that two settings share (or none) names the attribute after the setting instead.
    unique = [n if n and names.count(n) == 1 else camel_name(r["name"].replace("-", " ")) for n, r in zip(names, rows)]
    specs = []
    for base, row in zip(unique, rows):
        kind = _kind(row)
        options = _options(row) if kind == "option" else []
        lo, hi = _limits(row, kind)
        read_only = row.get("readOnly", row.get("setCode", 0) == 0) or not _applies(row)
        chans: Sequence[Optional[int]] = range(channels) if row.get("perChannel") else [None]
        for ch in chans:
            label = row.get("label") or row["name"]
            specs.append(
                AttributeSpec(
                    name=base if ch is None else "%s%d" % (base, ch),
                    setting=row["name"],
                    channel=ch,
                    kind=kind,
                    writable=not read_only,
                    label=label if ch is None else "%s (ch %d)" % (label, ch),
                    unit=row.get("unit", ""),
                    min_value=lo,
                    max_value=hi,
                    format={"real": "%.6g", "word": "%d"}.get(kind, ""),
                    description=_description(row, options),
                    options=[o["name"] for o in options],
                    option_values=[int(o["value"]) for o in options],
                )
            )
    return specs
