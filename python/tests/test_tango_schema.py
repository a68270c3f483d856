"""The attributes made from describe rows as mivexd documents them (types, units and domains)."""

import pytest

pytest.importorskip("tango", reason="python3-tango is not installed (scripts/setup.sh installs it)")

from mivex_tango.schema import camel_name, specs_from_describe  # noqa: E402


def row(name, label, type_, domain, per_channel=False, unit="", read_only=False):
    return {"name": name, "aliases": [], "label": label, "unit": unit, "perChannel": per_channel,
            "readOnly": read_only, "type": type_, "getCode": 1, "setCode": 0 if read_only else 2,
            "fileKeys": [], "default": None, "domain": domain, "legal": "prose", "values": [], "symbols": {}}


DESCRIBE = {"step": "describe", "inputKind": 1, "channels": 2, "settings": [
    row("rate", "sampling rate", "real", {"kind": "range", "min": 1e6, "max": 4e8, "step": None, "rule": "the clock divided"}, unit="Hz"),
    row("range", "input range", "real", {"kind": "range", "min": 0.1, "max": 10, "step": None, "rule": "r"}, per_channel=True, unit="V"),
    row("clock-source", "clock source", "option", {"kind": "options", "rule": "codes", "options": [
        {"name": "none", "value": 0, "meaning": "no clock"}, {"name": "ext", "value": 129, "meaning": "external input"}]}),
    row("title-data", "title data", "word", {"kind": "range", "min": -5, "max": 1e12, "step": 1, "rule": "any word"}, unit="words"),
    row("gain-tuning", "gain tuning", "real", {"kind": "none", "rule": "none on this input kind"}, per_channel=True, unit="dB"),
    row("divider", "divider", "word", {"kind": "range", "min": 1, "max": 16, "step": None, "rule": "1 to 16"}, read_only=True),
]}


@pytest.fixture
def specs():
    return {s.name: s for s in specs_from_describe(DESCRIBE, DESCRIBE["channels"])}


def test_one_attribute_per_setting_and_channel(specs):
    assert list(specs) == ["SamplingRate", "InputRange0", "InputRange1", "ClockSource", "TitleData",
                           "GainTuning0", "GainTuning1", "Divider"]
    assert [(s.setting, s.channel) for s in specs.values() if s.setting == "range"] == [("range", 0), ("range", 1)]


@pytest.mark.parametrize("name, kind, unit, lo, hi, writable", [
    ("SamplingRate", "real", "Hz", 1e6, 4e8, True),
    ("InputRange1", "real", "V", 0.1, 10, True),
    ("ClockSource", "option", "", None, None, True),
    ("TitleData", "word", "words", 0, 0xFFFFFFFF, True),  # a word's limits stay within 32 bits
    ("GainTuning0", "real", "dB", None, None, False),  # no domain on this input kind: read only
    ("Divider", "word", "", 1, 16, False),
])
def test_configuration_from_the_row(specs, name, kind, unit, lo, hi, writable):
    s = specs[name]
    assert (s.kind, s.unit, s.min_value, s.max_value, s.writable) == (kind, unit, lo, hi, writable)


def test_options_are_an_enum_of_board_codes(specs):
    s = specs["ClockSource"]
    assert s.options == ["none", "ext"]
    assert (s.to_board(1), s.from_board(129), s.from_board(0)) == (129, 1, 0)
    assert s.from_board(5) is None, "a code that is no option has no label"
    assert "ext: external input" in s.description


@pytest.mark.parametrize("label, name", [
    ("sampling rate", "SamplingRate"),
    ("pretrigger size (words)", "PretriggerSize"),
    ("DC coupling", "DCCoupling"),
    ("start-delay count (words)", "StartDelayCount"),
])
def test_camel_names(label, name):
    assert camel_name(label) == name


def test_a_shared_label_names_attributes_after_their_settings():
    twins = {"settings": [row("a-b", "same", "real", {"kind": "none", "rule": ""}),
                          row("c", "same", "real", {"kind": "none", "rule": ""})]}
    assert [s.name for s in specs_from_describe(twins, 2)] == ["AB", "C"]
