"""The Python client as a user meets it: each case is a failure a user met with the first
client (results without warnings, one exception class, NaN breaking the connection, names and
units refused, threads mixing replies, bare errors without a server)."""

import inspect
import math
import os
import subprocess
import sys
import threading
import warnings
from pathlib import Path

import pytest

import mivex
from conftest import ROOT, WINE, linux_only
from mivex.__main__ import main as cli_main


@pytest.fixture
def client(daemon):
    with daemon.client() as c:
        yield c


def cli_args(daemon):
    return ["--tcp", "%s:%d" % daemon.tcp, "--token-file", daemon.token_file] if WINE else ["--socket", daemon.socket]


@linux_only
def test_save_keeps_and_warns_what_the_file_cannot_keep(client, tmp_path):
    with pytest.warns(mivex.MivexWarning, match="PreTriggerSamples=16384 comes back as 4"):
        saved = client.save(str(tmp_path / "board.ini"), "ADC")
    assert isinstance(saved, mivex.FileResult) and saved.status == "STATUS_OK"
    assert any(n.key == "PreTriggerSamples" and n.achieved == 4 for n in saved.warnings)


@linux_only
def test_broken_file_loads_with_its_problems(client, tmp_path):
    broken = tmp_path / "broken.ini"
    broken.write_text("[ADC]\nChannelMask=0x3\nSampligRate=60000000\nInputRange0=ten\n")
    with pytest.warns(mivex.MivexWarning) as said:
        loaded = client.load(str(broken), "ADC")
    assert loaded.status == "STATUS_OK"
    assert [n.key for n in loaded.warnings][:2] == ["SampligRate", "InputRange0"]
    assert "did you mean 'SamplingRate'" in str(said[0].message)


@linux_only
def test_missing_file_raises_driver_error_with_the_reason(client, tmp_path):
    with pytest.raises(mivex.DriverError) as e:
        client.load(str(tmp_path / "no-such.ini"), "ADC")
    assert isinstance(e.value, mivex.MivexError)
    assert (e.value.kind, e.value.status) == ("driver", "STATUS_FAILED")
    assert "No such file or directory" in e.value.message and "no-such.ini" in str(e.value)
    assert e.value.result["step"] == "load"


ERRORS = {
    "unknown setting": (lambda c: c.get("rnage"), mivex.RequestError, "did you mean 'range'"),
    "channel out of range": (lambda c: c.get("range", ch=2), mivex.RequestError, "channel 2 is out of range"),
    "driver status": (lambda c: c.raw(0xA20), mivex.DriverError, "STATUS_UNSUPPORTED"),
    "not a number": (lambda c: c.set("rate", "fast"), mivex.InvalidValueError, "rate: bad value 'fast'"),
    "fraction for a word": (lambda c: c.set("chan-mask", 1.5), mivex.RequestError, "chan-mask"),
}


@pytest.mark.parametrize("call,cls,text", ERRORS.values(), ids=ERRORS.keys())
def test_errors_by_kind_keep_the_connection(client, call, cls, text):
    with pytest.raises(cls, match=text) as e:
        call(client)
    assert isinstance(e.value, mivex.MivexError) and e.value.status.startswith("STATUS_")
    assert client.get("rate") == 0


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, "nan", "inf"])
def test_nan_and_infinities_refused_before_sending(client, value):
    with pytest.raises(ValueError, match="^.*rate: "):
        client.set("rate", value)
    assert client.get("rate") == 0, "the connection lives on"


def test_named_codes_as_the_cli_takes_them(client):
    assert client.set("clock-source", "ext").achieved == 0x81
    assert client.set("clock-source", "GEN0").achieved == 1
    assert client.set("clock-source", "0x81").achieved == 0x81


def test_si_values_and_units_as_the_cli_takes_them(client):
    client.set("clock-source", "ext")
    assert client.set("clock", "120MHz").achieved == 120e6
    with pytest.warns(mivex.MivexWarning):
        r = client.set("rate", "70M")
    assert (r.requested, r.achieved, r.achieved.unit) == (70e6, 60e6, "Hz")
    assert str(r.achieved) == "60 MHz"
    assert client.set("range", "250mV", ch=0).achieved.unit == "V"
    assert "achieved 60 MHz" in repr(r) and "coerced" in repr(r.warnings[0].kind)


def test_describe_one_setting_or_all(client):
    rate = client.describe("rate")
    assert isinstance(rate, mivex.Setting) and (rate.name, rate.label, rate.file_keys) == (
        "rate", "sampling rate", ("SamplingRate",))
    assert isinstance(client.describe(), mivex.Schema) and client.describe()["rate"].label == "sampling rate"


def test_describe_gives_the_schema(client):
    rate = client.describe("rate")
    assert (rate.name, rate.unit, rate.type, rate.per_channel) == ("rate", "Hz", "real", False)
    assert rate.domain.kind == "range" and rate.domain.min > 0 and rate.domain.max >= rate.domain.min
    source = client.describe("clock-source")
    assert source.domain.kind == "options" and 0x81 in {o.value for o in source.domain.options}
    every = client.describe()
    assert {"rate", "range", "clock-source"} <= set(every) and every["rate"].unit == "Hz"


def test_warnings_by_kind(client):
    client.set("clock-source", "ext")
    with pytest.warns(mivex.SideEffectWarning, match="sampling rate"):
        client.set("clock", 120e6)
    with pytest.warns(mivex.CoercedWarning) as said:
        r = client.set("rate", 70e6)
    assert r.warnings[0].category is mivex.CoercedWarning and said[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error", mivex.CoercedWarning)
        with pytest.raises(mivex.CoercedWarning):
            client.set("rate", 70e6)


def test_one_client_shared_by_eight_threads(client):
    failures = []

    def work(index):
        ch = index % 2
        asked, held = ((1.5, 2.0), (7, 10.0))[ch]  # every thread on a channel asks the same
        try:
            for _ in range(150):
                r = client.set("range", asked, ch=ch)
                assert (r.channel, r.achieved) == (ch, held)
                assert client.get("range", ch=ch) == held
                assert client.raw(0xA01, words=[0, 0]).status == "STATUS_OK"
                assert client.get("rate") == 0
        except Exception as e:  # every failure of a thread is reported
            failures.append(repr(e))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(300)
    assert failures == []
    assert client.get("range") == [2.0, 10.0]


@linux_only
def test_no_server_names_the_path_and_how_to_start_it(tmp_path, monkeypatch):
    path = str(tmp_path / "socket")
    for connect in (lambda: mivex.Client(path), lambda: mivex.connect("unix:" + path)):
        with pytest.raises(mivex.MivexConnectionError) as e:
            connect()
        assert isinstance(e.value, ConnectionError)
        assert path in str(e.value) and "'mivexd'" in str(e.value) and "No such file" in str(e.value)
    monkeypatch.setenv("MIVEX_SOCKET", path)
    with pytest.raises(mivex.MivexConnectionError, match=path):
        mivex.connect()


def test_closed_client_says_so(daemon):
    c = daemon.client()
    c.close()
    with pytest.raises(mivex.MivexConnectionError, match="closed"):
        c.get("rate")
    c.close()


@linux_only
def test_connect_and_list_servers(daemon, monkeypatch):
    monkeypatch.setenv("MIVEX_SOCKET", daemon.socket)
    with mivex.connect() as c:
        assert c.address == "unix:" + daemon.socket and c.get("rate") == 0
    found = mivex.list_servers()
    assert [s.address for s in found][:1] == ["unix:" + daemon.socket]
    assert found[0].server == "mivexd" and found[0].protocol == mivex.PROTOCOL_VERSION


def test_tcp_address_with_token(private_folder):
    d = __import__("conftest").Daemon(private_folder, listen_tcp=True)
    try:
        with mivex.connect("tcp:%s:%d" % d.tcp, token_file=d.token_file) as c:
            assert c.get("rate") == 0
        assert [s.address for s in mivex.list_servers("tcp:%s:%d" % d.tcp, token_file=d.token_file)][-1:] == [
            "tcp:%s:%d" % d.tcp]
        with pytest.raises(mivex.AuthError):
            mivex.connect(d.tcp, token="0" * 64)
    finally:
        d.stop()


def test_help_is_enough_to_start():
    assert "mivex.connect()" in mivex.__doc__ and "CoercedWarning" in mivex.__doc__
    for name in mivex.__all__:
        obj = getattr(mivex, name)
        if inspect.isclass(obj) or inspect.isfunction(obj):
            assert inspect.getdoc(obj), name
            for attr, member in vars(obj).items() if inspect.isclass(obj) else ():
                if inspect.isfunction(member) and not attr.startswith("_"):
                    assert inspect.getdoc(member), "%s.%s" % (name, attr)
    assert (ROOT / "python" / "mivex" / "py.typed").exists()


def test_results_have_a_readable_repr(client):
    assert repr(client.info()).startswith("<Info WYNMivex, base serial")
    with pytest.warns(mivex.MivexWarning):
        r = client.set("range", 1.5, ch=1)
    assert repr(r).startswith("<SetResult range ch 1: requested 1.5") and "1 warning" in repr(r)
    assert repr(client.raw(0xA01, words=[0, 0])) == "<RawResult 0xA01: STATUS_OK, words 0x0 0x0 0x0 0x0>"
    assert repr(client.get("range", ch=1)).startswith("Quantity(2, ")


def test_python_m_mivex_takes_names_and_prints_units(daemon, capsys):
    assert cli_main(cli_args(daemon) + ["set", "clock-source", "ext", "set", "clock", "120MHz",
                                        "set", "rate", "70M", "get", "rate", "describe", "rate"]) == 0
    out = capsys.readouterr().out.splitlines()
    assert out[:4] == ["clock source: requested 0x81 (ext), achieved 0x81 (ext)",
                       "clock frequency: requested 120 MHz, achieved 120 MHz",
                       "sampling rate: requested 70 MHz, achieved 60 MHz",
                       "sampling rate: 60 MHz"]
    assert out[4] == "rate: sampling rate" and "  unit:       Hz" in out


CLI_MISTAKES = {
    "missing argument": (["get"], "'get' needs NAME"),
    "unknown step": (["fly"], "unknown step 'fly'"),
    "channel not a number": (["get", "range", "--ch", "x"], "'--ch' needs a channel number"),
}


@pytest.mark.parametrize("words,text", CLI_MISTAKES.values(), ids=CLI_MISTAKES.keys())
def test_python_m_mivex_usage_errors(daemon, capsys, words, text):
    with pytest.raises(SystemExit) as e:
        cli_main(cli_args(daemon) + words)
    assert e.value.code == 2
    err = capsys.readouterr().err
    assert err.startswith("usage: python -m mivex") and text in err


def test_python_m_mivex_exit_statuses(daemon, capsys, tmp_path):
    args = cli_args(daemon)
    assert cli_main(args + ["raw", "0xA20"]) == 1
    assert cli_main(args + ["set", "rate", "fast"]) == 2
    assert cli_main(args + ["get", "range", "--ch", "5"]) == 2
    assert cli_main(["--socket", str(tmp_path / "none"), "info"]) == 3
    assert "cannot reach mivexd at unix:%s" % (tmp_path / "none") in capsys.readouterr().err


def test_python_m_mivex_strict(daemon, capsys):
    assert cli_main(cli_args(daemon) + ["set", "range", "1.5"]) == 0
    assert cli_main(cli_args(daemon) + ["--strict", "set", "range", "1.5"]) == 4
    assert "mivex: warning: input range (ch 0): the board holds 2 V" in capsys.readouterr().err


@linux_only
def test_python_m_mivex_quiet_on_a_closed_stdout(daemon):
    r, w = os.pipe()
    os.close(r)  # the reader is gone before the first line
    run = subprocess.run([sys.executable, "-m", "mivex", "--socket", daemon.socket, "show", "show"], stdout=w,
                         stderr=subprocess.PIPE, text=True, timeout=60, env=dict(os.environ, PYTHONPATH=str(ROOT / "python")))
    os.close(w)
    assert (run.returncode, run.stderr) == (0, "")


@linux_only
def test_mypy_strict_accepts_the_package():
    run = subprocess.run(["/usr/bin/python3", "-m", "mypy", "--strict", "--no-incremental", "mivex"],
                         cwd=ROOT / "python", capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr


def test_a_server_gone_away_is_a_connection_error_every_time(daemon):
    c = daemon.client()
    daemon.stop()
    for _ in range(2):
        with pytest.raises(mivex.MivexConnectionError):
            c.info()
    c.close()
