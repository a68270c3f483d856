"""The C++ socket client, built 64-bit here, against the Linux mivexd."""

import subprocess

from conftest import ROOT, linux_only


@linux_only
def test_client_built_64_bit_drives_the_board(daemon, tmp_path):
    exe = tmp_path / "client64"
    subprocess.run(["g++", "-m64", "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I", str(ROOT / "include"),
                    str(ROOT / "tests" / "service_client" / "client64.cpp"), "-o", str(exe)], check=True, timeout=300)
    run = subprocess.run([str(exe), daemon.socket], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr

