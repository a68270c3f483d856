"""python -m mivex: mivexctl's steps, run in order against a running mivexd.

Exit status as mivexctl's: 0 done, 1 the driver reported an error, 2 bad command line, 3 no
usable service (none reachable, refused, no usable submodule), 4 a value is not what was asked
(``check`` found a problem, or any coerced or not-kept value under --strict)."""

import argparse
import os
import sys
import warnings
from typing import Callable, Dict, List, NoReturn, Optional, Sequence, TextIO, Tuple

from .client import Client, connect, default_socket_path
from .errors import AuthError, DriverError, MivexConnectionError, MivexError, MivexWarning, SetupError
from .results import Notice, SetResult
from .schema import InvalidValueError, Setting

EXIT_OK, EXIT_DRIVER, EXIT_USAGE, EXIT_SETUP, EXIT_NOT_ASKED = 0, 1, 2, 3, 4
STRICT_KINDS = ("coerced", "not-kept")

STEPS_HELP = """steps (run in order, in one connection):
  info                      identity and description of the submodule
  show                      every setting, read back
  names                     the settings' names, units and labels
  describe [NAME]           what a setting is and accepts on this board
  get NAME [--ch N]         a setting read back
  set NAME VALUE [--ch N]   set and read back; VALUE as mivexctl takes it: 100M, 120MHz, ext, 0x81
  load FILE SECTION         apply a settings-file section
  save FILE SECTION         write the configuration into a section
  check FILE SECTION        what loading the section would do, without keeping it
  raw CODE [WORD...]        any service command with its record's words

exit status: 0 done, 1 driver error, 2 bad command line, 3 no usable service, 4 a value is not
what was asked (check found a problem, or a warning under --strict)"""


class Output:
    """Standard output that goes quiet when its reader has gone (``show | head``)."""

    def __init__(self, stream: TextIO):
        self.stream: Optional[TextIO] = stream

    def line(self, text: str) -> None:
        if self.stream is None:
            return
        try:
            self.stream.write(text + "\n")
            self.stream.flush()
        except BrokenPipeError:
            # Later writes, and the interpreter's own flush at exit, go nowhere.
            os.dup2(os.open(os.devnull, os.O_WRONLY), self.stream.fileno())
            self.stream = None


