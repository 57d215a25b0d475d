#!/usr/bin/env python3
"""Runs the Windows programs of build-windows/ under Wine, for
scripts/test-windows and scripts/screenshot --windows.

    python3 scripts/wine_harness.py screenshot INPUT PICTURE

runs one job in tarnvolde.exe's window, typed in as a user types it, on a
virtual display, saves a picture of the window in the middle of the job
(MID_JOB_SECONDS after "Go!") and stops the job.

Every run gets a Wine prefix of its own in a temporary folder, removed at
the end, so nothing of one run (or of the user's own Wine) reaches the next.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-windows")
CLI = os.path.join(BUILD, "tarnvolde-cli.exe")
WINDOW = os.path.join(BUILD, "tarnvolde.exe")
TITLE = "Tarnvolde 1.0.0"
# From the input field, Tab passes its "Browse" button, the two preset
# buttons, both sliders, the output field, its "Browse" button, the disk
# image choice, the "Wide" box and "Quit".
TABS_TO_GO = 11
# The inside of the input field (x, y, width, height), right of its start,
# which moves with the width of the longest label: white behind its text
# while the field takes input, grey while a job runs.
INPUT_FIELD_AREA = (300, 22, 200, 16)
# How long a job has run when scripts/screenshot --windows takes its picture.
MID_JOB_SECONDS = 5


class Display:
    """An Xvfb display of its own: a free number, chosen by Xvfb."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             # Keeps the keyboard map of bind_letters when no client is connected.
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.bound = set()

    def bind_letters(self, text):
        """Gives each letter of `text` outside ASCII a key of its own in the
        keyboard map, once; programs started afterwards read the map with
        them. xdotool binds such a letter to a spare key only while it types
        it, and a busy program that reads the changed map late sees a key
        without a letter."""
        letters = sorted(set(c for c in text if ord(c) > 0x7F) - self.bound)
        if not letters:
            return
        keymap = subprocess.run(["xmodmap", "-pke"], env=dict(os.environ, DISPLAY=self.name),
                                stdout=subprocess.PIPE, text=True, check=True).stdout
        spare = [line.split()[1] for line in keymap.splitlines() if line.strip().endswith("=")]
        if len(spare) < len(letters):
            raise RuntimeError("no spare keys for " + "".join(letters))
        # Latin-1 letters have keysyms of their own number, the others that
        # number plus 0x1000000.
        expressions = []
        for keycode, letter in zip(spare, letters):
            code = ord(letter)
            keysym = code if code < 0x100 else code | 0x1000000
            expressions += ["-e", "keycode %s = 0x%x" % (keycode, keysym)]
        subprocess.run(["xmodmap"] + expressions, env=dict(os.environ, DISPLAY=self.name), check=True)
        self.bound.update(letters)

    def xdotool(self, *args):
        done = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return done.stdout.strip()

    def picture(self, window, path):
        subprocess.run(["import", "-window", window, path], env=dict(os.environ, DISPLAY=self.name),
                       check=True)

    def close(self):
        self.server.send_signal(signal.SIGTERM)
        self.server.wait()


