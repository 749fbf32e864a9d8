#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The window as a user sees it, on a real X display: Xvfb with openbox.

Starts the real `korvel` for every run, pastes an address through the
clipboard (xclip, then Ctrl+V with xdotool), clicks 转换 with xdotool and
measures:

  press       from the click until all three output boxes show text, read
              from the screen (the boxes' pixels), median of the runs;
  event loop  the longest wait for an answer to a clipboard request
              (every 10 ms, to the window, which owns the clipboard) during
              a press: how long the window went without handling events;
  close       a close request (WM_DELETE_WINDOW, as the close button sends)
              in the middle of the longest press: how long until the window
              is gone, and the program's exit code;
  move race   quick presses and releases on a label: how often the window
              manager is left holding a move with no button down.

Each press is run alternately with a reference press of a short address,
whose time is what the harness itself takes to see a result; "[N x the
reference]" is the median of each run's press time over the reference press
of the same run.  The outputs of the first run of each input are copied
through the clipboard and compared with the links worked out here.

Usage: ui_live_bench.py KORVEL [--runs N] [--sizes 1,8,50]
Needs: xvfb xauth openbox x11-utils xdotool xclip python3-xlib python3-numpy.
"""

import argparse
import base64
import os
import random
import statistics
import subprocess
import sys
import threading
import time

try:
    import numpy as np
    from Xlib import X, display as xdisplay, error as xerror, protocol
except ImportError:
    sys.exit("ui_live_bench.py needs python3-xlib and python3-numpy (tools/ensure-deps.sh window-bench)")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import x_display  # noqa: E402  (found through the path above)

MIB = 1 << 20
GOALS = {1: 0.5, 8: 2.0, 50: 10.0}      # seconds, from the click to three results
LOOP_GOAL = 0.100                        # longest time without handling events
CLOSE_GOAL = 0.200                       # close request to the window gone
PING_PERIOD = 0.010                      # how often the probe asks the window

# Places in the window's client area (left, top, width, height).
INPUT_BOX = (90, 34, 408, 24)
OUTPUT_BOXES = ((88, 104, 416, 32), (88, 144, 416, 32), (88, 184, 416, 32))
CONVERT_BUTTON = (149, 82)
LABEL_2 = (20, 120)

URL_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/?=&%"


# ---------------------------------------------------------------------------
# Inputs and their links

def address(size, seed):
    """A real-looking download address of `size` bytes of random URL text."""
    rng = random.Random(seed)
    head = "http://dl%d.example.com/files/%d/" % (seed % 7, seed)
    parts = [head]
    remaining = size - len(head)
    while remaining > 0:  # a mebibyte at a time, to keep the list of choices small
        count = min(remaining, MIB)
        parts.append("".join(rng.choices(URL_CHARACTERS, k=count)))
        remaining -= count
    return "".join(parts)[:size]


def links(plain):
    data = plain.encode("ascii")
    return ("flashget://" + base64.b64encode(b"[FLASHGET]" + data + b"[FLASHGET]").decode(),
            "qqdl://" + base64.b64encode(data).decode(),
            "thunder://" + base64.b64encode(b"AA" + data + b"ZZ").decode())


def thunder_input(size, seed):
    """A thunder link of about `size` bytes, and the address inside it."""
    plain = address(max(1, (size - 10) * 3 // 4 - 4), seed)
    return links(plain)[2], plain


# ---------------------------------------------------------------------------
# The X display

class BenchDisplay(x_display.Display):
    """The display, with a connection of its own to read the window's pixels."""

    def __init__(self):
        super().__init__(first=90)
        try:
            self.x = xdisplay.Display(self.name)
        except BaseException:
            self.close()
            raise

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True)