class Run:
    """One run of the steps: what it printed, the worst exit status so far."""

    def __init__(self, client: Client, out: Output, strict: bool):
        self.client, self.out, self.strict = client, out, strict
        self.exit = EXIT_OK

    def warn(self, found: Sequence[Notice]) -> None:
        for n in found:
            print("mivex: warning: %s" % n.message, file=sys.stderr)
            if self.strict and n.kind in STRICT_KINDS:
                self.exit = max(self.exit, EXIT_NOT_ASKED)

    def where(self, s: Setting, ch: Optional[int]) -> str:
        return s.label if ch is None else "%s (ch %d)" % (s.label, ch)

    def info(self) -> None:
        i = self.client.info()
        self.out.line("model:        %s" % i.model)
        self.out.line("base serial:  0x%X%s" % (i.base_serial, " (simulated)" if i.simulated else ""))
        self.out.line("description:  %d bits, %d channels, rate %s to %s, FIFO %d bytes" % (
            i.bits, i.channels, i.min_rate, i.max_rate, i.fifo_size))

    def show(self) -> None:
        for name, value in self.client.show().items():
            s = self.client.schema[name]
            values = value if isinstance(value, list) else [value]
            self.out.line("  %-30s %s" % (s.label, "".join("%-34s" % s.format(v) for v in values).rstrip()))

    def names(self) -> None:
        for s in self.client.schema.values():
            self.out.line("%-18s %-6s %s" % (s.name, s.unit or "-", s.label))

    def describe(self, name: Optional[str]) -> None:
        if name is None:
            self.names()
            return
        s = self.client.describe(name)
        self.out.line("%s: %s" % (s.name, s.label))
        self.out.line("  type:       %s%s%s" % (s.type, ", per channel" if s.per_channel else "",
                                               ", read only" if s.read_only else ""))
        self.out.line("  unit:       %s" % (s.unit or "none"))
        self.out.line("  legal:      %s" % (s.domain.rule or s.legal))
        d = s.domain
        if d.kind == "range" and d.min is not None and d.max is not None:
            step = ", step %s" % s.format(d.step) if d.step else ""
            self.out.line("  from:       %s to %s%s" % (s.format(d.min), s.format(d.max), step))
        if d.values:
            self.out.line("  values:     %s" % ", ".join(s.format(v) for v in d.values))
        for o in s.domain.options:
            self.out.line("    %-8s %-10s %s" % (o.name, "0x%X" % o.value, o.meaning))
        self.out.line("  now:        %s" % ", ".join(s.format(v) for v in s.values))
        if s.file_keys:
            self.out.line("  file key:   %s" % ", ".join(s.file_keys))
        self.out.line("  codes:      get 0x%X, set %s" % (s.get_code, "0x%X" % s.set_code if s.set_code else "none"))

    def get(self, name: str, ch: Optional[int]) -> None:
        s = self.client.schema.find(name)
        value = self.client.get(name, ch=ch)
        values = value if isinstance(value, list) else [value]
        channels: List[Optional[int]] = list(range(len(values))) if isinstance(value, list) else [ch]
        for c, v in zip(channels, values):
            self.out.line("%s: %s" % (self.where(s, c), s.format(v)))

    def set(self, name: str, text: str, ch: Optional[int]) -> None:
        s = self.client.schema.find(name)
        result = self.client.set(name, text, ch=ch)
        results: List[SetResult] = result if isinstance(result, list) else [result]
        for r in results:
            self.out.line("%s: requested %s, achieved %s" % (self.where(s, r.channel), s.format(r.requested),
                                                            s.format(r.achieved)))
        self.warn(sorted({n for r in results for n in r.warnings}, key=lambda n: n.message))

    def file_step(self, step: str, file: str, section: str) -> None:
        r = self.client.load(file, section) if step == "load" else self.client.save(file, section)
        self.out.line("%s [%s] %s %s: %s (0x%08X)" % ("loaded" if step == "load" else "saved", section,
                                                    "from" if step == "load" else "to", file, r.status, r.code))
        self.warn(r.warnings)

    def check(self, file: str, section: str) -> None:
        r = self.client.check(file, section)
        for f in r.findings:
            self.out.line("%s %s" % ("problem:" if f.problem else "note:   ", f.message))
        self.out.line("[%s] of %s: %d problem%s" % (section, file, r.problems, "" if r.problems == 1 else "s"))
        if r.problems:
            self.exit = max(self.exit, EXIT_NOT_ASKED)

    def raw(self, code: str, words: List[str]) -> None:
        try:
            r = self.client.raw(_number(code, "CODE"), words=[_number(w, "WORD") for w in words])
            status, codes, record = r.status, r.code, r.words
        except DriverError as e:
            result = e.result or {}
            status, codes, record = e.status, e.code, list(result.get("words", []))
            self.exit = max(self.exit, EXIT_DRIVER)
        self.out.line("raw %s: %s (0x%08X), words %s" % (code, status, codes, " ".join("0x%X" % w for w in record)))


def _number(text: str, what: str) -> int:
    try:
        return int(text, 0)
    except ValueError:
        raise InvalidValueError("%s %r is not a whole number" % (what, text)) from None


# step: (its fixed arguments, whether it takes --ch, whether it takes one optional name, or
# any number of words).
Shape = Tuple[int, bool, str]
SHAPES: Dict[str, Shape] = {
    "info": (0, False, ""), "show": (0, False, ""), "names": (0, False, ""), "describe": (0, False, "name"),
    "get": (1, True, ""), "set": (2, True, ""), "load": (2, False, ""), "save": (2, False, ""),
    "check": (2, False, ""), "raw": (1, False, "words"),
}
ARGUMENTS = {"get": "NAME", "set": "NAME VALUE", "load": "FILE SECTION", "save": "FILE SECTION",
             "check": "FILE SECTION", "raw": "CODE"}

