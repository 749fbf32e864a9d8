#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The error box for exhausted storage, on a real X display.

Starts the real `korvel` on Xvfb with openbox under an address-space limit,
pastes the Thunder link of an 80 MiB address through the clipboard (xclip,
then Ctrl+V with xdotool) and clicks 转换, as a user does.  Storage runs out;
the box must then be shown by the X11 platform plugin with what is left,
window, font and drawing included: its title is read from the X server, its
text through the clipboard (Ctrl+C in the box), its button is pressed, and
the program must end with exit code -1, the box's text on standard error.

Usage: storage_box_on_x.py KORVEL
Needs: xvfb openbox xdotool xclip x11-utils fonts-wqy-microhei
(tools/ensure-deps.sh window-box); exits 77 (skipped) without them.
"""

import os
import re
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import x_display  # noqa: E402  (found through the path above)
from long_links import MIB, thunder_link  # noqa: E402

ADDRESS_BYTES = 80 * MIB
# The limits at which the window used to vanish without a word.
LIMITS = (950_000_000, 1_000_000_000, 1_050_000_000)
# Places in the window's client area.
INPUT_BOX = (190, 46)
CONVERT_BUTTON = (149, 82)
BOX_TEXT = re.compile(r"错误\n-+\n运行时出错!\r?\n\r?\n错误信息：(分配 \d+ 字节内存失败!|内存不足，分配内存失败!)\r?\n")


class Failure(Exception):
    pass


def wait_for(condition, seconds, failure):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(failure)
        time.sleep(0.05)


def visible_window(display, name):
    found = display.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], check=False).split()
    return found[0] if found else None


def one_run(display, program, link_file, limit):
    # xclip serves the clipboard from a child of its own until another
    # program takes the clipboard: the box's Ctrl+C, here.
    subprocess.run(["xclip", "-selection", "clipboard", "-i", link_file], env=display.env, check=True)
    with tempfile.TemporaryFile() as errors:
        korvel = subprocess.Popen(
            [program], env=display.env, stdout=subprocess.DEVNULL, stderr=errors,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        try:
            wait_for(lambda: visible_window(display, "Korvel") or korvel.poll() is not None, 30,
                     "the window did not show")
            window = visible_window(display, "Korvel")
            if window is None:
                raise Failure("korvel ended at start with %s" % korvel.returncode)
            display.run(["xdotool", "mousemove", "--window", window, *map(str, INPUT_BOX), "click", "1",
                         "key", "ctrl+a", "ctrl+v",
                         "mousemove", "--window", window, *map(str, CONVERT_BUTTON), "click", "1"])
            # The paste and the press take some seconds; then storage runs out.
            wait_for(lambda: visible_window(display, "错误") or korvel.poll() is not None, 180,
                     "neither the box nor the end came")
            box = visible_window(display, "错误")
            if box is None:
                errors.seek(0)
                raise Failure("korvel ended with %s and no box; standard error: %r"
                              % (korvel.returncode, errors.read().decode("utf-8", "replace")))
            title = display.run(["xdotool", "getwindowname", box]).strip()
            if title != "错误":
                raise Failure("the box's title is %r" % title)
            display.run(["xdotool", "windowactivate", "--sync", box, "key", "ctrl+c"])
            text = ""
            deadline = time.monotonic() + 10
            while not BOX_TEXT.search(text) and time.monotonic() < deadline:
                time.sleep(0.2)
                text = display.run(["xclip", "-selection", "clipboard", "-o"], check=False)[:1000]
            if not BOX_TEXT.search(text):
                raise Failure("the box's text, copied: %r" % text)
            # Its button: OK has the focus, and Return presses it.
            display.run(["xdotool", "windowactivate", "--sync", box, "key", "Return"])
            try:
                code = korvel.wait(20)
            except subprocess.TimeoutExpired:
                raise Failure("korvel did not end when the box was closed")
            if code != 255:
                raise Failure("exit code %s, not 255" % code)
            errors.seek(0)
            said = errors.read().decode("utf-8", "replace")
            message = BOX_TEXT.search(text).group(1)
            if "错误信息：" + message not in said:
                raise Failure("standard error lacks the message: %r" % said)
            return message
        finally:
            if korvel.poll() is None:
                korvel.kill()
                korvel.wait()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    if x_display.skip_without("xdotool", "xclip", hint="tools/ensure-deps.sh window-box"):
        return 77
    with tempfile.NamedTemporaryFile(suffix=".txt") as link_file:
        link_file.write(thunder_link(ADDRESS_BYTES, 18))
        link_file.flush()
        try:
            display = x_display.Display(first=140)
        except x_display.DisplayError as error:
            raise Failure(str(error)) from error
        try:
            failures = 0
            for limit in LIMITS:
                try:
                    message = one_run(display, program, link_file.name, limit)
                    print("limit %d MB: the box showed %s, closed with its button, exit code 255"
                          % (limit // 1_000_000, message))
                except Failure as failure:
                    failures += 1
                    print("limit %d MB: FAILED: %s" % (limit // 1_000_000, failure))
        finally:
            display.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
