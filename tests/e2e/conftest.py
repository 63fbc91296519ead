"""Fixtures for the tests in a real window: an Xvfb server of their own, the window of a
velmora process, and the tools that look at it and click it."""

import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

SCREEN = (1920, 1080)


def pytest_addoption(parser):
    parser.addoption("--app-dir", type=Path, help="the default build's modules folder")
    parser.addoption("--e2e-app-dir", type=Path,
                     help="the modules folder built against the loopback demo backend")
    parser.addoption("--e2e-port", type=int, help="the port that copy was built against")
    parser.addoption("--backend", type=Path, help="velmora-demo-backend")
    parser.addoption("--x11-close", type=Path, help="velmora-x11-close")


def imagemagick(tool):
    """Debian's own name for an ImageMagick tool: the plain name may belong to something else."""
    own = f"{tool}-im6.q16"
    return own if shutil.which(own) else tool


def option(request, name):
    value = request.config.getoption(name)
    if value is None:
        pytest.fail(f"pass --{name.replace('_', '-')}")
    return value


def stop(process, timeout=10):
    """Ends a process we started (gently first) and reaps it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout)


@pytest.fixture
def display():
    """A fresh Xvfb on a display number it picks itself; its DISPLAY value."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
         "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            pytest.fail("Xvfb did not start")
        yield f":{number}"
    finally:
        stop(server)


class DisplayClient:
    """X tools run against one window on the test's display."""

    def __init__(self, display):
        self.display = display
        self.env = {**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb",
                    "XDG_RUNTIME_DIR": os.environ.get("XDG_RUNTIME_DIR", "/tmp")}
        self.id = None

    def tool(self, *arguments, timeout=30):
        return subprocess.run([str(a) for a in arguments], env=self.env, check=True,
                              capture_output=True, text=True, timeout=timeout).stdout

    def screenshot(self, path):
        self.tool(imagemagick("import"), "-window", self.id, path)
        return path

    def click(self, x, y):
        self.tool("xdotool", "mousemove", "--window", self.id, x, y, "click", "1")


class Window(DisplayClient):
    """One velmora process and its top-level window on the test's display."""

    def __init__(self, host, display, cwd, log_path):
        super().__init__(display)
        self.log_path = log_path
        self.log = open(log_path, "w")
        # Ctrl-C reaches it as in a terminal even when this runner ignores SIGINT.
        self.process = subprocess.Popen(
            [str(host)], cwd=cwd, env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

    def find(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            assert self.process.poll() is None, f"velmora ended early:\n{self.output()}"
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmora$"],
                                   env=self.env, capture_output=True, text=True)
            if found.stdout.split():
                self.id = found.stdout.split()[0]
                return
            time.sleep(0.1)
        pytest.fail(f"no window named Velmora within {timeout} s:\n{self.output()}")

    def geometry(self):
        """(x, y, width, height) as the X server has it."""
        text = self.tool("xdotool", "getwindowgeometry", self.id)
        x, y = map(int, re.search(r"Position: (\d+),(\d+)", text).groups())
        width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", text).groups())
        return x, y, width, height

    def output(self):
        self.log.flush()
        return Path(self.log_path).read_text(errors="replace")

    def wait_for_output(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.output():
                return True
            if self.process.poll() is not None:
                return text in self.output()
            time.sleep(0.2)
        return False

    def close(self, x11_close):
        self.tool(x11_close, self.id)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            pytest.fail(f"velmora still runs {timeout} s later:\n{self.output()}")

    def end(self):
        stop(self.process)
        self.log.close()


@pytest.fixture
def open_window(display, tmp_path):
    """open_window(host_folder) starts that folder's velmora and gives its Window."""
    windows = []

    def start(folder, cwd=None):
        window = Window(Path(folder) / "velmora", display, cwd or tmp_path,
                        tmp_path / f"velmora-{len(windows)}.log")
        windows.append(window)
        window.find()
        return window

    yield start
    for window in windows:
        window.end()
