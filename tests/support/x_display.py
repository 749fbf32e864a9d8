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
START_SECONDS = 60
# Settings that would send Qt elsewhere than to the display's X server.
OTHER_PLATFORM_VARIABLES = ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SESSION_MANAGER", "XAUTHORITY")


def missing_programs(*tools):
    """Of what a display runs and the script's own `tools`, the programs
    that are not installed."""
    return [program for program in (*PROGRAMS, *tools) if shutil.which(program) is None]


def skip_without(*tools, hint):
    """For a script that skips (exit status 77) without its programs: says
    which are missing and where they come from (`hint`), and returns True."""
    missing = missing_programs(*tools)
    if missing:
        print("skipped: %s missing (%s)" % (", ".join(missing), hint))
    return bool(missing)


class DisplayError(RuntimeError):
    """The display could not be started."""


class Display:
    """Xvfb with openbox, on a display number that Xvfb itself found free
    (-displayfd), however many other X servers and window managers run on
    the machine.  `first` is kept for the callers that name one; Xvfb
    chooses."""

    def __init__(self, first=90):
        missing = missing_programs()
        if missing:
            raise DisplayError("%s missing" % ", ".join(missing))
        self.xvfb = self.openbox = None
        try:
            self._start_xvfb()
            # The window manager finds its display in DISPLAY alone (the
            # environment holds nothing else that could send it elsewhere),
            # and talks to no session manager of the machine's.
            self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Windows mapped before the window manager has taken the screen
            # are not always given the focus: wait until it says it is there,
            # on this display, and is ours.
            self._wait(self._managed, "openbox did not start")
        except BaseException:
            self.close()
            raise

    def _start_xvfb(self):
        # Xvfb picks the first display number free to it and writes it to
        # the pipe once it takes connections: no other run can race for it.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                          "-nolisten", "tcp"], pass_fds=(write_end,),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + START_SECONDS
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                piece = os.read(read_end, 16)
                if not piece:
                    break
                number += piece
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)
        if not number.strip().isdigit():
            raise DisplayError("Xvfb did not start")
        self.name = ":%d" % int(number)
        self.env = {name: value for name, value in os.environ.items() if name not in OTHER_PLATFORM_VARIABLES}
        self.env["DISPLAY"] = self.name

    def _managed(self):
        """Whether a window manager runs on this display, and it is our openbox."""
        if self.openbox.poll() is not None:
            raise DisplayError("openbox ended at once with %s" % self.openbox.returncode)
        return "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)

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
        deadline = time.monotonic() + START_SECONDS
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
