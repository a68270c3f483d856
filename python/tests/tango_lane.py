"""The Tango side of the distributed lane (scripts/ci-tango.sh): registers devices in the
database, and plays the control-room client that finds them through the database alone.
Every step prints one JSON line with what it saw and how long it took; a failed check exits 1.

  tango_lane.py register SERVER/INSTANCE DEVICE ENDPOINT [TOKEN_FILE]
  tango_lane.py wait DEVICE=STATE ... [--within SECONDS]
  tango_lane.py configure DEVICE:ATTRIBUTE=VALUE ...
"""

import json
import sys
import time

import tango

CLASS = "MivexAdc"


def say(**what) -> None:
    print(json.dumps(what), flush=True)


def register(server: str, device: str, endpoint: str, token_file: str = "") -> None:
    start = time.monotonic()
    db = tango.Database()
    info = tango.DbDevInfo()
    info.name, info._class, info.server = device, CLASS, server
    db.add_device(info)
    props = {"Endpoint": [endpoint], "RetrySeconds": ["0.5"]}
    if token_file:
        props["TokenFile"] = [token_file]
    db.put_device_property(device, props)
    say(step="register", device=device, server=server, seconds=round(time.monotonic() - start, 3))


def states_now(devices):
    out = {}
    for d in devices:
        try:
            out[d] = str(tango.DeviceProxy(d).state())
        except tango.DevFailed as e:
            out[d] = "unreachable: %s" % e.args[0].desc.strip()
    return out


def wait(args) -> int:
    within = 30.0
    if "--within" in args:
        i = args.index("--within")
        within = float(args[i + 1])
        args = args[:i] + args[i + 2:]
    wanted = dict(a.split("=", 1) for a in args)
    start = time.monotonic()
    seen = states_now(wanted)
    while seen != wanted and time.monotonic() - start < within:
        time.sleep(0.1)
        seen = states_now(wanted)
    ok = seen == wanted
    say(step="wait", wanted=wanted, seen=seen, ok=ok, seconds=round(time.monotonic() - start, 3))
    return 0 if ok else 1


def configure(args) -> int:
    """Finds the devices of the class through the database, writes each its own values and
    reads every one back."""
    start = time.monotonic()
    found = sorted(tango.Database().get_device_exported_for_class(CLASS))
    found_s = time.monotonic() - start
    plan = {}
    for a in args:
        target, value = a.split("=", 1)
        device, attribute = target.split(":", 1)
        plan.setdefault(device, []).append((attribute, float(value)))
    missing = sorted(set(plan) - set(found))
    if missing:
        say(step="configure", found=found, missing=missing, ok=False)
        return 1
    start = time.monotonic()
    proxies = {d: tango.DeviceProxy(d) for d in plan}
    for d, writes in plan.items():
        for attribute, value in writes:
            proxies[d].write_attribute(attribute, value)
    configure_s = time.monotonic() - start
    readback = {d: {a: proxies[d].read_attribute(a).value for a, _ in writes} for d, writes in plan.items()}
    status = {d: proxies[d].status().splitlines()[0] for d in plan}
    ok = all(readback[d][a] == v for d, writes in plan.items() for a, v in writes)
    say(step="configure", found=found, readback=readback, status=status, ok=ok,
        find_seconds=round(found_s, 3), configure_seconds=round(configure_s, 3))
    return 0 if ok else 1


def main(argv) -> int:
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    step, args = argv[0], argv[1:]
    if step == "register" and len(args) in (3, 4):
        register(*args)
        return 0
    if step == "wait" and args:
        return wait(args)
    if step == "configure" and args:
        return configure(args)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
