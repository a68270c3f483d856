"""mivexd through its Python client and through raw lines on the socket."""

import json
import os
import re
import socket
import stat
import subprocess
import sys
import threading
import time

import pytest

from conftest import EXE, ROOT, WINE, Daemon, connect_raw, linux_only
from mivex import Client, MivexError, SetResult
from mivex.__main__ import main as cli_main
from mivex.user_folder import private_folder


def test_hello_names_server_and_protocol(daemon):
    with daemon.client() as c:
        assert c.server["server"] == "mivexd"
        assert c.server["protocol"] == 1


def test_every_operation(daemon, tmp_path):
    with daemon.client() as c:
        info = c.info()
        assert (info.model, info.base_serial, info.channels) == ("WYNMivex", daemon.serial, 2)
        names = set(c.describe())
        assert {"rate", "range", "clock-source"} <= names
        (rate,) = c.request("describe", name="rate")["settings"]
        assert rate["iniKey"] == "SamplingRate"

        assert c.set("clock-source", 0x81).achieved == 0x81
        assert c.set("clock", 120e6).achieved == 120e6
        r = c.set("rate", 70e6)
        assert isinstance(r, SetResult)
        assert (r.requested, r.achieved, r.status) == (70e6, 60e6, "STATUS_OK")
        assert c.get("rate") == 60e6

        both = c.set("range", 1.5)
        assert [(x.channel, x.achieved) for x in both] == [(0, 2.0), (1, 2.0)]
        one = c.set("range", 7, ch=1)
        assert (one.channel, one.requested, one.achieved) == (1, 7, 10.0)
        assert any("10 V" in w.message for w in one.warnings), "the board holds another value than asked"
        assert c.get("range") == [2.0, 10.0]
        assert c.show()["range"] == [2.0, 10.0]

        assert c.set("title-data", 3000000000).achieved == 3000000000
        raw = c.raw(0xA01, words=[0, 0])
        assert raw.status == "STATUS_OK" and len(raw.words) == 4
        assert c.raw(0xA01, data=bytes(8)).words == raw.words

        c.trace(True)
        traced = c.request("get", name="rate")
        assert traced["trace"], "a get reads registers"
        c.trace(False)
        assert "trace" not in c.request("get", name="rate")


@linux_only
def test_save_then_load_restores(daemon, tmp_path):
    ini = str(tmp_path / "board.ini")
    with daemon.client() as c:
        c.set("range", 2, ch=0)
        assert c.save(ini, "ADC").status == "STATUS_OK"
        c.set("range", 10, ch=0)
        assert c.load(ini, "ADC").status == "STATUS_OK"
        assert c.get("range", ch=0) == 2.0
        c.set("range", 10, ch=0)
        checked = c.check(ini, "ADC")
        assert checked.problems == sum(f.problem for f in checked.findings)
        assert c.get("range", ch=0) == 10.0, "check leaves the board as it was"
    assert "InputRange0=2.00" in open(ini).read()


def test_state_kept_between_connections(daemon):
    with daemon.client() as c:
        c.set("range", 0.5, ch=1)
    with daemon.client() as c:
        assert c.get("range", ch=1) == 0.5


def test_driver_error_carries_status_and_keeps_connection(daemon):
    with daemon.client() as c:
        with pytest.raises(MivexError) as e:
            c.raw(0xA20)
        assert (e.value.kind, e.value.status, e.value.code) == ("driver", "STATUS_UNSUPPORTED", 0xC000040D)
        assert c.get("range", ch=0) > 0


BAD_REQUESTS = {
    "oversized line": b'{"id":1,"op":"get","name":"' + b"r" * (70 * 1024) + b'"}\n',
    "malformed JSON": b'{"id":1,"op":\n',
    "not an object": b"[1,2]\n",
    "unknown op": b'{"id":1,"op":"fly"}\n',
    "op not a string": b'{"id":1,"op":7}\n',
    "id an object": b'{"id":{},"op":"info"}\n',
    "value a string": b'{"id":1,"op":"set","name":"rate","value":"fast"}\n',
    "channel negative": b'{"id":1,"op":"get","name":"range","ch":-1}\n',
    "channel out of range": b'{"id":1,"op":"get","name":"range","ch":2}\n',
    "word setting fraction": b'{"id":1,"op":"set","name":"chan-mask","value":1.5}\n',
    "unknown setting": b'{"id":1,"op":"get","name":"colour"}\n',
    "unknown member": b'{"id":1,"op":"get","name":"rate","chanel":1}\n',
    "raw too many words": b'{"id":1,"op":"raw","code":2561,"words":[' + b",".join([b"0"] * 65) + b"]}\n",
    "raw odd bytes": b'{"id":1,"op":"raw","code":2561,"bytes":"abc"}\n',
    "nested too deeply": b'{"id":1,"op":"info","x":' + b"[" * 100 + b"]" * 100 + b"}\n",
    "newer protocol": b'{"id":1,"op":"hello","protocol":2}\n',
}


