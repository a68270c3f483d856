"""A bounded load: 16 clients x 1,000 mixed requests at once on one mivexd, over loopback only.
Every reply must be one whole line for its own request, with no error, and every set must read
back its own quantised value, so no request ran interleaved with another."""

import json
import threading

from conftest import connect_raw

CLIENTS = 16
REQUESTS = 1000

# (request, check of its result). Both range sets name channel 0: a set read back after the
# other client's set would show the other value.
MIX = [
    ({"op": "get", "name": "rate"}, lambda r: r["results"][0]["status"] == "STATUS_OK"),
    ({"op": "set", "name": "range", "value": 1.5, "ch": 0}, lambda r: r["results"][0]["achieved"] == 2.0),
    ({"op": "set", "name": "range", "value": 7, "ch": 0}, lambda r: r["results"][0]["achieved"] == 10.0),
    ({"op": "set", "name": "chan-mask", "value": 3}, lambda r: r["results"][0]["achieved"] == 3),
    ({"op": "raw", "code": 0xA01, "words": [0, 0]}, lambda r: r["status"] == "STATUS_OK"),
    ({"op": "get", "name": "range"}, lambda r: len(r["results"]) == 2),
    ({"op": "info"}, lambda r: r["identity"]["model"] == "WYNMivex"),
]


def run_client(raw, index, tally, lock):
    errors = mismatched = broken = 0
    for n in range(REQUESTS):
        request, check = MIX[(n + index) % len(MIX)]
        request_id = "%d-%d" % (index, n)
        raw.sock.sendall(json.dumps(dict(id=request_id, **request)).encode() + b"\n")
        line = raw.reader.readline()
        try:
            reply = json.loads(line)
        except ValueError:
            broken += 1
            continue
        if reply.get("id") != request_id:
            mismatched += 1
        elif not reply.get("ok") or not check(reply["result"]):
            errors += 1
    raw.close()
    with lock:
        tally["errors"] += errors
        tally["mismatched"] += mismatched
        tally["interleaved"] += broken
        tally["replies"] += REQUESTS


def test_sixteen_clients_thousand_requests_each(daemon):
    tally = {"errors": 0, "mismatched": 0, "interleaved": 0, "replies": 0}
    lock = threading.Lock()
    # Connected one after the other: over TCP, peers still waiting to show the token have a cap
    # of their own, and the load is about requests at once, not connections at once.
    raws = [connect_raw(daemon, timeout=60) for _ in range(CLIENTS)]
    threads = [threading.Thread(target=run_client, args=(raws[i], i, tally, lock)) for i in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(600)
    assert tally == {"errors": 0, "mismatched": 0, "interleaved": 0, "replies": CLIENTS * REQUESTS}
