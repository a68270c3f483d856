"""The folder of a user's private objects on POSIX, as include/mivex/user_folder.hpp finds it:
the first of the user's secret names (kept owner-only in the home the password database gives)
under the prefix that no other user holds; without those, the user's own runtime folder, else
the plain per-user name. It depends on the user id and the files alone, never on HOME."""

import os
import pwd
import stat
from typing import List

KEY_FILE = ".mivex-names"
NAMES = 8
NAME_CHARS = 32
_HEX = set("0123456789abcdef")


def _secret_names() -> List[str]:
    try:
        home = pwd.getpwuid(os.geteuid()).pw_dir
    except KeyError:
        return []
    if not home.startswith("/"):
        return []
    path = ("" if home == "/" else home) + "/" + KEY_FILE
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError:
        return []
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode) or st.st_uid != os.geteuid() or st.st_mode & 0o077 or st.st_size > 4096:
            return []
        text = os.read(fd, 4096).decode("ascii", "replace")
    finally:
        os.close(fd)
    names = text.split("\n")[:NAMES]
    ok = len(names) == NAMES and all(len(n) == NAME_CHARS and set(n) <= _HEX for n in names)
    return names if ok else []


def _taken_by_other(path: str) -> bool:
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return False
    except OSError:
        return True
    return not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid()


def private_folder(prefix: str, leaf: str) -> str:
    """The folder for this user's objects named ``prefix`` (``/tmp/mivexd``, ``/dev/shm/mivex``)."""
    uid = os.geteuid()
    plain = "%s-%d" % (prefix, uid)
    names = _secret_names()
    for i, name in enumerate(names):
        folder = plain + "-" + name
        if not _taken_by_other(folder) or i == len(names) - 1:
            return folder
    runtime = "/run/user/%d" % uid
    try:
        st = os.lstat(runtime)
        if stat.S_ISDIR(st.st_mode) and st.st_uid == uid and not st.st_mode & 0o077:
            return runtime + "/" + leaf
    except OSError:
        pass
    return plain