@pytest.mark.parametrize("data", BAD_REQUESTS.values(), ids=BAD_REQUESTS.keys())
def test_bad_request_gets_error_and_connection_lives(daemon, data):
    s = connect_raw(daemon)
    reply = s.exchange(data)
    assert reply["ok"] is False
    assert reply["error"]["status"].startswith("STATUS_")
    assert reply["error"]["message"]
    after = s.exchange(b'{"id":"next","op":"get","name":"rate"}\n')
    assert (after["id"], after["ok"]) == ("next", True)
    s.close()


def test_python_m_mivex_runs_steps(daemon, capsys):
    args = ["--tcp", "%s:%d" % daemon.tcp, "--token-file", daemon.token_file] if WINE else ["--socket", daemon.socket]
    assert cli_main(args + ["set", "chan-mask", "3", "get", "chan-mask", "raw", "0xA01", "0", "0"]) == 0
    out = capsys.readouterr().out.splitlines()
    assert out == [
        "channel mask: requested 3, achieved 3",
        "channel mask: 3",
        "raw 0xA01: STATUS_OK (0x00000000), words 0x3 0x0 0x0 0x0",
    ]
    assert cli_main(args + ["raw", "0xA20"]) == 1


@linux_only
def test_tcp_token_required(private_folder):
    d = Daemon(private_folder, listen_tcp=True)
    try:
        assert stat.S_IMODE(os.stat(d.token_file).st_mode) == 0o600
        token = d.token()
        for hello in ({"op": "hello", "token": "0" * 64}, {"op": "hello"}, {"op": "info"}):
            s = socket.create_connection(d.tcp, timeout=10)
            f = s.makefile("rb")
            s.sendall(json.dumps(dict(id=1, **hello)).encode() + b"\n")
            reply = json.loads(f.readline())
            assert (reply["ok"], reply["error"]["kind"]) == (False, "auth")
            assert f.readline() == b"", "the connection is closed after a refusal"
            s.close()
        with Client(tcp=d.tcp, token=token) as c:
            assert c.get("rate") == 0
        time.sleep(0.2)
        refusals = [l for l in d.log if "refused TCP client" in l]
        assert len(refusals) == 3
        assert not any(token in l or "0" * 64 in l for l in d.log)
    finally:
        assert d.stop() == 0
    assert not os.path.exists(d.token_file)


@linux_only  # Wine's recv does not keep SO_RCVTIMEO; Windows does
def test_tcp_client_without_hello_is_let_go(private_folder):
    d = Daemon(private_folder, listen_tcp=True)
    try:
        silent = socket.create_connection(d.tcp, timeout=30)
        start = time.monotonic()
        assert silent.recv(1) == b"", "closed by the server"
        assert 4 < time.monotonic() - start < 25
        with Client(tcp=d.tcp, token_file=d.token_file) as c:
            time.sleep(6)  # longer than a hello may take: a client that has shown the token stays
            assert c.get("rate") == 0
    finally:
        d.stop()


@linux_only
def test_socket_and_folder_owner_only(daemon):
    assert stat.S_IMODE(os.stat(daemon.socket).st_mode) == 0o600
    assert stat.S_IMODE(os.stat(daemon.folder).st_mode) == 0o700


@linux_only
def test_folder_open_to_others_refused(private_folder):
    os.chmod(private_folder, 0o755)
    r = subprocess.run([str(EXE), "--listen", "unix:%s/socket" % private_folder], capture_output=True, text=True,
                       timeout=30)
    assert r.returncode == 1
    assert "open to other users" in r.stderr


@linux_only
def test_second_server_refused_stale_socket_replaced(daemon):
    r = subprocess.run([str(EXE), "--serial", hex(daemon.serial + 1), "--listen", "unix:" + daemon.socket],
                       capture_output=True, text=True, timeout=30)
    assert r.returncode == 1 and "another mivexd is serving" in r.stderr
    with daemon.client() as c:
        assert c.get("rate") == 0
    daemon.proc.kill()  # dies without removing its socket
    daemon.proc.wait()
    assert os.path.exists(daemon.socket)
    again = Daemon(daemon.folder)
    try:
        with again.client() as c:
            assert c.get("rate") == 0
    finally:
        again.stop()


