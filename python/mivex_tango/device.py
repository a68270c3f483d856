"""MivexAdc: the ADC submodule served by a mivexd, as a Tango device.

Attributes are made at run time from the schema mivexd describes. A write asks the board for the
value (Tango keeps it as the set-point); a read gives what the board holds. A value the board
coerced marks its attribute ATTR_WARNING and the device ALARM until that attribute is written
again; after every write or load the device reads the whole configuration back and pushes a
change event for each attribute whose value moved."""

import json
import threading
import time
from typing import Any, Dict, List, Optional

import tango
from tango import AttrQuality, AttrWriteType, DevState
from tango.server import Device, command, device_property

from .board import COERCED, NOTE, SIDE_EFFECT, Board, EndpointError, MivexError, parse_endpoint
from .schema import AttributeSpec, specs_from_describe

_TANGO_TYPES = {"real": tango.CmdArgType.DevDouble, "word": tango.CmdArgType.DevULong, "option": tango.CmdArgType.DevEnum}


def _limit_text(s: AttributeSpec, limit: Optional[float]) -> str:
    if limit is None:
        return "Not specified"
    return repr(limit if s.kind == "real" else int(limit))


def _fail(reason: str, message: str) -> None:
    tango.Except.throw_exception(reason, message, "MivexAdc")


