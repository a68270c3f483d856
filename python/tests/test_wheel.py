"""The client as a user installs it: the wheel that scripts/build-wheel.sh builds, in a plain
venv (no system site packages, no package index), against a running mivexd."""

import subprocess

from conftest import ROOT, linux_only


@linux_only
def test_wheel_installs_into_a_plain_venv(daemon, tmp_path):
    before = sorted(p.name for p in (ROOT / "python").iterdir())
    built = subprocess.run([str(ROOT / "scripts" / "build-wheel.sh"), str(tmp_path / "dist")], capture_output=True,
                           text=True, timeout=300)
    assert built.returncode == 0, built.stderr
    wheel = built.stdout.strip()
    assert wheel.endswith("mivex-1.0-py3-none-any.whl")
    assert sorted(p.name for p in (ROOT / "python").iterdir()) == before, "the build leaves nothing in python/"

    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", str(venv)], check=True, timeout=300)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "--quiet", wheel],
                         capture_output=True, text=True, timeout=300)
    assert pip.returncode == 0, pip.stdout + pip.stderr
    python = str(venv / "bin" / "python")
    where = subprocess.run([python, "-c", "import mivex, pathlib; p = pathlib.Path(mivex.__file__).parent;"
                            "print(p, (p / 'py.typed').exists())"], capture_output=True, text=True, check=True,
                           cwd=tmp_path, timeout=60).stdout.split()
    assert where[0].startswith(str(venv)) and where[1] == "True"
    run = subprocess.run([python, "-m", "mivex", "--socket", daemon.socket, "info", "get", "chan-mask"],
                         capture_output=True, text=True, cwd=tmp_path, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0] == "model:        WYNMivex"