@linux_only
def test_killed_and_stalled_clients_leave_server_serving(daemon):
    # A client killed halfway through a request line.
    half = subprocess.Popen([sys.executable, "-c",
                             "import socket,sys,time\n"
                             "s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])\n"
                             "s.sendall(b'{\"id\":1,\"op\":\"se'); time.sleep(60)\n", daemon.socket])
    # A client that sends and never reads its replies, until its buffers are full.
    stalled = socket.socket(socket.AF_UNIX)
    stalled.connect(daemon.socket)
    stalled.setblocking(False)
    line = b'{"id":1,"op":"show"}\n'
    sent = 0
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            sent += stalled.send(line * 64)
        except BlockingIOError:
            break
    time.sleep(0.3)
    half.kill()
    half.wait()
    with daemon.client(timeout=10) as c:
        for _ in range(20):
            assert c.get("rate") == 0
    stalled.close()


def test_stop_signal_deletes_submodule_and_exits_cleanly(daemon):
    with daemon.client() as c:
        c.set("range", 2)
        assert daemon.stop() == 0  # SIGTERM; SIGINT, which Wine turns into Ctrl-C
    assert daemon.log[-1] == "mivexd: stopped; submodule deleted"


@linux_only
def test_sigterm_removes_socket_and_shared_objects(daemon):
    with daemon.client() as c:
        c.set("range", 2)
    serial = str(daemon.serial)
    objects = private_folder("/dev/shm/mivex", "mivex")  # the user's own folder of named objects
    assert any(n.endswith("_" + serial) for n in os.listdir(objects))
    assert daemon.stop() == 0
    assert not os.path.exists(daemon.socket)
    assert [n for n in os.listdir(objects) if n.endswith("_" + serial)] == []
    assert daemon.log[-1] == "mivexd: stopped; submodule deleted"


