#!/usr/bin/python3
"""Round trips of one setting through the Tango device server vs the mivex client alone, on one
mivexd and its simulated board, one client and then 8 at once (a thread each, its own
connection). A figure, not a test: it prints microseconds per round trip and the ratio.

  bench/tango_round_trips.py [--count N] [--mivexd PATH]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))

import mivex  # noqa: E402
import tango  # noqa: E402
from tango.test_context import DeviceTestContext  # noqa: E402

from mivex_tango import MivexAdc  # noqa: E402

CLIENTS = 8


def per_call_us(calls, count):
    """Median over 3 runs of the microseconds one call takes."""
    runs = []
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(count):
            calls()
        runs.append((time.perf_counter() - start) / count * 1e6)
    return statistics.median(runs)


def together_us(make_call, count):
    """Microseconds per call with CLIENTS threads calling at once, each its own connection
    (the wall time over all their calls)."""
    calls = [make_call() for _ in range(CLIENTS)]
    go = threading.Barrier(CLIENTS + 1)

    def run(call):
        go.wait()
        for _ in range(count):
            call()

    threads = [threading.Thread(target=run, args=(c,)) for c in calls]
    for t in threads:
        t.start()
    go.wait()
    start = time.perf_counter()
    for t in threads:
        t.join()
    return (time.perf_counter() - start) / (count * CLIENTS) * 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--mivexd", default=str(ROOT / "build" / "linux-x86" / "bin" / "mivexd"))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="mivex-bench-") as folder:
        os.chmod(folder, 0o700)
        socket_path = folder + "/socket"
        daemon = subprocess.Popen([args.mivexd, "--serial", "0xBE7C", "--listen", "unix:" + socket_path],
                                  stderr=subprocess.PIPE, text=True)
        try:
            for line in daemon.stderr:
                if line.strip() == "mivexd: ready":
                    break
            ctx = DeviceTestContext(MivexAdc, properties={"Endpoint": "unix:" + socket_path}, process=True, timeout=30)
            with ctx:
                access = ctx.get_device_access()
                client = mivex.connect("unix:" + socket_path)
                device = tango.DeviceProxy(access)
                n = args.count
                rows = [
                    ("read SamplingRate", per_call_us(lambda: client.get("rate"), n),
                     per_call_us(lambda: device.read_attribute("SamplingRate"), n)),
                    ("write InputRange0", per_call_us(lambda: client.set("range", 2.0, 0), n // 4),
                     per_call_us(lambda: device.write_attribute("InputRange0", 2.0), n // 4)),
                    ("read, %d clients at once" % CLIENTS,
                     together_us(lambda: (lambda c: lambda: c.get("rate"))(mivex.connect("unix:" + socket_path)), n // 4),
                     together_us(lambda: (lambda d: lambda: d.read_attribute("SamplingRate"))(tango.DeviceProxy(access)), n // 4)),
                ]
                client.close()
        finally:
            daemon.terminate()
            daemon.wait(30)
    print("%-28s %14s %14s %8s" % ("round trip", "client (us)", "device (us)", "ratio"))
    for name, c, d in rows:
        print("%-28s %14.1f %14.1f %8.2f" % (name, c, d, d / c))


if __name__ == "__main__":
    main()