class Wine:
    """A private Wine prefix, made ready once and removed by close(). Its
    programs draw on `display`: Wine's desktop process, started with the
    prefix's first program, serves every window of the prefix on the display
    it was started with."""

    def __init__(self, display):
        self.folder = tempfile.mkdtemp(prefix="tarnvolde-wine-")
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": os.path.join(self.folder, "prefix"),
            "WINEDEBUG": "-all",
            # No dialogs offering to install Mono or Gecko.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            # Wine turns arguments and file names into UTF-16 by the locale's
            # encoding: UTF-8, as the tests' names are.
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self.env["DISPLAY"] = display.name
        subprocess.run(["wine", "wineboot", "--init"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, program, args, cwd, timeout=300):
        """Runs a console program to its end: (status, stdout, stderr)."""
        done = subprocess.run(["wine", program] + args, cwd=cwd, env=self.env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout, done.stderr

    def windows_path(self, path):
        """The name a Windows program gives the file `path`: Z:\\ and so on."""
        return subprocess.run(["winepath", "-w", path], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, check=True).stdout.strip()

    def start(self, program, cwd):
        return subprocess.Popen(["wine", program], cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)


class Window:
    """tarnvolde.exe's main window, worked with the keyboard as a user does."""

    def __init__(self, wine, display, cwd):
        self.display = display
        self.process = wine.start(WINDOW, cwd)
        self.id = ""
        deadline = time.monotonic() + 60
        while not self.id:
            if self.process.poll() is not None:
                raise RuntimeError("tarnvolde.exe ended without opening its window")
            if time.monotonic() > deadline:
                raise RuntimeError("tarnvolde.exe opened no window in 60 s")
            time.sleep(0.2)
            self.id = display.xdotool("search", "--name", "^" + TITLE + "$")
        self.id = self.id.split()[0]
        # Drawn, and the first field focused, a moment after it appears.
        time.sleep(1)

    def title(self):
        return self.display.xdotool("getwindowname", self.id)

    def icons(self):
        """The icons the window gives the desktop: {side: ARGB pixels, row by row}."""
        shown = subprocess.run(
            ["xprop", "-id", self.id, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
            env=dict(os.environ, DISPLAY=self.display.name), stdout=subprocess.PIPE, text=True).stdout
        numbers = [int(n) & 0xFFFFFFFF for n in shown.partition("=")[2].split(",") if n.strip()]
        found = {}
        while len(numbers) >= 2:
            width, height = numbers[:2]
            found[width] = numbers[2:2 + width * height]
            numbers = numbers[2 + width * height:]
        return found

    def type(self, text):
        self.display.xdotool("windowfocus", "--sync", self.id)
        self.display.xdotool("type", "--delay", "20", text)

    def keys(self, *names):
        for name in names:
            self.display.xdotool("key", "--window", self.id, name)
            time.sleep(0.05)

    def press_go(self):
        """Tab from the input field to "Go!" and press it."""
        self.keys(*["Tab"] * TABS_TO_GO)
        self.keys("space")

    def press_quit_during_job(self):
        """With "Go!" greyed out the focus is in the log: "Quit" is two
        Shift+Tab back, past "Stop". The window then asks whether to stop
        the job; the answer is "Yes"."""
        self.keys("shift+Tab", "shift+Tab", "space")
        # The question's box, titled "Tarnvolde", given the keyboard.
        deadline = time.monotonic() + 10
        box = ""
        while not box:
            if time.monotonic() > deadline:
                return
            time.sleep(0.2)
            box = self.display.xdotool("search", "--name", "^Tarnvolde$")
        self.display.xdotool("windowfocus", "--sync", box.split()[0])
        self.display.xdotool("key", "y")

    def press_stop_during_job(self):
        """With "Go!" greyed out the focus is in the log: "Stop" is one
        Shift+Tab back."""
        self.keys("shift+Tab", "space")

    def controls_enabled(self):
        """Whether the controls take input, that is no job runs (or its end
        has reached the window)."""
        x, y, width, height = INPUT_FIELD_AREA
        pixels = subprocess.run(
            ["import", "-window", self.id, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
             "-depth", "8", "gray:-"],
            env=dict(os.environ, DISPLAY=self.display.name), stdout=subprocess.PIPE, check=True).stdout
        # The text covers far less of the field than its background does.
        return pixels.count(b"\xff") * 2 > len(pixels)

    def wait_controls(self, enabled, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.controls_enabled() == enabled:
                return True
            time.sleep(0.1)
        return False

    def wait_end(self, seconds):
        """The process's exit status, or None when it still runs after `seconds`."""
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def picture(self, path):
        self.display.picture(self.id, path)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def wait_for_files(folder, names, seconds):
    """True once every name exists in `folder` (a set is put in place at once)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if all(os.path.exists(os.path.join(folder, name)) for name in names):
            return True
        time.sleep(0.1)
    return False


def window_job(wine, display, folder, input_name, expected_parts, picture=None):
    """Types the whole Windows path of `input_name` (in `folder`) into a new
    window, presses "Go!" and waits for the parts; saves a picture when
    asked. Returns the window, still open."""
    path = wine.windows_path(os.path.join(folder, input_name))
    # Before the program starts, so that it reads the keyboard map with them.
    display.bind_letters(path)
    window = Window(wine, display, folder)
    window.type(path)
    window.press_go()
    # The log's last lines, and the controls given back, come after the files.
    ended = wait_for_files(folder, expected_parts, 120) and window.wait_controls(True, 60)
    if picture:
        # After a failure too, to show where the window stopped.
        window.picture(picture)
    if not ended:
        window.close()
        raise RuntimeError("the window's job did not end with %s; the folder holds %s%s" %
                           (", ".join(expected_parts), ", ".join(sorted(os.listdir(folder))),
                            "; the window is in " + picture if picture else ""))
    return window


def screenshot(input_path, picture):
    display = Display()
    wine = Wine(display)
    work = tempfile.mkdtemp(prefix="tarnvolde-screenshot-")
    try:
        name = os.path.basename(input_path)
        shutil.copyfile(input_path, os.path.join(work, name))
        path = wine.windows_path(os.path.join(work, name))
        display.bind_letters(path)
        window = Window(wine, display, work)
        window.type(path)
        window.press_go()
        if not window.wait_controls(False, 30):
            raise RuntimeError("the window's job did not start")
        time.sleep(MID_JOB_SECONDS)
        window.picture(picture)
        window.press_stop_during_job()
        stopped = window.wait_controls(True, 30)
        window.close()
        if not stopped:
            raise RuntimeError("the window's job did not stop")
    finally:
        display.close()
        wine.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "screenshot":
        sys.exit(__doc__)
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[3])), exist_ok=True)
    screenshot(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    print(sys.argv[3])


if __name__ == "__main__":
    main()
