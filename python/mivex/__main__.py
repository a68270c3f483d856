"""python -m mivex: a few mivexctl steps, run in order against a running mivexd."""

import argparse
import sys
from typing import List

from .client import Client, MivexError, SetResult

STEPS = "info | show | get NAME [--ch N] | set NAME VALUE [--ch N] | load FILE SECTION | save FILE SECTION | raw CODE [WORDS...]"


def _take_channel(words: List[str]):
    if words[:1] == ["--ch"] and len(words) > 1:
        return int(words[1], 0), words[2:]
    return None, words


def _print_set(r: SetResult) -> None:
    where = r.name if r.channel is None else "%s (ch %d)" % (r.name, r.channel)
    print("%s: requested %g, achieved %g" % (where, r.requested, r.achieved))
    for w in r.warnings:
        print("  warning: %s" % w)


def run_steps(client: Client, words: List[str]) -> None:
    while words:
        step, words = words[0], words[1:]
        if step == "info":
            info = client.info()
            print("model:       %s" % info["identity"]["model"])
            print("base serial: 0x%X" % info["identity"]["baseSerial"])
            d = info["description"]
            print("description: %d bits, %d channels, FIFO %d bytes" % (d["bits"], d["adcCount"], d["fifoSize"]))
        elif step == "show":
            for name, value in client.show().items():
                print("%-28s %s" % (name, " ".join("%g" % v for v in value) if isinstance(value, list) else "%g" % value))
        elif step == "get":
            name = words[0]
            ch, words = _take_channel(words[1:])
            value = client.get(name, ch=ch)
            print("%s: %s" % (name, " ".join("%g" % v for v in value) if isinstance(value, list) else "%g" % value))
        elif step == "set":
            name, value = words[0], float(words[1])
            ch, words = _take_channel(words[2:])
            result = client.set(name, value, ch=ch)
            for r in result if isinstance(result, list) else [result]:
                _print_set(r)
        elif step in ("load", "save"):
            file, section, words = words[0], words[1], words[2:]
            status = client.load(file, section) if step == "load" else client.save(file, section)
            print("%s [%s] %s %s: %s" % ("loaded" if step == "load" else "saved", section,
                                         "from" if step == "load" else "to", file, status))
        elif step == "raw":
            code = int(words[0], 0)
            words = words[1:]
            record = []
            while words and words[0][:1].isdigit():
                record.append(int(words.pop(0), 0))
            r = client.raw(code, words=record)
            print("raw 0x%X: %s, words %s" % (code, r.status, " ".join("0x%X" % w for w in r.words)))
        else:
            raise ValueError("unknown step '%s'" % step)


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(prog="python -m mivex", description="Steps: " + STEPS)
    parser.add_argument("--socket", help="mivexd's local socket (default: the one mivexd uses by default)")
    parser.add_argument("--tcp", metavar="HOST:PORT", help="connect over TCP (needs --token-file)")
    parser.add_argument("--token-file", help="the token mivexd wrote at start")
    parser.add_argument("steps", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    try:
        if args.tcp:
            host, _, port = args.tcp.rpartition(":")
            client = Client(tcp=(host, int(port)), token_file=args.token_file)
        else:
            client = Client(args.socket)
        with client:
            run_steps(client, args.steps or ["info"])
    except MivexError as e:
        print("mivex: %s" % e, file=sys.stderr)
        return 1
    except (IndexError, ValueError) as e:
        print("mivex: bad steps (%s); steps: %s" % (e, STEPS), file=sys.stderr)
        return 2
    except OSError as e:
        print("mivex: cannot reach mivexd: %s" % e, file=sys.stderr)
        return 3
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
