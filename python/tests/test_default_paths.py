"""The Python client finds mivexd's default socket where the C++ definition puts it
(include/mivex/user_folder.hpp, used by mivexd and the C++ client), in each environment."""

import os
import subprocess

import pytest

from conftest import ROOT, linux_only
from mivex import default_socket_path

SOURCE = """
#include <cstdio>
#include "mivex/service_client.hpp"
int main() { std::printf("%s", mivex::service::Client::DefaultSocketPath().c_str()); }
"""


@pytest.fixture(scope="module")
def cpp_default(tmp_path_factory):
    folder = tmp_path_factory.mktemp("default-socket")
    (folder / "main.cpp").write_text(SOURCE)
    exe = folder / "default_socket"
    subprocess.run(["g++", "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I", str(ROOT / "include"),
                    str(folder / "main.cpp"), "-o", str(exe)], check=True, timeout=300)
    return exe


@linux_only
@pytest.mark.parametrize("env", [{}, {"XDG_RUNTIME_DIR": "/tmp/runtime-x"}, {"XDG_RUNTIME_DIR": "relative"},
                                 {"HOME": "/"}])
def test_python_default_socket_is_the_cpp_one(cpp_default, monkeypatch, env):
    monkeypatch.delenv("XDG_RUNTIME_DIR", raising=False)
    for name, value in env.items():
        monkeypatch.setenv(name, value)
    cpp = subprocess.run([str(cpp_default)], capture_output=True, text=True, timeout=30, env=dict(os.environ))
    assert cpp.returncode == 0, cpp.stderr
    assert default_socket_path() == cpp.stdout