class LivenessProbe:
    """Asks the window every 10 ms for the targets of the clipboard, which it
    owns (a copy made before the press), and notes when each request is
    answered: the toolkit answers from its event loop, so an answer that
    waits is an event loop that does not turn.  Notes too when the window is
    unmapped.  (The window manager's own liveness ping would do, but its
    answers go to the window manager alone.)"""

    def __init__(self, display_name, window_id):
        self.window_id = window_id
        self.sent = {}
        self.answered = {}
        self.unmapped_at = None
        self.running = True
        self.lock = threading.Lock()
        self.x = xdisplay.Display(display_name)
        self.x.set_error_handler(lambda *_: None)  # the window may be gone
        root = self.x.screen().root
        self.requestor = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.clipboard = self.x.intern_atom("CLIPBOARD")
        self.targets = self.x.intern_atom("TARGETS")
        self.property = self.x.intern_atom("KORVEL_BENCH_PROBE")
        self.x.create_resource_object("window", window_id).change_attributes(event_mask=X.StructureNotifyMask)
        self.x.sync()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        serial = 1
        next_request = time.monotonic()
        while self.running:
            now = time.monotonic()
            try:
                if now >= next_request:
                    with self.lock:
                        self.sent[serial] = now
                    # The request's time field carries the serial back.
                    self.requestor.convert_selection(self.clipboard, self.targets, self.property, serial)
                    self.x.flush()
                    serial += 1
                    next_request = now + PING_PERIOD
                while self.x.pending_events():
                    self._note(self.x.next_event())
            except (xerror.XError, ConnectionError):
                return
            time.sleep(0.001)

    def _note(self, event):
        now = time.monotonic()
        if event.type == X.SelectionNotify:
            with self.lock:
                self.answered.setdefault(event.time, now)
        elif event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == self.window_id:
            if self.unmapped_at is None:
                self.unmapped_at = now

    def longest_wait(self, start, end):
        """The longest time that a request sent in [start, end] waited for its answer."""
        longest = 0.0
        with self.lock:
            for serial, sent in self.sent.items():
                if start <= sent <= end:
                    longest = max(longest, self.answered.get(serial, end) - sent)
        return longest

    def stop(self):
        self.running = False
        self.thread.join()
        self.x.close()


