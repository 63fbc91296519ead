"""The velmora host in a real window: size, title, and how it ends."""

import re
import signal
import time

from conftest import SCREEN, option


def test_window_opens_fixed_and_centred_and_closing_it_exits_0(request, open_window):
    window = open_window(option(request, "app_dir"))
    expected = ((SCREEN[0] - 1200) // 2, (SCREEN[1] - 800) // 2, 1200, 800)
    # Size and centring reach the X server a moment after the title.
    deadline = time.monotonic() + 5
    while window.geometry() != expected and time.monotonic() < deadline:
        time.sleep(0.1)
    assert window.geometry() == expected
    hints = window.tool("xprop", "-id", window.id, "WM_NORMAL_HINTS")
    # Not resizable: the smallest and the largest size are the window's size.
    assert re.search(r"minimum size: 1200 by 800", hints), hints
    assert re.search(r"maximum size: 1200 by 800", hints), hints
    window.close(option(request, "x11_close"))
    assert window.wait(30) == 0, window.output()


def test_ctrl_c_ends_the_application(request, open_window):
    window = open_window(option(request, "app_dir"))
    window.process.send_signal(signal.SIGINT)
    status = window.wait(30)
    assert status == 130, window.output()
    assert "KeyboardInterrupt" in window.output()
