"""The modules driven from /usr/bin/python3, without the velmora host: Python coroutines on
the toolkit's runner, Python handlers fired by real clicks, the application against the
demo backend."""

import json
import os
import select
import subprocess
import textwrap
import time
import urllib.request
from pathlib import Path

import pytest

from conftest import DisplayClient, option, stop
from test_install import Screenshot, backend, wait_for_screen  # noqa: F401 (backend: fixture)

PYTHON = "/usr/bin/python3"

# Buttons of 300x200 in a row across the top-level page (800x600 by default), which
# centres the row vertically: the middle of each button.
FIRST_BUTTON = (150, 300)
SECOND_BUTTON = (460, 300)
SECOND_BUTTON_AREA = (310, 200, 300, 200)  # x, y, width, height

TOOLKIT_PRELUDE = """
import json, sys
import main
tk = main.toolkit

def report(**values):
    print("REPORT " + json.dumps(values, ensure_ascii=False), flush=True)
"""


class PythonWindow(DisplayClient):
    """A Python script with the modules on its path, its window on the test's display."""

    def __init__(self, modules_dir, display, cwd, script, x11_close):
        super().__init__(display)
        source = f"import sys\nsys.path.insert(0, {str(modules_dir)!r})\n" + TOOLKIT_PRELUDE
        self.process = subprocess.Popen(
            [PYTHON, "-I", "-u", "-c", source + textwrap.dedent(script)], cwd=cwd, env=self.env,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.x11_close = x11_close
        self.lines = []
        self.unread = b""  # read from the pipe, not yet split into lines

    def line(self, match, timeout=60):
        """Reads the output up to the first line that contains `match`; that line."""
        deadline = time.monotonic() + timeout
        descriptor = self.process.stdout.fileno()
        while True:
            while b"\n" in self.unread:
                raw, self.unread = self.unread.split(b"\n", 1)
                line = raw.decode(errors="replace")
                self.lines.append(line + "\n")
                if match in line:
                    return line
            readable, _, _ = select.select([descriptor], [], [],
                                           max(deadline - time.monotonic(), 0))
            chunk = os.read(descriptor, 65536) if readable else b""
            if not chunk:
                break
            self.unread += chunk
        pytest.fail(f"no line with {match!r}:\n{self.output()}")

    def output(self):
        return "".join(self.lines)

    def report(self):
        return json.loads(self.line("REPORT ").split("REPORT ", 1)[1])

    def find(self, title):
        self.id = self.tool("xdotool", "search", "--sync", "--onlyvisible", "--name",
                            f"^{title}$").split()[0]

    def close(self):
        self.tool(self.x11_close, self.id)

    def exit_status(self, timeout=30):
        rest, _ = self.process.communicate(timeout=timeout)
        self.lines.append((self.unread + rest).decode(errors="replace"))
        return self.process.returncode


@pytest.fixture
def python_window(request, display, tmp_path):
    """python_window(script, modules_dir=None) runs the script with the modules built
    against the demo backend (or those in modules_dir)."""
    windows = []

    def start(script, modules_dir=None):
        folder = Path(modules_dir or option(request, "e2e_app_dir")).resolve()
        window = PythonWindow(folder, display, tmp_path, script,
                              Path(option(request, "x11_close")).resolve())
        windows.append(window)
        return window

    yield start
    for window in windows:
        stop(window.process)


def catalogue_names(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/installers", timeout=30) as reply:
        catalogue = json.load(reply)
    return [record["name"] for records in catalogue.values() for record in records.values()]


APPLICATION = """
app = main.App()
before = dict(page=app.page, tabs=app.tabs_container, button=app.install_button,
              progress=app.progress_bar, error=app.error_message)

async def start(page):
    await app.main(page)
    program = app.programs[0]
    checkbox = program.card.content.trailing
    checkbox.value = True
    await program.on_selection_changed(tk.ControlEvent(checkbox))
    button = app.install_button
    report(before=[v is None for v in before.values()], page=page is app.page,
           programs=[p.name for p in app.programs], tabs=len(app.tabs_container.tabs),
           selected=program.selected, text=button.text, disabled=button.disabled,
           bgcolor=button.style.bgcolor, live_list=app.programs is app.programs)

tk.run_app(target=start)

def failure(operation):
    try:
        operation()
    except RuntimeError as error:
        return str(error)
report(returned=True, page=failure(lambda: app.page.title), update_ui=failure(app.update_ui))
"""


def test_application_through_the_runner(request, backend, python_window):  # noqa: F811
    window = python_window(APPLICATION)
    shown = window.report()
    assert shown == {
        "before": [True] * 5, "page": True,
        "programs": catalogue_names(option(request, "e2e_port")),
        "tabs": shown["tabs"], "selected": True, "text": "Установить 1 программу",
        "disabled": False, "bgcolor": "#1976D2", "live_list": True,
    }
    assert shown["tabs"] >= 2
    window.find("Velmora")
    window.close()
    assert window.report() == {
        "returned": True, "page": "the page's window is gone",
        "update_ui": "App.update_ui: the App's window is gone",
    }
    assert window.exit_status() == 0, window.output()


BUTTONS = """
clicks = 0

async def count(event):
    global clicks
    clicks += 1
    event.control.text = f"clicked {clicks}"
    await event.control.update()
    report(clicks=clicks, same_button=event.control is good, text=good.text)

async def broken(event):
    raise ValueError("broken handler")

good = tk.TextButton(text="good", on_click=count, width=300.0, height=200.0)
bad = tk.TextButton(text="bad", on_click=broken, width=300.0, height=200.0)

async def start(page):
    page.title = "Python surface"
    await page.window_center()
    try:
        await page.add(None)
    except ValueError as error:
        report(add=str(error))
    await page.add(tk.Row(controls=[bad, good]))
    await page.update()
    report(ready=page.controls[0].controls[1] is good)
    if FAIL_IN_TARGET:
        raise ValueError("broken target")

tk.run_app(target=start)
report(returned=clicks)
"""


def buttons(fail_in_target):
    return BUTTONS.replace("FAIL_IN_TARGET", repr(fail_in_target))


def shows_text_in_second_button(shot):
    return any(byte != 0xFF for row in shot.area(*SECOND_BUTTON_AREA) for byte in row)


def test_python_handler_fired_by_a_real_click(python_window, tmp_path):
    window = python_window(buttons(fail_in_target=False))
    assert window.report() == {"add": "page: cannot add a null control"}
    assert window.report() == {"ready": True}
    window.find("Python surface")
    shots = tmp_path / "shots"
    shots.mkdir()
    # The button's new text, written from Python and refreshed, reaches the screen.
    before = wait_for_screen(window, shots, shows_text_in_second_button, "the button's text", 10)
    window.click(*SECOND_BUTTON)
    assert window.report() == {"clicks": 1, "same_button": True, "text": "clicked 1"}
    wait_for_screen(window, shots,
                    lambda shot: shot.area(*SECOND_BUTTON_AREA) != before.area(*SECOND_BUTTON_AREA),
                    "the clicked button's new text", 10)
    window.close()
    assert window.report() == {"returned": 1}
    assert window.exit_status() == 0


# Where the Python failure is raised, how to raise it, and the line it is logged with.
FAILURES = [
    ("handler", False, FIRST_BUTTON,
     "[error] click handler failed: ValueError: broken handler"),
    ("target", True, None, "[error] the application failed: ValueError: broken target"),
]


@pytest.mark.parametrize("where,fail_in_target,click,logged", FAILURES,
                         ids=[case[0] for case in FAILURES])
def test_python_failure_is_logged_and_the_window_goes_on(python_window, where, fail_in_target,
                                                         click, logged):
    window = python_window(buttons(fail_in_target))
    window.line("ready")
    window.find("Python surface")
    if click:
        window.click(*click)
    window.line(logged)
    window.click(*SECOND_BUTTON)
    assert window.report() == {"clicks": 1, "same_button": True, "text": "clicked 1"}
    window.close()
    assert window.exit_status() == 0


# A Ctrl-C that Python raises inside a handler or the target, not between the loop's steps.
INTERRUPTED = """
async def interrupt(event):
    raise KeyboardInterrupt

button = tk.TextButton(text="stop", on_click=interrupt, width=300.0, height=200.0)

async def start(page):
    page.title = "Python surface"
    await page.window_center()
    await page.add(tk.Row(controls=[button]))
    await page.update()
    report(ready=True)
    if IN_TARGET:
        raise KeyboardInterrupt

try:
    tk.run_app(target=start)
except KeyboardInterrupt:
    report(interrupted=True)
"""


@pytest.mark.parametrize("in_target", [False, True], ids=["handler", "target"])
def test_ctrl_c_inside_python_code_closes_the_window(python_window, in_target):
    window = python_window(INTERRUPTED.replace("IN_TARGET", repr(in_target)))
    assert window.report() == {"ready": True}
    if not in_target:
        window.find("Python surface")
        window.click(*FIRST_BUTTON)
    assert window.report() == {"interrupted": True}
    assert window.exit_status() == 0
