# SPDX-License-Identifier: MIT
"""A real X display for the window's tests and benchmarks: Xvfb with openbox
on a display number of its own, and the environment that puts programs on it.

Needs Xvfb, openbox and xprop (x11-utils); the X tools a script drives the
window with (xdotool, xclip) are its own business.
"""

import os
import shutil
import subprocess
import time

# What starting a display runs; a script that skips without its tools checks these too.
PROGRAMS = ("Xvfb", "openbox", "xprop")
START_SECONDS = 20
# Settings that would send Qt elsewhere than to the display's X server.
OTHER_PLATFORM_VARIABLES = ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")


class DisplayError(RuntimeError):
    """The display could not be started."""


def _taken(number):
    return os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number)


class Display:
    """Xvfb with openbox, from the first free display number at or after
    `first` (each script starts from its own, so that they rarely meet)."""

    def __init__(self, first=90):
        missing = [program for program in PROGRAMS if shutil.which(program) is None]
        if missing:
            raise DisplayError("%s missing" % ", ".join(missing))
        self.xvfb = self.openbox = None
        try:
            self._start_xvfb(first)
            self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            # Windows mapped before the window manager has taken the screen
            # are not always given the focus: wait until it says it is there.
            self._wait(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                       "openbox did not start")
        except BaseException:
            self.close()
            raise

    def _start_xvfb(self, number):
        # Another program (another test run) may take a number between the
        # look and Xvfb's start; Xvfb then ends at once, and the next one is tried.
        while True:
            while _taken(number):
                number += 1
            self.name = ":%d" % number
            self.env = {name: value for name, value in os.environ.items() if name not in OTHER_PLATFORM_VARIABLES}
            self.env["DISPLAY"] = self.name
            self.xvfb = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._wait(lambda: self._serving(number) or self.xvfb.poll() is not None, "Xvfb did not start")
            if self.xvfb.poll() is None:
                return
            number += 1

    def _serving(self, number):
        """Whether our Xvfb holds the number (its lock names its process)
        and takes connections; the socket alone may be another server's."""
        try:
            with open("/tmp/.X%d-lock" % number) as lock:
                holder = lock.read().strip()
        except OSError:
            return False
        return holder == str(self.xvfb.pid) and os.path.exists("/tmp/.X11-unix/X%d" % number)

    def _wait(self, condition, failure):
        deadline = time.monotonic() + START_SECONDS
        while not condition():
            if time.monotonic() > deadline:
                raise DisplayError(failure)
            time.sleep(0.05)

    def run(self, arguments, check=True):
        """Runs an X tool on the display; its standard output, as text."""
        result = subprocess.run(arguments, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                check=check, timeout=60)
        return result.stdout.decode("utf-8", "replace")

    def set_clipboard(self, text):
        """Puts `text` on the clipboard with xclip, and waits until xclip serves it."""
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"), env=self.env,
                       stdout=subprocess.DEVNULL, check=True, timeout=60)
        # xclip serves the text from a child that takes the clipboard a
        # moment after the command has returned.  Only the start is read
        # back: the text may be many mebibytes.
        head = text[:64].encode("utf-8")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            reader = subprocess.Popen(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            start = reader.stdout.read(len(head))
            reader.kill()
            reader.wait()
            if start == head:
                return
            time.sleep(0.02)
        raise RuntimeError("xclip did not take the clipboard")

    def clipboard(self):
        # No time limit: the text may be many mebibytes.
        return subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, stdout=subprocess.PIPE,
                              check=True).stdout.decode("utf-8", "replace")

    def close(self):
        for process in (self.openbox, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()
        self.openbox = self.xvfb = None
