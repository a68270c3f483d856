"""mivexd against requests and peers that try to harm it or lock its owner out."""

import json
import os
import random
import re
import socket
import subprocess
import threading
import time

import pytest

from conftest import EXE, ROOT, WINE, Daemon, connect_raw, linux_only
from mivex import Client, MivexError

# Every command code of the public header, and a few that no service knows.
COMMAND_CODES = sorted(
    {int(v, 16) for v in re.findall(r"#define (?:SRVCMD|ADC)_[A-Z0-9_]+ +(0x[0-9A-F]+)u",
                                    (ROOT / "include" / "mivex" / "abi.h").read_text())}
    | {1, 2, 3, 4, 0, 5, 0x9FF, 0xA91, 0xFFFFFFFF})
# Their records hold an address in the caller's memory (or hand one back).
POINTER_CODES = {0xA3C: "ADC_SET_SPECIFIC", 0xA3D: "ADC_GET_SPECIFIC", 0xA7F: "ADC_INIT_PAGES"}


def test_raw_sweep_of_every_code_with_random_records(private_folder):
    d = Daemon(private_folder)
    rng = random.Random(25)
    try:
        with d.client() as c:
            for code in COMMAND_CODES:
                for i in range(8):
                    words = [rng.getrandbits(32) for _ in range(rng.randint(0, 64))]
                    if i == 0:
                        words = [67, 0x41414140]  # sub-code 67 and an address
                    try:
                        c.raw(code, words=words)
                        assert code not in POINTER_CODES
                    except MivexError as e:
                        if code in POINTER_CODES:
                            assert (e.kind, e.status) == ("request", "STATUS_BAD_ARG")
                            assert "0x%X" % code in e.message and POINTER_CODES[code] in e.message
                        else:
                            assert e.kind == "driver", e
            assert c.get("range", ch=0) > 0
    finally:
        assert d.stop() == 0
    assert not any("AddressSanitizer" in line or "runtime error" in line for line in d.log), "\n".join(d.log)


def _tcp(d: Daemon) -> socket.socket:
    return socket.create_connection(d.tcp, timeout=30)


def test_trickling_tcp_peers_leave_the_owner_served(private_folder):
    """64 peers without the token, each sending a byte a second or a junk line, while the owner
    works; the hello deadline counts from accept, junk before hello ends the connection."""
    d = Daemon(private_folder, listen_tcp=True)
    stop = threading.Event()
    ended = []  # (kind, seconds from connect to the server's close)

    def trickle(junk: bool):
        try:
            s = _tcp(d)
        except OSError:
            return
        start = time.monotonic()
        s.settimeout(1.0)
        try:
            while not stop.is_set():
                s.sendall(b"[1,2]\n" if junk else b" ")
                try:
                    if s.recv(4096) == b"":
                        break
                    if junk:  # the refusal; the close follows
                        s.settimeout(10)
                        s.recv(4096)
                        break
                except socket.timeout:
                    continue
            ended.append(("junk" if junk else "byte", time.monotonic() - start))
        except OSError:
            ended.append(("junk" if junk else "byte", time.monotonic() - start))
        finally:
            s.close()

    peers = [threading.Thread(target=trickle, args=(i % 2 == 1,), daemon=True) for i in range(64)]
    held = Client(tcp=d.tcp, token_file=d.token_file, timeout=10)  # the owner over TCP, in first
    try:
        for p in peers:
            p.start()
        time.sleep(1)
        for _ in range(3):
            assert held.get("rate") == 0
            if not WINE:  # a new local client (Wine's is a named pipe, out of reach here)
                with d.client(timeout=10) as c:
                    assert c.get("rate") == 0
            time.sleep(1.5)
        held.close()
        deadline = time.monotonic() + 15
        for p in peers:
            p.join(max(0.0, deadline - time.monotonic()))
        assert len(ended) == 64, "every peer without the token was let go: %d of 64" % len(ended)
        assert max(t for _, t in ended) < 9, "the hello deadline counts from accept"
        assert max(t for k, t in ended if k == "junk") < 3, "anything but hello closes at once"
    finally:
        stop.set()
        rc = d.stop()
        print("\n".join(d.log))
        assert rc == 0
    log = "\n".join(d.log)
    assert "no hello within 5 s" in log
    assert "refused TCP client" in log
    assert d.token() not in log if os.path.exists(d.token_file) else True