class Korvel:
    def __init__(self, bench_display, program):
        self.display = bench_display
        self.process = subprocess.Popen([program], env=bench_display.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.window = self._find_window()
        self.x = bench_display.x
        self.probe = None

    def _find_window(self):
        x = self.display.x
        pid_atom = x.intern_atom("_NET_WM_PID")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            stack = list(x.screen().root.query_tree().children)
            while stack:
                window = stack.pop()
                try:
                    pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                    attributes = window.get_attributes()
                    if (pid is not None and pid.value[0] == self.process.pid and window.get_wm_name() == "Korvel"
                            and attributes.map_state == X.IsViewable):
                        return window
                    stack.extend(window.query_tree().children)
                except xerror.XError:
                    continue
            time.sleep(0.05)
        raise RuntimeError("the window of korvel did not show")

    def screen_box(self, box):
        left, top, width, height = box
        # Inside the frame, where the text is.
        image = self.window.get_image(left + 4, top + 4, width - 8, height - 8, X.ZPixmap, 0xFFFFFFFF)
        return np.frombuffer(image.data, dtype=np.uint8).reshape(-1, 4)[:, :3]

    def shows_text(self, box):
        pixels = self.screen_box(box)
        return bool(np.any(np.all(pixels < 110, axis=1)))

    def wait_until_idle(self, timeout=120):
        """Until the window answers the probe at once again."""
        deadline = time.monotonic() + timeout
        quick = 0
        while time.monotonic() < deadline and quick < 5:
            sent = time.monotonic()
            time.sleep(0.03)
            quick = quick + 1 if self.probe.longest_wait(sent - 0.03, sent) < 0.02 else 0

    def click(self, point):
        self.display.xdotool("mousemove", "--window", str(self.window.id), str(point[0]), str(point[1]))
        self.display.xdotool("click", "1")

    def paste(self, text):
        self.display.set_clipboard(text)
        self.click((INPUT_BOX[0] + 100, INPUT_BOX[1] + 12))
        self.display.xdotool("key", "ctrl+a", "ctrl+v")
        start = time.monotonic()
        while not self.shows_text(INPUT_BOX):
            time.sleep(0.01)
        # The window takes the clipboard, so that the probe can ask it.
        self.display.xdotool("key", "ctrl+a", "ctrl+c")
        self.probe = LivenessProbe(self.display.name, self.window.id)
        self.wait_until_idle()
        return time.monotonic() - start

    def press(self, timeout=120):
        """Clicks 转换; the seconds until the three boxes show text, and the
        longest time the window went without handling events meanwhile."""
        self.display.xdotool("mousemove", "--window", str(self.window.id), *map(str, CONVERT_BUTTON))
        time.sleep(0.1)
        start = time.monotonic()
        # Not waited for: xdotool takes longer to end than a short press.
        clicker = subprocess.Popen(["xdotool", "click", "1"], env=self.display.env)
        while not all(self.shows_text(box) for box in OUTPUT_BOXES):
            if time.monotonic() - start > timeout:
                raise RuntimeError("the results did not show within %d s" % timeout)
            time.sleep(0.002)
        end = time.monotonic()
        clicker.wait()
        return end - start, self.probe.longest_wait(start, end)

    def copied_output(self, box):
        left, top, _, height = box
        self.click((left + 50, top + height // 2))
        self.display.xdotool("key", "ctrl+a", "ctrl+c")
        time.sleep(0.2)
        return self.display.clipboard()

    def request_close(self):
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event, event_mask=0)
        self.x.flush()

    def end(self, timeout=60):
        if self.process.poll() is None:
            try:
                self.request_close()
            except xerror.XError:
                pass
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = self.process.wait()
        if self.probe is not None:
            self.probe.stop()
        return code


# ---------------------------------------------------------------------------
# The measurements

def run_press(bench_display, program, text, expected=None):
    korvel = Korvel(bench_display, program)
    try:
        paste_seconds = korvel.paste(text)
        seconds, loop_gap = korvel.press()
        korvel.wait_until_idle()
        if expected is not None:
            for box, link in zip(OUTPUT_BOXES, expected):
                copied = korvel.copied_output(box)
                if copied != link:
                    raise RuntimeError("a result differs from its link (%d characters, expected %d)"
                                       % (len(copied), len(link)))
    finally:
        code = korvel.end()
        stderr = korvel.process.stderr.read().decode("utf-8", "replace").strip()
    if code != 0:
        raise RuntimeError("korvel ended with %d: %s" % (code, stderr))
    return seconds, loop_gap, paste_seconds


def measure_close(bench_display, program, text, after):
    korvel = Korvel(bench_display, program)
    korvel.paste(text)
    korvel.display.xdotool("mousemove", "--window", str(korvel.window.id), *map(str, CONVERT_BUTTON))
    time.sleep(0.1)
    korvel.display.xdotool("click", "1")
    time.sleep(after)
    requested = time.monotonic()
    korvel.request_close()
    try:
        code = korvel.process.wait(120)
    except subprocess.TimeoutExpired:
        korvel.process.kill()
        code = korvel.process.wait()
    exited = time.monotonic()
    deadline = time.monotonic() + 1
    while korvel.probe.unmapped_at is None and time.monotonic() < deadline:
        time.sleep(0.01)
    korvel.probe.stop()
    gone = korvel.probe.unmapped_at
    return (gone - requested if gone else float("inf")), exited - requested, code


def count_stuck_moves(bench_display, program, presses):
    """Quick presses and releases on 标签2, some with a small move between:
    how often the window manager is then still holding the pointer."""
    korvel = Korvel(bench_display, program)
    x = bench_display.x
    root = x.screen().root
    stuck = 0
    window_id = str(korvel.window.id)
    for i in range(presses):
        bench_display.xdotool("mousemove", "--window", window_id, *map(str, LABEL_2))
        if i % 2:
            bench_display.xdotool("mousedown", "1", "mousemove_relative", "--", "3", "1", "mouseup", "1")
        else:
            bench_display.xdotool("mousedown", "1", "mouseup", "1")
        time.sleep(0.15)
        # A window manager that is moving the window holds the pointer.
        status = root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                   X.CurrentTime)
        if status == X.GrabSuccess:
            x.ungrab_pointer(X.CurrentTime)
            x.sync()
        else:
            stuck += 1
            bench_display.xdotool("click", "1")  # ends the move, as a user would
            time.sleep(0.1)
    code = korvel.end()
    return stuck, code


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("korvel")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--sizes", default="1,8,50")
    parser.add_argument("--move-presses", type=int, default=60)
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.korvel)
    sizes = [int(size) for size in arguments.sizes.split(",")]

    try:
        bench_display = BenchDisplay()
    except x_display.DisplayError as error:
        sys.exit("ui_live_bench.py: %s (tools/ensure-deps.sh window-bench)" % error)
    failures = []
    try:
        reference_text = "http://dl.example.com/files/korvel-1.0.tar.gz"
        reference, reference_gaps = [], []
        rows = []
        for size in sizes:
            for kind in ("address", "thunder link"):
                times, pastes, gaps, ratios = [], [], [], []
                for run in range(arguments.runs):
                    seed = 1000 * size + run
                    if kind == "address":
                        text = address(size * MIB, seed)
                        expected = links(text)
                    else:
                        text, plain = thunder_input(size * MIB, seed)
                        expected = links(plain)
                    seconds, gap, paste = run_press(bench_display, program, text, expected if run == 0 else None)
                    times.append(seconds)
                    pastes.append(paste)
                    gaps.append(gap)
                    reference_seconds, gap, _ = run_press(bench_display, program, reference_text)
                    reference.append(reference_seconds)
                    reference_gaps.append(gap)
                    ratios.append(seconds / reference_seconds)
                rows.append((size, kind, statistics.median(times), max(times), statistics.median(pastes),
                             statistics.median(gaps), max(gaps), statistics.median(ratios)))
                print("  %3d MiB %-12s press %6.3f s (slowest %6.3f s), paste %6.2f s, longest time without"
                      " events %3.0f ms (worst %3.0f ms)" % (rows[-1][:5] + (rows[-1][5] * 1000, rows[-1][6] * 1000)),
                      flush=True)

        close_size = max(sizes)
        close_text, _ = thunder_input(close_size * MIB, 4242)
        slowest_press = max(row[2] for row in rows if row[0] == close_size)
        close_after = max(0.05, 0.4 * slowest_press)
        closes = [measure_close(bench_display, program, close_text, close_after) for _ in range(3)]
        stuck, move_code = count_stuck_moves(bench_display, program, arguments.move_presses)
    finally:
        bench_display.close()

    print()
    print("Korvel's window on Xvfb + openbox, median of %d runs, each beside a reference press of a short"
          " address (harness floor: median %.3f s):" % (arguments.runs, statistics.median(reference)))
    for size, kind, press, _, _, _, _, ratio in rows:
        goal = GOALS.get(size)
        verdict = "" if goal is None else ("ok" if press <= goal else "MISSED")
        if verdict == "MISSED":
            failures.append("%d MiB %s" % (size, kind))
        print("  press, %3d MiB %-12s %7.3f s  (goal <= %s s) %s   [%.1fx the reference]"
              % (size, kind, press, goal if goal else "-", verdict, ratio))
    gap_rows = [("%d MiB %s" % (size, kind), gap_median, gap_worst) for size, kind, *_, gap_median, gap_worst, _ in rows]
    gap_rows.append(("reference press", statistics.median(reference_gaps), max(reference_gaps)))
    for name, gap_median, gap_worst in gap_rows:
        ok = gap_worst <= LOOP_GOAL
        print("  longest time without handling events, %-20s median %4.0f ms, worst %4.0f ms  (goal <= %.0f ms)"
              " %s" % (name, gap_median * 1000, gap_worst * 1000, LOOP_GOAL * 1000, "ok" if ok else "MISSED"))
        if not ok:
            failures.append("event loop, " + name)
    for gone, exited, code in closes:
        ok = gone <= CLOSE_GOAL and code == 0
        print("  close %.2f s into a %d MiB thunder link's press: window gone after %.0f ms, exit code %d after"
              " %.0f ms  (goal <= %.0f ms, 0) %s" % (close_after, close_size, gone * 1000, code, exited * 1000,
                                                     CLOSE_GOAL * 1000, "ok" if ok else "MISSED"))
        if not ok:
            failures.append("close")
    print("  quick presses on a label leaving the window manager in a move: %d of %d, exit code %d  (goal 0) %s"
          % (stuck, arguments.move_presses, move_code, "ok" if stuck == 0 else "MISSED"))
    if stuck:
        failures.append("move race")
    if failures:
        print("missed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