Planned = Tuple[str, List[str], Optional[int]]


def plan(words: List[str], fail: Callable[[str], NoReturn]) -> List[Planned]:
    """The steps of the command line with their arguments, or fail(message) on a mistake."""
    steps: List[Planned] = []
    while words:
        step, words = words[0], words[1:]
        if step not in SHAPES:
            fail("unknown step '%s'" % step)
        fixed, takes_channel, rest = SHAPES[step]
        args, words = words[:fixed], words[fixed:]
        if len(args) < fixed or any(a in SHAPES for a in args):
            fail("'%s' needs %s" % (step, ARGUMENTS[step]))
        ch: Optional[int] = None
        if takes_channel and words[:1] == ["--ch"]:
            if len(words) < 2 or not words[1].isdigit():
                fail("'--ch' needs a channel number")
            ch, words = int(words[1]), words[2:]
        if rest == "name" and words and words[0] not in SHAPES:
            args, words = [words[0]], words[1:]
        while rest == "words" and words and words[0] not in SHAPES:
            args.append(words.pop(0))
        steps.append((step, args, ch))
    return steps


def execute(run: Run, steps: List[Planned]) -> None:
    for step, args, ch in steps:
        if step in ("info", "show", "names"):
            getattr(run, step)()
        elif step == "describe":
            run.describe(args[0] if args else None)
        elif step == "get":
            run.get(args[0], ch)
        elif step == "set":
            run.set(args[0], args[1], ch)
        elif step in ("load", "save"):
            run.file_step(step, args[0], args[1])
        elif step == "check":
            run.check(args[0], args[1])
        else:
            run.raw(args[0], args[1:])


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python -m mivex", description="Runs mivexctl's steps against a running mivexd.",
                                epilog=STEPS_HELP, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = p.add_mutually_exclusive_group()
    where.add_argument("--socket", metavar="PATH", help="mivexd's local socket (default: $MIVEX_SOCKET, else %s)"
                       % default_socket_path())
    where.add_argument("--tcp", metavar="HOST:PORT", help="connect over TCP, with the token of --token-file")
    p.add_argument("--token-file", metavar="FILE", help="the token mivexd wrote at start (for --tcp)")
    p.add_argument("--strict", action="store_true", help="exit 4 when a value is coerced or not kept")
    p.add_argument("steps", nargs=argparse.REMAINDER, metavar="STEP ...", help="the steps below (default: info)")
    return p


def main(argv: Optional[List[str]] = None) -> int:
    """Runs the command line ``argv`` (default: sys.argv[1:]) and returns the exit status."""
    p = parser()
    args = p.parse_args(argv)
    steps = plan(list(args.steps) or ["info"], p.error)
    out = Output(sys.stdout)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", MivexWarning)  # printed from the results instead
            with connect("tcp:" + args.tcp if args.tcp else args.socket, token_file=args.token_file) as client:
                run = Run(client, out, args.strict)
                execute(run, steps)
                return run.exit
    except InvalidValueError as e:
        print("mivex: %s" % e.message, file=sys.stderr)
        return EXIT_USAGE
    except (MivexConnectionError, AuthError, SetupError) as e:
        print("mivex: %s" % e.message, file=sys.stderr)
        return EXIT_SETUP
    except MivexError as e:
        print("mivex: %s" % e.message, file=sys.stderr)
        return EXIT_USAGE if e.kind == "request" else EXIT_DRIVER
    except ValueError as e:
        print("mivex: %s" % e, file=sys.stderr)
        return EXIT_USAGE


if __name__ == "__main__":
    sys.exit(main())
