"""The C++ socket client, built 64-bit here, against the Linux mivexd."""

import os
import subprocess
from unittest import mock

import pytest

import mivex
from conftest import ROOT, linux_only


@linux_only
def test_client_built_64_bit_drives_the_board(daemon, tmp_path):
    exe = tmp_path / "client64"
    subprocess.run(["g++", "-m64", "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I", str(ROOT / "include"),
                    str(ROOT / "tests" / "service_client" / "client64.cpp"), "-o", str(exe)], check=True, timeout=300)
    run = subprocess.run([str(exe), daemon.socket], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr


@pytest.fixture(scope="module")
def default_path_program(tmp_path_factory):
    folder = tmp_path_factory.mktemp("default_path")
    src = folder / "default_path.cpp"
    src.write_text('#include <cstdio>\n#include "mivex/service_client.hpp"\n'
                   "int main() { std::puts(mivex::service::Client::DefaultSocketPath().c_str()); }\n")
    subprocess.run(["g++", "-m64", "-std=c++17", "-I", str(ROOT / "include"), str(src), "-o", str(folder / "run")],
                   check=True, timeout=300)
    return folder / "run"


@linux_only
@pytest.mark.parametrize("runtime", ["/run/user/4242", None, "relative/folder"])
def test_default_socket_path_is_the_one_of_the_cpp_client(default_path_program, runtime):
    env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    if runtime is not None:
        env["XDG_RUNTIME_DIR"] = runtime
    cpp = subprocess.run([str(default_path_program)], capture_output=True, text=True, env=env, check=True).stdout
    with mock.patch.dict(os.environ, env, clear=True):
        assert mivex.default_socket_path() == cpp.strip()