def test_refusal_and_deadline_close_the_connection_at_once(private_folder):
    d = Daemon(private_folder, listen_tcp=True)
    try:
        s = _tcp(d)
        f = s.makefile("rb")
        s.sendall(b'{"id":1,"op":"hello","token":"wrong"}\n')
        assert json.loads(f.readline())["error"]["kind"] == "auth"
        assert f.readline() == b"", "closed after the refusal, with no other client coming"
        s.close()
        silent = _tcp(d)
        start = time.monotonic()
        assert silent.recv(1) == b""
        assert 4 < time.monotonic() - start < 9
        silent.close()
    finally:
        assert d.stop() == 0


LATIN1_INI = b"[Pr\xfcfstand]\r\nInputRange0=2.0\r\n[ADC]\r\nUnbekannt\xe4=1\r\n"


@linux_only  # the files are the server's: on Wine they are in another file system
def test_replies_are_utf8_and_escaped_names_round_trip(daemon, tmp_path):
    ini = tmp_path / "cp1252.ini"
    ini.write_bytes(LATIN1_INI)
    s = connect_raw(daemon)
    for section in ("Nope", "ADC"):
        s.sock.sendall(json.dumps({"id": 1, "op": "check", "file": str(ini), "section": section}).encode() + b"\n")
        line = s.reader.readline()
        line.decode("utf-8")  # strict
        assert b"\\udcfc" in line or b"\\udce4" in line
    s.close()
    name = b"Pr\xfcfstand".decode("utf-8", "surrogateescape")
    with daemon.client() as c:
        c.set("range", 10, ch=0)
        assert c.load(str(ini), name).status == "STATUS_OK"
        assert c.get("range", ch=0) == 2.0
        out = tmp_path / "saved.ini"
        assert c.save(str(out), name).status == "STATUS_OK"
    assert out.read_bytes().startswith(b"[Pr\xfcfstand]")


@pytest.mark.parametrize("text", ["9007199254740993", "-12345678901234567890", "1.5e300", "\"x\""])
def test_id_is_echoed_exactly(daemon, text):
    s = connect_raw(daemon)
    s.sock.sendall(b'{"id":' + text.encode() + b',"op":"get","name":"rate"}\n')
    line = s.reader.readline()
    assert line.startswith(b'{"id":' + text.encode() + b",")
    s.close()


@pytest.mark.parametrize("protocol, status", [("\"1\"", "STATUS_BAD_ARG"), ("1.5", "STATUS_BAD_ARG"),
                                               ("true", "STATUS_BAD_ARG"), ("2", "STATUS_UNSUPPORTED")])
def test_hello_protocol_member(daemon, protocol, status):
    s = connect_raw(daemon)
    reply = s.exchange(b'{"id":1,"op":"hello","protocol":' + protocol.encode() + b"}\n")
    assert (reply["error"]["kind"], reply["error"]["status"]) == ("request", status)
    assert "protocol 1" in reply["error"]["message"]
    s.close()


@linux_only
def test_token_beside_the_socket_given(tmp_path):
    env = dict(os.environ, XDG_RUNTIME_DIR=str(tmp_path / "runtime"))
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    folders = [tmp_path / "a", tmp_path / "b"]
    for f in folders:
        os.mkdir(f, 0o700)
    a, b = (Daemon(f, listen_tcp=True, env=env, token_file=False) for f in folders)
    try:
        assert a.token() != b.token()
        assert not os.path.exists(tmp_path / "runtime" / "mivexd" / "token")
        assert a.stop() == 0
        assert not os.path.exists(a.token_file) and os.path.exists(b.token_file)
        with Client(tcp=b.tcp, token_file=b.token_file) as c:
            assert c.get("rate") == 0
    finally:
        a.stop()
        b.stop()


@linux_only
@pytest.mark.parametrize("plant", ["hard link", "fifo"])
def test_planted_token_file_is_refused_untouched(private_folder, plant):
    token = private_folder / "token"
    kept = private_folder / "kept"
    if plant == "fifo":
        os.mkfifo(token, 0o600)
    else:
        kept.write_bytes(b"the owner's data\n")
        os.link(kept, token)
    r = subprocess.run([str(EXE), "--listen", "unix:%s/socket" % private_folder, "--listen", "tcp:127.0.0.1:0",
                        "--token-file", str(token)], capture_output=True, text=True, timeout=30)
    assert r.returncode == 1 and str(token) in r.stderr
    assert not r.stderr.rstrip().endswith("Success")
    if plant != "fifo":
        assert kept.read_bytes() == b"the owner's data\n"


@linux_only
def test_no_usable_submodule_exits_3(private_folder):
    r = subprocess.run([str(EXE), "--listen", "unix:%s/socket" % private_folder, "--lib",
                        str(private_folder / "missing.so")], capture_output=True, text=True, timeout=30)
    assert r.returncode == 3
    assert not os.path.exists(private_folder / "socket")
