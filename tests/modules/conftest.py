"""Fixtures for the module tests: the built application copies and a fresh interpreter."""

import json
import os
import subprocess
import textwrap
from dataclasses import dataclass
from pathlib import Path

import pytest

PYTHON = "/usr/bin/python3"


@dataclass(frozen=True)
class Build:
    modules_dir: Path
    base_url: str

    def file(self, pattern):
        found = sorted(self.modules_dir.glob(pattern))
        assert found, f"no {pattern} in {self.modules_dir}"
        return found[0]

    @property
    def main_library(self):
        return self.file("main.cpython-*.so")

    @property
    def kendrow_library(self):
        return self.file("Kendrow.cpython-*.so")

    @property
    def host(self):
        return self.modules_dir / "velmora"


def pytest_addoption(parser):
    parser.addoption("--build", action="append", default=[], metavar="DIR=BASE_URL",
                     help="a folder with main, Kendrow and velmora, and its backend address")


def _builds(config):
    builds = []
    for option in config.getoption("--build"):
        folder, _, url = option.partition("=")
        builds.append(Build(Path(folder).resolve(), url))
    if not builds:
        raise pytest.UsageError("pass --build DIR=BASE_URL for each application copy")
    return builds


def pytest_generate_tests(metafunc):
    if "any_build" in metafunc.fixturenames:
        builds = _builds(metafunc.config)
        metafunc.parametrize("any_build", builds, ids=[b.base_url for b in builds])


@pytest.fixture
def build(request):
    return _builds(request.config)[0]


def headless_env():
    """The environment with no display at all: opening a window would fail loudly."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.setdefault("XDG_RUNTIME_DIR", "/tmp")
    return env


class Interpreter:
    """Runs a snippet in a new isolated interpreter with a given sys.path."""

    def __init__(self, cwd):
        self.cwd = cwd

    def run(self, code, path):
        prelude = f"import json, sys\nsys.path[:0] = {[str(p) for p in path]!r}\nout = {{}}\n"
        epilogue = "\nprint('RESULT ' + json.dumps(out))\n"
        script = prelude + textwrap.dedent(code) + epilogue
        return subprocess.run([PYTHON, "-I", "-c", script], cwd=self.cwd, env=headless_env(),
                              capture_output=True, text=True, timeout=60)

    def result(self, code, path):
        """The `out` dict the snippet filled; the snippet must succeed."""
        done = self.run(code, path)
        assert done.returncode == 0, f"exit {done.returncode}\n{done.stderr}"
        lines = [l for l in done.stdout.splitlines() if l.startswith("RESULT ")]
        assert lines, done.stdout + done.stderr
        return json.loads(lines[-1][len("RESULT "):])


@pytest.fixture
def python(tmp_path):
    return Interpreter(tmp_path)
