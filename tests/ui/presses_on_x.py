#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Many presses of 转换 during one long conversion, on a real X display.

Starts the real `korvel` on Xvfb with openbox, pastes the Thunder link of a
36 MiB address (a link of about 50 MiB) through the clipboard, and presses
转换 once; then, in a fresh window, presses it and ten more times while the
conversion runs, as an impatient user does.  The later presses supersede the
earlier ones, which stop and let go of their buffers: the peak memory of the
second run, above what the pasted window holds, must stay within twice the
first's (one conversion at a time, plus the one that is stopping).

Usage: presses_on_x.py KORVEL
Needs: xvfb openbox xdotool xclip x11-utils fonts-wqy-microhei
(tools/ensure-deps.sh window-box); exits 77 (skipped) without them.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import x_display  # noqa: E402  (found through the path above)
from long_links import MIB, thunder_link  # noqa: E402

ADDRESS_BYTES = 36 * MIB
LATER_PRESSES = 10
# Places in the window's client area.
INPUT_BOX = (190, 46)
CONVERT_BUTTON = (149, 82)


class Failure(Exception):
    pass


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise Failure("no %s for process %d" % (field, pid))


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def wait_until_idle(process, seconds=240):
    """Until the program has used no processor time for a second."""
    deadline = time.monotonic() + seconds
    last = cpu_ticks(process.pid)
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < 1.0:
        if process.poll() is not None:
            raise Failure("korvel ended with %s" % process.returncode)
        if time.monotonic() > deadline:
            raise Failure("korvel did not become idle")
        time.sleep(0.1)
        now = cpu_ticks(process.pid)
        if now != last:
            last = now
            quiet_since = time.monotonic()


def window_of(display):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = display.run(["xdotool", "search", "--onlyvisible", "--name", "^Korvel$"], check=False).split()
        if found:
            return found[0]
        time.sleep(0.05)
    raise Failure("the window did not show")


def run(display, program, link_file, later_presses):
    """Pastes the link, presses 转换 once and `later_presses` more times
    during the conversion; returns the peak memory above the pasted
    window's, in KiB."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i", link_file], env=display.env, check=True)
    korvel = subprocess.Popen([program], env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(display)
        display.run(["xdotool", "mousemove", "--window", window, *map(str, INPUT_BOX), "click", "1",
                     "key", "ctrl+a", "ctrl+v"])
        wait_until_idle(korvel)
        pasted = status_kib(korvel.pid, "VmRSS")
        with open("/proc/%d/clear_refs" % korvel.pid, "w") as refs:
            refs.write("5")  # the peak starts again from here
        # The presses come quickly, as a user's do, while the link decodes.
        display.run(["xdotool", "mousemove", "--window", window, *map(str, CONVERT_BUTTON),
                     "click", "--repeat", str(1 + later_presses), "--delay", "40", "1"])
        wait_until_idle(korvel)
        peak = status_kib(korvel.pid, "VmHWM") - pasted
        return peak
    finally:
        korvel.kill()
        korvel.wait()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    if x_display.skip_without("xdotool", "xclip", hint="tools/ensure-deps.sh window-box"):
        return 77
    if not os.path.exists("/proc/self/clear_refs"):
        print("skipped: this system cannot reset a process's peak memory")
        return 77
    with tempfile.NamedTemporaryFile(suffix=".txt") as link_file:
        link_file.write(thunder_link(ADDRESS_BYTES, 23))
        link_file.flush()
        display = x_display.Display()
        try:
            one = run(display, program, link_file.name, 0)
            many = run(display, program, link_file.name, LATER_PRESSES)
        finally:
            display.close()
    print("peak above the pasted window: one press %d MiB, %d more presses during it %d MiB"
          % (one // 1024, LATER_PRESSES, many // 1024))
    if many > 2 * one:
        print("FAILED: the presses held more than two conversions' memory")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
