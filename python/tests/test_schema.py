"""Values read through describe rows of the settings schema's form, as mivexctl reads them."""

import math
import pickle

import pytest

import mivex

DOCUMENT = {
    "step": "describe", "inputKind": 0, "channels": 2, "exit": 0,
    "settings": [
        {"name": "rate", "aliases": [], "label": "sampling rate", "unit": "Hz", "perChannel": False,
         "readOnly": False, "type": "real", "getCode": 2571, "setCode": 2570, "fileKeys": ["SamplingRate"],
         "default": 100000000,
         "domain": {"kind": "range", "min": 1000000, "max": 400000000, "step": None,
                    "rule": "the clock divided by 1, 2, 4, 8 or 16, the nearest"},
         "legal": "1 MHz to 400 MHz", "values": [0], "iniKey": "SamplingRate", "symbols": {}},
        {"name": "range", "aliases": ["input-range"], "label": "input range", "unit": "V", "perChannel": True,
         "readOnly": False, "type": "real", "getCode": 2563, "setCode": 2562, "fileKeys": ["InputRange%d"],
         "default": None, "domain": {"kind": "range", "min": 0.5, "max": 10, "step": None,
                                     "values": [0.5, 1, 2, 10], "rule": "the smallest range that holds it"},
         "legal": "", "values": [10, 10], "iniKey": "InputRange%d", "symbols": {}},
        {"name": "clock-source", "aliases": [], "label": "clock source", "unit": "", "perChannel": False,
         "readOnly": False, "type": "option", "getCode": 2573, "setCode": 2572, "fileKeys": ["ClockSource"],
         "default": 0, "domain": {"kind": "options", "rule": "other codes give no clock", "options": [
             {"name": "none", "value": 0, "meaning": "no clock"},
             {"name": "gen0", "value": 1, "meaning": "submodule generator 0"},
             {"name": "ext", "value": 129, "meaning": "external input"}]},
         "legal": "", "values": [0], "iniKey": "ClockSource", "symbols": {"none": 0, "gen0": 1, "ext": 129}},
        {"name": "chan-mask", "aliases": [], "label": "channel mask", "unit": "", "perChannel": False,
         "readOnly": False, "type": "word", "getCode": 2561, "setCode": 2560, "fileKeys": ["ChannelMask"],
         "default": 1, "domain": {"kind": "range", "min": 0, "max": 65535, "step": 1, "rule": "bits 0-15"},
         "legal": "", "values": [0], "iniKey": "ChannelMask", "symbols": {}},
    ],
}
SCHEMA = mivex.Schema(DOCUMENT)

# "m" is milli whatever the case of the unit after it, as mivexctl reads it.
VALUES = [
    ("rate", "100M", 100e6), ("rate", "120MHz", 120e6), ("rate", "120mhz", 0.12), ("rate", "1.5k", 1500.0),
    ("rate", 7e7, 7e7), ("rate", "125e6", 125e6), ("range", "250mV", 0.25), ("range", "1.5V", 1.5),
    ("range", 2, 2), ("clock-source", "ext", 129), ("clock-source", "GEN0", 1), ("clock-source", "0x81", 129),
    ("clock-source", 129.0, 129), ("chan-mask", "0x3", 3), ("chan-mask", "3", 3), ("chan-mask", "010", 8),
]


@pytest.mark.parametrize("name,text,value", VALUES)
def test_values_as_mivexctl_takes_them(name, text, value):
    parsed = SCHEMA.find(name).parse(text)
    assert parsed == value and type(parsed) is (int if SCHEMA[name].whole else type(parsed))


REFUSED = [
    ("rate", math.nan), ("rate", math.inf), ("rate", "-inf"), ("rate", "nan"), ("rate", "fast"), ("rate", "100X"),
    ("rate", "100MV"), ("range", "2Hz"), ("rate", ""), ("rate", " 1"), ("rate", True), ("rate", None),
    ("chan-mask", 1.5), ("chan-mask", -1), ("chan-mask", 2 ** 32), ("chan-mask", "0x100000000"),
    ("clock-source", "external"),
]


@pytest.mark.parametrize("name,value", REFUSED)
def test_refused_with_a_value_error_naming_the_setting(name, value):
    with pytest.raises(ValueError, match="^.*%s" % name) as e:
        SCHEMA.find(name).parse(value)
    assert isinstance(e.value, mivex.RequestError) and e.value.status == "STATUS_BAD_ARG"


def test_names_aliases_and_typos():
    assert SCHEMA.find("input-range") is SCHEMA["range"]
    with pytest.raises(mivex.InvalidValueError, match="unknown setting 'rnge' .did you mean 'range'"):
        SCHEMA.find("rnge")
    assert list(SCHEMA) == ["rate", "range", "clock-source", "chan-mask"]


def test_rows_read_as_typed_settings():
    rate, source = SCHEMA["rate"], SCHEMA["clock-source"]
    assert (rate.unit, rate.type, rate.domain.kind, rate.domain.min, rate.file_keys) == (
        "Hz", "real", "range", 1e6, ("SamplingRate",))
    assert [o.name for o in source.domain.options] == ["none", "gen0", "ext"]
    assert SCHEMA["range"].domain.values == (0.5, 1, 2, 10) and SCHEMA["range"].per_channel
    assert repr(rate) == ("Setting(rate: sampling rate in Hz, real, 1 MHz to 400 MHz: the clock divided by 1, 2, 4, "
                          "8 or 16, the nearest)")
    assert repr(source) == "Setting(clock-source: clock source, option, one of none gen0 ext: other codes give no clock)"
    assert (rate.format(60e6), source.format(129), SCHEMA["range"].format(0.25)) == ("60 MHz", "0x81 (ext)", "0.25 V")


def test_quantity_is_a_float_with_its_unit():
    q = SCHEMA["rate"].quantity(60e6)
    assert q == 60e6 and q * 2 == 120e6 and (q.unit, str(q), repr(q)) == ("Hz", "60 MHz", "Quantity(60000000, 'Hz')")
    assert (str(mivex.Quantity(1500, "Hz")), str(mivex.Quantity(4294967295))) == ("1.5 kHz", "4294967295")
    code = SCHEMA["clock-source"].quantity(129)
    assert (code, str(code)) == (129, "0x81 (ext)")
    again = pickle.loads(pickle.dumps(code))
    assert (again, again.unit, str(again)) == (129, "", "0x81 (ext)")