@linux_only
def test_help_and_version():
    out = subprocess.run([str(EXE), "--version"], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0 and out.stdout.startswith("mivexd ")
    out = subprocess.run([str(EXE), "--help"], capture_output=True, text=True, timeout=30)
    assert out.returncode == 0 and "--listen tcp:HOST:PORT" in out.stdout



def test_base_module_library_is_served(private_folder):
    # The board comes from the simulator's base-module library, with its own serial number.
    d = Daemon(private_folder, extra=["--base", "mivexsim:serial=0x2345"])
    try:
        with d.client() as c:
            info = c.info()
            assert info.document["setup"]["base"] == {"status": "STATUS_OK", "code": 0, "library": "mivexsim"}
            assert info.base_serial == 0x2345
            assert c.set("range", 2.0, ch=1).achieved == 2.0
        with d.client() as c:
            assert c.get("range", ch=1) == 2.0
    finally:
        assert d.stop() == 0


@linux_only
def test_manual_page_names_every_option_of_the_help():
    helped = set(re.findall(r"--[a-z][a-z-]*", subprocess.run([str(EXE), "--help"], capture_output=True, text=True,
                                                              timeout=30).stdout))
    page = (ROOT / "docs" / "mivexd.1").read_text().replace("\\-", "-")
    assert "--listen" in helped and helped <= set(re.findall(r"--[a-z][a-z-]*", page))


EXAMPLES = ROOT / "examples"


def test_check_leaves_every_setting_as_it_was(daemon):
    with daemon.client() as c:
        before = c.show()
        for name in ("fixed-ranges.ini", "amplifier.ini", "attenuator.ini", "broken.ini"):
            checked = c.request("check", file=str(EXAMPLES / name), section="ADC")
            assert checked["findings"], name
            assert c.show() == before, "check of %s changed the board" % name


@linux_only
def test_check_of_a_large_file_keeps_other_clients_served(daemon, tmp_path):
    # What such a check costs, and so how long another client waits, is measured by
    # bench_service (BM_Service_CheckLargeFile); here: it is answered, bounded, and others still are.
    big = tmp_path / "unknown-keys.ini"
    with open(big, "w", encoding="ascii") as f:
        f.write("[ADC]\n")
        f.writelines("UnknownKey%08d=%08d\n" % (i, i) for i in range(15 * 1000 * 1000 // 28))
    replies = {}

    def check():
        raw = connect_raw(daemon, timeout=300)
        replies["check"] = raw.exchange(b'{"id":1,"op":"check","file":"%s","section":"ADC"}\n' % str(big).encode())
        raw.close()

    worker = threading.Thread(target=check)
    # The check holds the session while it runs (for as long as bench_service measures), so a
    # get may wait that long: on a sanitizer build, many seconds.
    with daemon.client(timeout=300) as c:
        worker.start()
        gets = 0
        while worker.is_alive() or gets == 0:
            assert c.get("rate") == 0
            gets += 1
    worker.join()
    findings = replies["check"]["result"]["findings"]
    assert len(findings) <= 101
    assert "more findings not listed" in findings[-1]["message"]
    assert len(json.dumps(replies["check"])) < 64 * 1024


# Requests the schema refuses, each op and member: the reply's kind and what its message names.
TYPED_REFUSALS = {
    "get: unknown setting": ({"op": "get", "name": "rnage"}, "request", "did you mean 'range'"),
    "get: name not a string": ({"op": "get", "name": 7}, "request", "'name' must be a non-empty string"),
    "get: channel not a word": ({"op": "get", "name": "range", "ch": -1}, "request", "'ch' must be a channel"),
    "get: channel of a whole setting": ({"op": "get", "name": "rate", "ch": 0}, "request", "not a per-channel"),
    "get: channel out of range": ({"op": "get", "name": "range", "ch": 2}, "request", "channel 2 is out of range"),
    "set: read only": ({"op": "set", "name": "divider", "value": 2}, "request", "'divider' is read only"),
    "set: value missing": ({"op": "set", "name": "rate"}, "request", "'value' for rate must be a number"),
    "set: value a string": ({"op": "set", "name": "rate", "value": "fast"}, "request", "must be a number"),
    "set: fraction for a word": ({"op": "set", "name": "format", "value": 1.5}, "request", "whole number"),
    "set: word out of its domain": ({"op": "set", "name": "format", "value": 999}, "request",
                                    "outside the domain of format on this board: 0 to 255"),
    "set: rate out of its domain": ({"op": "set", "name": "rate", "value": 5e8}, "request",
                                    "outside the domain of rate on this board: 1 MHz to 400 MHz"),
    "set: not a named value": ({"op": "set", "name": "clock-source", "value": 5}, "request",
                               "none 0x0, gen0 0x1, gen1 0x2"),
    "describe: unknown setting": ({"op": "describe", "name": "sampling"}, "request", "unknown setting 'sampling'"),
    "load: file missing": ({"op": "load", "section": "ADC"}, "request", "'file' must be a non-empty string"),
    "save: section not a string": ({"op": "save", "file": "x.ini", "section": 1}, "request", "'section'"),
    "check: file empty": ({"op": "check", "file": "", "section": "ADC"}, "request", "'file' must be"),
    "raw: code missing": ({"op": "raw", "words": [1]}, "request", "'code' must be a command code"),
    "raw: words not words": ({"op": "raw", "code": 2561, "words": [-1]}, "request", "at most 64 whole numbers"),
    "raw: too many bytes": ({"op": "raw", "code": 2561, "bytes": "00" * 257}, "request", "at most 256 bytes"),
    "trace: on not a bool": ({"op": "trace", "on": 1}, "request", "'on' must be true or false"),
}


@pytest.mark.parametrize("request_,kind,text", TYPED_REFUSALS.values(), ids=TYPED_REFUSALS.keys())
def test_typed_requests_refused_by_kind_with_the_setting_named(daemon, request_, kind, text):
    s = connect_raw(daemon)
    reply = s.exchange(json.dumps(dict(request_, id=1)).encode() + b"\n")
    assert (reply["ok"], reply["error"]["kind"]) == (False, kind), reply
    assert text in reply["error"]["message"], reply["error"]["message"]
    assert s.exchange(b'{"id":2,"op":"get","name":"rate"}\n')["ok"], "the connection lives on"
    s.close()


def test_good_typed_requests_answer_as_the_command_line(daemon):
    with daemon.client() as c:
        assert c.request("set", name="InputRange1", value=2)["results"][0]["channel"] == 1
        assert c.request("get", name="SamplingRate")["name"] == "rate"
        assert c.request("set", name="clock-source", value=0x81)["results"][0]["achieved"] == 0x81
        assert c.request("raw", code=0xA01, bytes="0000000000000000")["status"] == "STATUS_OK"
