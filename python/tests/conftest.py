"""Starts mivexd from the build tree for the tests. MIVEXD_WINE=1 runs build/win32's mivexd.exe
under Wine (the prefix named by MIVEX_WINEPREFIX) over TCP loopback with the token instead of the
Linux build over its Unix socket; MIVEXD names another build's mivexd (the sanitizer build's)."""

import json
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

from mivex import Client  # noqa: E402

WINE = os.environ.get("MIVEXD_WINE") == "1"
EXE = Path(os.environ.get("MIVEXD") or ROOT / "build" / ("win32/bin/mivexd.exe" if WINE else "linux-x86/bin/mivexd"))
START_SECONDS = 120 if WINE else 20

linux_only = pytest.mark.skipif(WINE, reason="Unix socket, signals and /dev/shm of the Linux build")


def pytest_configure(config):
    # The board's warnings are checked where they matter (pytest.warns still sees them).
    config.addinivalue_line("filterwarnings", "ignore::mivex.MivexWarning")


class Daemon:
    """One mivexd on a simulated board of its own serial number, in a private folder."""

    def __init__(self, folder: Path, listen_tcp: bool = WINE, extra=(), env=None, token_file=True):
        self.folder = folder
        self.socket = str(folder / "socket")
        self.token_file = str(folder / "token")
        self.serial = random.randint(0x10000000, 0x7FFFFFFF)
        self.log = []
        self.tcp = None
        cmd = ([str(ROOT / "cmake" / "wine-run.sh")] if WINE else []) + [str(EXE), "--serial", hex(self.serial)]
        if not WINE:
            cmd += ["--listen", "unix:" + self.socket]
        if listen_tcp:
            cmd += ["--listen", "tcp:127.0.0.1:0"] + (["--token-file", self.token_file] if token_file else [])
        cmd += list(extra)
        # In its own folder: nothing a request makes the driver write lands in the working tree.
        self.proc = subprocess.Popen(cmd, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, cwd=folder,
                                     env=env)
        ready = threading.Event()

        def drain():
            for line in self.proc.stderr:
                line = line.rstrip("\r\n")
                self.log.append(line)
                if line.startswith("mivexd: listening on tcp:"):
                    host, _, port = line[len("mivexd: listening on tcp:"):].rpartition(":")
                    self.tcp = (host, int(port))
                if line == "mivexd: ready":
                    ready.set()
            ready.set()

        self._drain = threading.Thread(target=drain, daemon=True)
        self._drain.start()
        ready.wait(START_SECONDS)
        if self.proc.poll() is not None or not any(l == "mivexd: ready" for l in self.log):
            self.stop()
            raise RuntimeError("mivexd did not start: %s" % "\n".join(self.log))

    def client(self, **kw) -> Client:
        if WINE:
            return Client(tcp=self.tcp, token_file=self.token_file, **kw)
        return Client(self.socket, **kw)

    def token(self) -> str:
        with open(self.token_file, encoding="ascii") as f:
            return f.read().strip()

    def stop(self) -> int:
        if self.proc.poll() is None:
            # Wine turns SIGINT into the console's Ctrl-C.
            self.proc.send_signal(signal.SIGINT if WINE else signal.SIGTERM)
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._drain.join(10)
        return self.proc.returncode


class Raw:
    """A connection without the client: lines as bytes."""

    def __init__(self, sock: socket.socket):
        self.sock = sock
        self.reader = sock.makefile("rb")

    def exchange(self, data: bytes) -> dict:
        self.sock.sendall(data)
        return json.loads(self.reader.readline())

    def close(self) -> None:
        self.reader.close()
        self.sock.close()


def connect_raw(d: Daemon, timeout: float = 30) -> Raw:
    """A connection to d, past the token's hello over TCP."""
    if WINE:
        s = socket.create_connection(d.tcp, timeout=timeout)
        s.sendall(json.dumps({"id": 0, "op": "hello", "token": d.token()}).encode() + b"\n")
    else:
        s = socket.socket(socket.AF_UNIX)
        s.settimeout(timeout)
        s.connect(d.socket)
    raw = Raw(s)
    if WINE:
        assert json.loads(raw.reader.readline())["ok"]
    return raw


@pytest.fixture
def private_folder():
    with tempfile.TemporaryDirectory(prefix="mivexd-test-") as d:
        os.chmod(d, 0o700)
        yield Path(d)


@pytest.fixture
def daemon(private_folder):
    d = Daemon(private_folder)
    yield d
    d.stop()