class MivexAdc(Device):
    """The ADC submodule behind one mivexd (local socket or TCP with its token)."""

    Endpoint = device_property(dtype=str, default_value="", doc="mivexd endpoint: unix:PATH or tcp:HOST:PORT (empty: mivexd's default socket)")
    TokenFile = device_property(dtype=str, default_value="", doc="file with mivexd's token (TCP endpoints)")
    SettingsFile = device_property(dtype=str, default_value="", doc="settings file loaded when the device starts (optional, absolute path on mivexd's host)")
    SettingsSection = device_property(dtype=str, default_value="ADC", doc="section of SettingsFile")
    RetrySeconds = device_property(dtype=float, default_value=1.0, doc="how often a lost mivexd is looked for, and a live one checked")
    TimeoutSeconds = device_property(dtype=float, default_value=2.5, doc="longest wait for one mivexd reply")

    # -- life cycle ------------------------------------------------------------------------
    def init_device(self):
        super().init_device()
        self._lock = threading.RLock()
        self._board: Optional[Board] = None
        self._specs: Dict[str, AttributeSpec] = {}
        self._values: Dict[str, Any] = {}  # last value read back, per attribute
        self._coerced: Dict[str, str] = {}  # attribute -> standing warning of its last write
        self._notes: List[str] = []
        self._fault = "not connected yet"
        self._identity = ""
        self._channels = 0
        self._stop = threading.Event()
        try:
            self._endpoint = parse_endpoint(self.Endpoint)
        except EndpointError as e:
            self._endpoint = None
            self._fault = str(e)
        with self._lock:
            if self._endpoint is not None and self._connect() and self.SettingsFile:
                try:
                    self._load(self.SettingsFile, self.SettingsSection)
                except tango.DevFailed as e:
                    self._notes = ["default settings not loaded: %s" % e.args[0].desc]
            self._publish_state()
        self._watcher = threading.Thread(target=self._watch, name="mivexd-watch", daemon=True)
        self._watcher.start()

    def delete_device(self):
        self._stop.set()
        self._watcher.join(5)
        with self._lock:
            self._drop("device stopped")
        super().delete_device()

    # -- connection ------------------------------------------------------------------------
    def _open(self) -> Optional[Board]:
        """A connection to mivexd, or None with the reason in _fault. Needs no lock: a
        connection that hangs (TCP to a host that is away) blocks no request of the device."""
        try:
            return Board(self._endpoint, self.TokenFile, self.TimeoutSeconds)
        except (OSError, MivexError, ValueError) as e:
            self._fault = "mivexd at %s is unreachable: %s" % (self._endpoint, e)
            return None

    def _adopt(self, board: Board) -> bool:
        """Makes the attributes from mivexd's describe and reads the configuration."""
        try:
            info = board.info()
            described = board.describe()
            self._channels = described.get("channels") or info.channels
            self._install(specs_from_describe(described, self._channels))
            self._board = board
            self._fault = ""
            self._identity = "board serial 0x%X, input kind %s" % (info.base_serial, described.get("inputKind"))
            self._values = self._read_all()
        except (OSError, MivexError, ValueError, KeyError) as e:
            board.close()
            self._board = None
            self._fault = "mivexd at %s serves no usable submodule: %s" % (self._endpoint, e)
            return False
        return True

    def _connect(self) -> bool:
        board = self._open()
        return board is not None and self._adopt(board)

    def _drop(self, why: str) -> None:
        if self._board is not None:
            self._board.close()
        self._board = None
        self._fault = why

    def _watch(self) -> None:
        with tango.EnsureOmniThread():
            while not self._stop.wait(self.RetrySeconds):
                if self._endpoint is None:
                    continue
                board = self._open() if self._board is None else None
                with self._lock:
                    if board is not None:
                        if self._board is None:
                            self._adopt(board)
                        else:  # Reconnect() was quicker
                            board.close()
                    elif self._board is not None:
                        try:
                            self._call(lambda b: b.info())
                        except tango.DevFailed:
                            pass  # _call turned the device FAULT if mivexd is gone
                    self._publish_state()

    def _call(self, step):
        """Runs step on the board; a lost connection turns the device FAULT and raises."""
        if self._board is None:
            _fail("MivexAdc_NotConnected", self._fault)
        try:
            return step(self._board)
        except MivexError as e:
            if e.kind in ("connection", "setup"):
                self._drop("mivexd at %s: %s" % (self._endpoint, e.message))
                self._publish_state()
            _fail("MivexAdc_" + (e.kind or "error").capitalize(), "%s (%s)" % (e.message, e.status) if e.status else e.message)
        except (OSError, ValueError) as e:  # the connection broke, or its stream did
            self._drop("lost mivexd at %s: %s" % (self._endpoint, e or type(e).__name__))
            self._publish_state()
            _fail("MivexAdc_NotConnected", self._fault)

    # -- attributes ------------------------------------------------------------------------
    def _install(self, specs: List[AttributeSpec]) -> None:
        """Makes the attributes of specs. One that only changed its limits or description (the
        domain follows the board: a bias follows its channel's range) is updated in place, so
        its subscribers stay; one that changed otherwise is made anew."""
        wanted = {s.name: s for s in specs}
        for name, old in list(self._specs.items()):
            new = wanted.get(name)
            if new is None or not old.same_attribute(new):
                self.remove_attribute(name)
                del self._specs[name]
        for s in specs:
            old = self._specs.get(s.name)
            if old is None:
                self._add(s)
            elif old != s:
                self._reconfigure(s)
        self._coerced = {k: v for k, v in self._coerced.items() if k in self._specs}

    def _reconfigure(self, s: AttributeSpec) -> None:
        attr = self.get_device_attr().get_attr_by_name(s.name)
        conf = attr.get_properties()
        conf.min_value, conf.max_value = _limit_text(s, s.min_value), _limit_text(s, s.max_value)
        conf.description = s.description or s.label
        attr.set_properties(conf)
        self._specs[s.name] = s

    def _add(self, s: AttributeSpec) -> None:
        access = AttrWriteType.READ_WRITE if s.writable else AttrWriteType.READ
        attr = tango.Attr(s.name, _TANGO_TYPES[s.kind], access)
        props = tango.UserDefaultAttrProp()
        props.set_label(s.label)
        props.set_description(s.description or s.label)
        if s.unit:
            props.set_unit(s.unit)
        if s.format:
            props.set_format(s.format)
        if s.min_value is not None:
            props.set_min_value(_limit_text(s, s.min_value))
        if s.max_value is not None:
            props.set_max_value(_limit_text(s, s.max_value))
        if s.options:
            props.set_enum_labels(s.options)
        attr.set_default_properties(props)
        self.add_attribute(attr, self._read_setting, self._write_setting if s.writable else None)
        self.set_change_event(s.name, True, False)
        self._specs[s.name] = s

    def _read_all(self) -> Dict[str, Any]:
        shown = self._board.show()
        out = {}
        for name, s in self._specs.items():
            value = shown.get(s.setting)
            if isinstance(value, list):
                value = value[s.channel if s.channel is not None else 0]
            out[name] = None if value is None else s.from_board(value)
        return out

    def _refresh(self, requalified=frozenset()) -> None:
        """Reads the domains and everything back and pushes a change event for each attribute
        that moved, or whose quality did (Tango keeps an attribute's last quality, and the
        device's state follows it)."""
        described = self._call(lambda b: b.describe())
        self._install(specs_from_describe(described, described.get("channels") or self._channels))
        values = self._call(lambda b: self._read_all())
        for name, value in values.items():
            if (value != self._values.get(name) or name in requalified) and value is not None:
                self.push_change_event(name, value, time.time(), self._quality(name))
        self._values = values

    def _quality(self, name: str):
        return AttrQuality.ATTR_WARNING if name in self._coerced else AttrQuality.ATTR_VALID

    def _read_setting(self, attr) -> None:
        with self._lock:
            s = self._specs[attr.get_name()]
            value = s.from_board(self._call(lambda b: b.get(s.setting, s.channel)))
            if value is None:
                attr.set_quality(AttrQuality.ATTR_INVALID)
                return
            self._values[s.name] = value
            attr.set_value_date_quality(value, time.time(), self._quality(s.name))

    def _write_setting(self, attr) -> None:
        with self._lock:
            s = self._specs[attr.get_name()]
            requested = attr.get_write_value()
            _, warnings = self._call(lambda b: b.set(s.setting, s.to_board(requested), s.channel))
            before = set(self._coerced)
            self._coerced.pop(s.name, None)
            for w in warnings:
                if w.kind == COERCED:
                    self._coerced[self._attribute_of(w, s)] = w.message
            self._notes = [w.message for w in warnings if w.kind in (SIDE_EFFECT, NOTE)]
            self._refresh(before ^ set(self._coerced))
            self._publish_state()

    def _attribute_of(self, w, written: AttributeSpec) -> str:
        """The attribute a warning names (the written one when it names none)."""
        for s in self._specs.values():
            if s.setting == w.name and s.channel == w.channel:
                return s.name
        return written.name

    # -- state -----------------------------------------------------------------------------
    def _publish_state(self) -> None:
        if self._board is None:
            self.set_state(DevState.FAULT)
            self.set_status("%s; looking for it again every %g s" % (self._fault, self.RetrySeconds))
            return
        lines = ["serving mivexd at %s: %s" % (self._endpoint, self._identity)]
        lines += ["warning: %s: %s" % (name, text) for name, text in sorted(self._coerced.items())]
        lines += ["note: %s" % text for text in self._notes]
        self.set_state(DevState.ALARM if self._coerced else DevState.ON)
        self.set_status("\n".join(lines))

    # -- commands --------------------------------------------------------------------------
    @staticmethod
    def _path(file: str) -> str:
        if not file.startswith("/"):
            _fail("MivexAdc_BadPath", "%r: give an absolute path on mivexd's host" % file)
        return file

    def _load(self, file: str, section: str) -> List[str]:
        found = self._call(lambda b: b.load(self._path(file), section))
        before = set(self._coerced)
        self._coerced.clear()
        self._refresh(before)
        self._notes = [n.message for n in found]
        self._publish_state()
        return self._notes

    @command(dtype_in=(str,), doc_in="[file, section]", dtype_out=(str,), doc_out="the load's warnings")
    def Load(self, args):
        with self._lock:
            return self._load(*self._file_args(args))

    @command(dtype_in=(str,), doc_in="[file, section]", dtype_out=(str,), doc_out="the save's warnings")
    def Save(self, args):
        with self._lock:
            file, section = self._file_args(args)
            return [n.message for n in self._call(lambda b: b.save(self._path(file), section))]

    @command(dtype_in=(str,), doc_in="[file, section]", dtype_out=(str,), doc_out="findings, 'problem: ' or 'note: ' first")
    def Check(self, args):
        with self._lock:
            file, section = self._file_args(args)
            result = self._call(lambda b: b.check(self._path(file), section))
            return ["%s: %s" % ("problem" if f.problem else "note", f.message) for f in result.findings]

    @command(dtype_out=str, doc_out="the settings schema, as mivexd's describe gives it (JSON)")
    def Describe(self):
        with self._lock:
            return json.dumps(self._call(lambda b: b.describe()))

    @command(doc_in="drops the connection to mivexd and opens it again")
    def Reconnect(self):
        with self._lock:
            self._drop("reconnecting")
            if self._endpoint is not None:
                self._connect()
            self._publish_state()
            if self._board is None:
                _fail("MivexAdc_NotConnected", self._fault)

    @staticmethod
    def _file_args(args) -> List[str]:
        if len(args) != 2:
            _fail("MivexAdc_BadArgs", "give [file, section]")
        return list(args)
