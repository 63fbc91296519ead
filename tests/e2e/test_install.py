"""End to end: the demo backend, velmora built against it, two programs ticked with real
clicks and installed through the shell."""

import re
import shutil
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest

from conftest import imagemagick, option, stop

# Colours as the window draws them (found on a screenshot of the demo catalogue).
GREY = "#9E9E9E"  # the disabled install button
BUTTON_PRIMARY = "#1976D2"  # the enabled one
OFF_TRACK = "#E9E9EA"  # the track of an unticked checkbox

BUTTON_AREA = (960, 0, 200, 50)  # x, y, width, height: the button in the top right corner
BUTTON_PIXEL = (1143, 22)  # the button's background, right of its text
CHECKBOX_COLUMN = 905  # crosses every card's checkbox track

# Two clicks closer than this make a double click, which the checkbox takes as one.
DOUBLE_CLICK_GAP = 0.6

# The first tab's programs in catalogue order: the silent Disk Cleaner comes second and
# the manual Текстовый редактор third.
SILENT, SILENT_INDEX = "Disk Cleaner", 1
MANUAL, MANUAL_INDEX = "Текстовый редактор", 2

PIPELINE_LINES = ["Started processing ", "Downloading installer for ", "Downloaded installer for ",
                  "Installing ", "Removed installer for ", "Finished processing "]


class Screenshot:
    """The window's pixels, read once."""

    def __init__(self, path):
        self.path = path
        size = subprocess.run([imagemagick("identify"), "-format", "%w %h", str(path)], check=True,
                              capture_output=True, text=True).stdout
        self.width, self.height = map(int, size.split())
        self.rgb = subprocess.run([imagemagick("convert"), str(path), "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return "#" + self.rgb[at:at + 3].hex().upper()

    def area(self, x, y, width, height):
        return [self.rgb[((row * self.width) + x) * 3:((row * self.width) + x + width) * 3]
                for row in range(y, y + height)]

    def runs(self, points, colour, shortest):
        """(first, last) index of each run of at least `shortest` points of `colour`."""
        found, start = [], None
        for index, point in enumerate(list(points) + [None]):
            if point is not None and self.pixel(*point) == colour:
                start = index if start is None else start
            elif start is not None:
                if index - start >= shortest:
                    found.append((start, index - 1))
                start = None
        return found

    def unticked_checkboxes(self):
        """The centres of the unticked checkboxes, top to bottom."""
        centres = []
        for top, bottom in self.runs(((CHECKBOX_COLUMN, y) for y in range(self.height)),
                                     OFF_TRACK, 20):
            middle = (top + bottom) // 2
            left, right = self.runs(((x, middle) for x in range(self.width)), OFF_TRACK, 10)[-1]
            centres.append(((left + right) // 2, middle))
        return centres


@pytest.fixture
def backend(request, tmp_path):
    """The demo backend on the port the e2e copy was built against; its record folder."""
    port = option(request, "e2e_port")
    # A backend left running there would answer in place of this one.
    with socket.socket() as probe:
        if probe.connect_ex(("127.0.0.1", port)) == 0:
            pytest.fail(f"something listens on port {port} already: is another e2e run going on?")
    record_dir = tmp_path / "record"
    server = subprocess.Popen(
        [str(option(request, "backend")), "--port", str(port), "--record-dir", str(record_dir),
         "--installer-seconds", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first_line = []
    reader = threading.Thread(target=lambda: first_line.append(server.stdout.readline()))
    reader.start()
    reader.join(15)
    try:
        if not first_line or f"listening on http://127.0.0.1:{port}" not in first_line[0]:
            stop(server)
            pytest.fail(f"demo backend did not start on port {port}: {server.stderr.read()}")
        yield record_dir
    finally:
        stop(server)


def wait_for_screen(window, shots, shows, what, timeout):
    """Screenshots until shows(screenshot) holds; the screenshot that showed it."""
    deadline = time.monotonic() + timeout
    while True:
        shot = Screenshot(window.screenshot(shots / f"{len(list(shots.iterdir()))}.png"))
        if shows(shot):
            return shot
        if time.monotonic() > deadline:
            pytest.fail(f"the window never showed {what}; see {shot.path}\n{window.output()}")
        time.sleep(0.3)


def button_colour(colour):
    return lambda shot: shot.pixel(*BUTTON_PIXEL) == colour


def test_two_programs_install_silent_first(request, tmp_path, backend, open_window):
    app_dir = Path(option(request, "e2e_app_dir")).resolve()
    downloads = app_dir / "downloads"
    shutil.rmtree(downloads, ignore_errors=True)
    shots = tmp_path / "shots"
    shots.mkdir()

    window = open_window(app_dir)
    before = wait_for_screen(window, shots, button_colour(GREY), "the install button", 30)
    checkboxes = before.unticked_checkboxes()
    assert len(checkboxes) > MANUAL_INDEX, f"checkboxes {checkboxes} on {before.path}"

    # The manual one first: the order of the run is not the order of the clicks.
    window.click(*checkboxes[MANUAL_INDEX])
    time.sleep(DOUBLE_CLICK_GAP)
    window.click(*checkboxes[SILENT_INDEX])
    ticked = wait_for_screen(window, shots, button_colour(BUTTON_PRIMARY), "the enabled button", 10)
    still_unticked = ticked.unticked_checkboxes()
    assert checkboxes[MANUAL_INDEX] not in still_unticked, ticked.path
    assert checkboxes[SILENT_INDEX] not in still_unticked, ticked.path
    window.click(BUTTON_AREA[0] + BUTTON_AREA[2] // 2, BUTTON_AREA[1] + BUTTON_AREA[3] // 2)

    assert window.wait_for_output(f"Finished processing {MANUAL}", 60), window.output()
    # The overlay goes and the button reads "Установить 0 программ" again, pixel for pixel,
    # and both checkboxes are unticked.
    wait_for_screen(window, shots,
                    lambda shot: shot.area(*BUTTON_AREA) == before.area(*BUTTON_AREA)
                    and shot.unticked_checkboxes() == checkboxes,
                    "the button and checkboxes as before the ticks", 10)
    assert window.process.poll() is None, window.output()

    installed = (backend / "installs.log").read_text().splitlines()
    assert installed == [
        f"disk-cleaner $0=[{downloads / (SILENT + '.sh')}] args: [--silent]",
        f"text-editor $0=[{downloads / (MANUAL + '.sh')}] args:",
    ]
    assert not any(downloads.iterdir()), list(downloads.iterdir())

    log = window.output()
    expected = [prefix + name for name in (SILENT, MANUAL) for prefix in PIPELINE_LINES]
    found = [line for line in expected if re.search(r"\[debug\] " + re.escape(line) + "$", log,
                                                    re.MULTILINE)]
    assert found == expected, log
    positions = [log.index(line) for line in expected]
    assert positions == sorted(positions), log
