"""MivexAdc in PyTango's DeviceTestContext (a device server process of its own) on a real mivexd
and its simulated board."""

import json
import select
import subprocess
import sys
import time

import pytest

from conftest import WINE, Daemon

tango = pytest.importorskip("tango", reason="python3-tango is not installed (scripts/setup.sh installs it)")
from tango import AttrQuality, DevState  # noqa: E402
from tango.test_context import DeviceTestContext  # noqa: E402

from mivex_tango import MivexAdc  # noqa: E402
from mivex_tango.schema import specs_from_describe  # noqa: E402

pytestmark = pytest.mark.skipif(WINE, reason="the device server runs beside the Linux mivexd")

NOT_SPECIFIED = "Not specified"


def wait_for(predicate, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


# A subscriber runs in a process of its own: DeviceTestContext forks each device server from this
# process, and a fork taken while this process holds an event consumer cannot shut down.
LISTENER = """
import json, sys, tango
proxy = tango.DeviceProxy(sys.argv[1])
def seen(e):
    print(json.dumps({"error": e.errors[0].reason + ": " + e.errors[0].desc} if e.err else e.attr_value.value), flush=True)
sub = proxy.subscribe_event(sys.argv[2], tango.EventType.CHANGE_EVENT, seen)
print('"subscribed"', flush=True)
sys.stdin.read()
proxy.unsubscribe_event(sub)
"""


class Events:
    """The change events of one attribute, as a subscriber in another process receives them."""

    def __init__(self, context, attribute):
        self.proc = subprocess.Popen(
            [sys.executable, "-c", LISTENER, context.get_device_access(), attribute],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.first = []  # the value at subscription
        for value in iter(lambda: self.next(30), "subscribed"):
            self.first.append(value)

    def next(self, seconds):
        """The next value received, or None when none comes within seconds."""
        if not select.select([self.proc.stdout], [], [], seconds)[0]:
            return None
        line = self.proc.stdout.readline()
        assert line, "the subscriber stopped"
        return json.loads(line)

    def settle(self, write, a, b, seconds=20):
        """Writes a, then b, until the events of both arrive in turn: a subscriber's connection
        is made after subscribe_event returns, and what is pushed before it is lost. The
        attribute holds b afterwards."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            write(a)
            got_a = self.next(1)
            write(b)
            if (got_a, self.next(1)) == (a, b):
                return
        raise AssertionError("no events within %g s" % seconds)

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


@pytest.fixture
def context(daemon):
    props = {"Endpoint": "unix:" + daemon.socket, "RetrySeconds": 0.2}
    ctx = DeviceTestContext(MivexAdc, properties=props, process=True, timeout=30)
    with ctx:
        yield ctx


@pytest.fixture
def device(context):
    return context.device


def external_clock(proxy, hz):
    proxy.ClockSource = list(proxy.get_attribute_config("ClockSource").enum_labels).index("ext")
    proxy.ClockFrequency = hz


def test_every_attribute_is_configured_as_the_schema_says(daemon, device):
    with daemon.client() as c:
        described = c.request("describe")
    rows = {r["name"]: r for r in described["settings"]}
    specs = specs_from_describe(described, 2)
    assert {s.setting for s in specs} == set(rows), "one attribute (or one per channel) for every setting"
    assert set(device.get_attribute_list()) == {s.name for s in specs} | {"State", "Status"}
    for s in specs:
        row, cfg = rows[s.setting], device.get_attribute_config(s.name)
        assert cfg.unit == row.get("unit", ""), s.name
        domain = row.get("domain") or {}
        ranged = domain.get("kind") == "range" and domain["min"] < domain["max"]  # Tango wants min < max
        limits = (domain.get("min"), domain.get("max")) if ranged else (None, None)
        for want, got in zip(limits, (cfg.min_value, cfg.max_value)):
            assert (got == NOT_SPECIFIED) if want is None else float(got) == want, s.name
        options = domain.get("options") or [{"name": n, "value": v} for n, v in row.get("symbols", {}).items()]
        if s.kind == "option":
            assert sorted(cfg.enum_labels) == sorted(o["name"] for o in options), s.name
            assert cfg.data_type == tango.CmdArgType.DevEnum
        writable = cfg.writable == tango.AttrWriteType.READ_WRITE
        assert writable == (not row.get("readOnly", row["setCode"] == 0) and domain.get("kind") != "none"), s.name
    assert device.get_attribute_config("InputRange1").label.endswith("(ch 1)")


def test_limits_follow_the_domain_the_board_describes_now(daemon, device):
    for ch in (0, 1):
        device.write_attribute("InputRange%d" % ch, 0.1)
    with daemon.client() as c:
        (bias,) = c.request("describe", name="bias")["settings"]
    assert float(device.get_attribute_config("Bias0").max_value) == bias["domain"]["max"] < 1
    for ch in (0, 1):
        device.write_attribute("InputRange%d" % ch, 10)
    device.Bias0 = 15.0  # refused by Tango while the limits stood at the 0.1 V range's
    assert device.Bias0 == pytest.approx(15.0, abs=0.1)


def test_a_coerced_write_keeps_the_set_point_and_warns(device):
    external_clock(device, 120e6)
    device.InputRange1 = 1.5
    device.SamplingRate = 70e6
    rate, ch1, ch0 = (device.read_attribute(n) for n in ("SamplingRate", "InputRange1", "InputRange0"))
    assert (rate.value, rate.w_value, rate.quality) == (60e6, 70e6, AttrQuality.ATTR_WARNING)
    assert (ch1.value, ch1.w_value, ch1.quality) == (2.0, 1.5, AttrQuality.ATTR_WARNING)
    assert ch0.quality == AttrQuality.ATTR_VALID, "only the channel written is coerced"
    assert device.state() == DevState.ALARM
    status = device.status()
    assert "SamplingRate" in status and "60 MHz" in status and "InputRange1" in status

    device.SamplingRate = 60e6
    device.InputRange1 = 2.0
    assert device.read_attribute("SamplingRate").quality == AttrQuality.ATTR_VALID
    assert device.state() == DevState.ON, device.status()
    assert "warning" not in device.status()


def test_a_clock_change_pushes_the_rate_it_produced(context, device):
    external_clock(device, 120e6)
    device.SamplingRate = 120e6
    events = Events(context, "SamplingRate")
    try:
        assert events.first == [120e6]
        events.settle(lambda hz: setattr(device, "SamplingRate", hz), 60e6, 120e6)
        device.ClockFrequency = 80e6
        assert events.next(10) == 80e6
        assert device.SamplingRate == 80e6
    finally:
        events.close()


def test_an_enum_shows_the_boards_code_by_name(device):
    labels = list(device.get_attribute_config("ClockSource").enum_labels)
    device.ClockSource = labels.index("gen1")
    assert labels[device.ClockSource] == "gen1"
    assert json.loads(device.Describe())["settings"], "Describe gives the schema"


def test_save_load_and_check_through_commands(context, device, tmp_path):
    ini = str(tmp_path / "board.ini")
    device.InputRange0 = 2.0
    device.Save([ini, "ADC"])
    device.InputRange0 = 10.0
    events = Events(context, "InputRange0")
    try:
        assert events.first == [10.0]
        events.settle(lambda v: setattr(device, "InputRange0", v), 0.5, 10.0)
        device.Load([ini, "ADC"])
        assert device.InputRange0 == 2.0
        assert events.next(10) == 2.0, "a load pushes what it changed"
    finally:
        events.close()
    findings = device.Check([ini, "ADC"])
    assert all(f.startswith(("problem: ", "note: ")) for f in findings)
    with pytest.raises(tango.DevFailed, match="absolute path"):
        device.Load(["board.ini", "ADC"])
    with pytest.raises(tango.DevFailed, match="file, section"):
        device.Check([ini])


def test_fault_while_mivexd_is_away_then_on_again(daemon, device):
    assert device.state() == DevState.ON
    daemon.stop()
    assert wait_for(lambda: device.state() == DevState.FAULT), device.status()
    assert daemon.socket in device.status()
    with pytest.raises(tango.DevFailed):
        device.read_attribute("SamplingRate")
    back = Daemon(daemon.folder)
    try:
        assert wait_for(lambda: device.state() == DevState.ON), device.status()
        assert "0x%X" % back.serial in device.status()
        device.InputRange0 = 0.5
        assert device.InputRange0 == 0.5
        device.Reconnect()
        assert device.state() == DevState.ON
    finally:
        back.stop()


def test_a_bad_endpoint_is_a_fault_that_says_why(private_folder):
    with DeviceTestContext(MivexAdc, properties={"Endpoint": "udp:somewhere"}, process=True, timeout=30) as proxy:
        assert proxy.state() == DevState.FAULT
        assert "neither unix:" in proxy.status()
