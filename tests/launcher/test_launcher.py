# SPDX-License-Identifier: Apache-2.0
"""The launcher, run under wine on a private X display.

run-launcher-tests.sh prepares the display and the wine prefix and names the build to test
through the environment: LAUNCHER_EXE, LAUNCHER_WORK, LAUNCHER_SCREENSHOTS, WINE, WINEPREFIX,
DISPLAY, and LAUNCHER_START_TIMEOUT (seconds). Each run of the launcher is watched from the X server's side: every window mapped on
the screen while it runs is recorded, however briefly it stays.
"""

import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from screenshot_check import parse_ppm, screenshot_problem

CURRENT_VERSION_KEY = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion"
MEDIA_CENTER_KEY = CURRENT_VERSION_KEY + r"\Media Center"
FAILURE_MESSAGE = "Create Process Failed"

# Bounds of every wait: wine's first start of a program in a prefix can take some seconds, and
# run-launcher-tests.sh sets a longer one where starting a program takes long here.
START_TIMEOUT = float(os.environ.get("LAUNCHER_START_TIMEOUT", "60"))
EXIT_TIMEOUT = START_TIMEOUT


def setting(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run the tests through tests/launcher/run-launcher-tests.sh")
    return value


def setUpModule():
    global LAUNCHER, HELPERS, WORK, OUTPUT, WINE
    LAUNCHER = setting("LAUNCHER_EXE")
    HELPERS = os.path.dirname(LAUNCHER)
    WORK = setting("LAUNCHER_WORK")
    OUTPUT = setting("LAUNCHER_SCREENSHOTS")
    WINE = setting("WINE")
    setting("WINEPREFIX")
    setting("DISPLAY")


def wine_path(path):
    """The Windows name of a host path: wine's drive Z: is the host's root."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def wine(*args, timeout=START_TIMEOUT):
    return subprocess.run([WINE, *args], capture_output=True, timeout=timeout)


def media_center_key_present():
    """Read from the list of subkeys of the key above it, which reg prints only when it ran (that
    key always has some): an exit status of wine alone does not tell a missing key from a reg
    that never started."""
    listed = wine("reg", "query", CURRENT_VERSION_KEY).stdout.decode("latin-1").replace("\r", "").splitlines()
    if not any(line.startswith(CURRENT_VERSION_KEY + "\\") for line in listed):
        raise RuntimeError(f"reg listed no subkey of {CURRENT_VERSION_KEY}: {listed[:3]!r}")
    return MEDIA_CENTER_KEY in listed


def set_media_center_key(present):
    wine("reg", "add" if present else "delete", MEDIA_CENTER_KEY, "/f")
    if media_center_key_present() != present:
        raise RuntimeError(f"cannot {'add' if present else 'delete'} the Media Center key")


def wait_for(probe, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} within {timeout} s")
        time.sleep(0.1)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


def visible_top_level_windows(root):
    found = xdotool("search", "--onlyvisible", "--maxdepth", "1", "--name", "")
    return sorted(int(line) for line in found.stdout.split() if int(line) != root)


def visible_windows():
    """(class, caption, text, X window) of each visible top-level window of the wine session."""
    listed = wine(os.path.join(HELPERS, "boxreader.exe"))
    rows = listed.stdout.decode("latin-1").replace("\r", "").splitlines()
    windows = [row.split("\t") for row in rows if row]
    return [(name, caption, text, int(x_window)) for name, caption, text, x_window in windows]


def screenshot(window, path):
    """Saves the X window as a PNG file; fails unless the image shows a message box's text."""
    image = subprocess.run(["xwd", "-silent", "-id", str(window)], capture_output=True, timeout=20).stdout
    ppm = subprocess.run(["xwdtopnm"], input=image, capture_output=True, timeout=20).stdout
    with open(path, "wb") as png:
        subprocess.run(["pnmtopng"], input=ppm, stdout=png, stderr=subprocess.DEVNULL, timeout=20, check=True)
    problem = screenshot_problem(*parse_ppm(ppm))
    if problem:
        raise AssertionError(f"the screenshot {path} shows no message box: {problem}")


class MapWatcher(threading.Thread):
    """Records every window mapped as a child of the root window, from a connection of its own
    to the X server that listens for MapNotify events on the root."""

    def __init__(self):
        super().__init__(daemon=True)
        self.mapped = []
        self._stopping = False
        number = os.environ["DISPLAY"].split(":", 1)[1].split(".")[0]
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(10)
        self._socket.connect(f"/tmp/.X11-unix/X{number}")
        # Connection set-up: little-endian, protocol 11.0, no authorisation.
        self._socket.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        setup = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise RuntimeError("the X server refused the connection")
        vendor_length = struct.unpack_from("<H", setup, 16)[0]
        format_count = setup[21]
        first_screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * format_count
        self.root = struct.unpack_from("<I", setup, first_screen)[0]
        # ChangeWindowAttributes(root, event-mask = SubstructureNotify), then GetInputFocus as a
        # round trip, so that the selection holds before anything is started.
        self._socket.sendall(struct.pack("<BxHIII", 2, 4, self.root, 1 << 11, 1 << 19))
        self._socket.sendall(struct.pack("<BxH", 43, 1))
        while True:
            packet = self._read(32)
            if packet[0] == 0:
                raise RuntimeError(f"X error {packet[1]} while selecting the root's events")
            if packet[0] == 1:
                break
        self._socket.settimeout(0.2)

    def _read(self, size):
        data = b""
        while len(data) < size:
            chunk = self._socket.recv(size - len(data))
            if not chunk:
                raise ConnectionError("the X server closed the connection")
            data += chunk
        return data

    def run(self):
        MAP_NOTIFY = 19
        while not self._stopping:
            try:
                event = self._read(32)
            except socket.timeout:
                continue
            except OSError:
                return
            if event[0] & 0x7F == MAP_NOTIFY:
                self.mapped.append(struct.unpack_from("<I", event, 8)[0])

    def stop(self):
        self._stopping = True
        self.join(5)
        self._socket.close()


class LauncherRun:
    """One run of the launcher from a working directory, with its mapped windows watched."""

    def __init__(self, launcher, cwd, env, log):
        self.watcher = MapWatcher()
        self.watcher.start()
        self._log = open(log, "wb")
        self.process = subprocess.Popen([WINE, launcher], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self._log, stderr=subprocess.STDOUT)

    def wait(self, timeout=EXIT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the launcher did not end within {timeout} s") from None

    def mapped_windows(self):
        return list(self.watcher.mapped)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.watcher.stop()
        self._log.close()


class Case:
    """The files of one run: the launcher's directory, a separate working directory, and where
    the recorder (the helper that stands for the started program) leaves its record."""

    def __init__(self, test):
        self.test = test
        self.dir = tempfile.mkdtemp(dir=WORK, prefix=test.id().rsplit(".", 1)[-1][:40] + "-")
        self.app = os.path.join(self.dir, "app")
        self.cwd = os.path.join(self.dir, "cwd")
        os.makedirs(self.app)
        os.makedirs(self.cwd)
        self.launcher = os.path.join(self.app, "mcstarter.exe")
        shutil.copy(LAUNCHER, self.launcher)
        self.record_file = os.path.join(self.dir, "record.txt")
        self.release_file = os.path.join(self.dir, "release")

    def recorder(self, *where):
        """A copy of the recorder at a path below this case's directory."""
        path = os.path.join(self.dir, *where)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(os.path.join(HELPERS, "recorder.exe"), path)
        return path

    def write_ini(self, directory, lines):
        with open(os.path.join(directory, "zentr.ini"), "wb") as ini:
            ini.write("".join(line + "\r\n" for line in lines).encode("latin-1"))

    def record(self):
        """The recorder's command line and working directory, or None before it has written."""
        if not os.path.exists(self.record_file):
            return None
        with open(self.record_file, encoding="latin-1") as record:
            return dict(line.split("=", 1) for line in record.read().splitlines() if "=" in line)

    def waited(self):
        """How long the held recorder says it has waited, in milliseconds (0 before it says)."""
        try:
            with open(self.record_file + ".waited", encoding="ascii") as progress:
                return int(progress.read() or 0)
        except (OSError, ValueError):
            return 0

    def start(self, hold_recorder=False):
        env = dict(os.environ, RECORDER_OUT=wine_path(self.record_file))
        if hold_recorder:
            env["RECORDER_RELEASE"] = wine_path(self.release_file)
        run = LauncherRun(self.launcher, self.cwd, env, os.path.join(self.dir, "launcher.log"))
        self.test.addCleanup(run.close)
        return run


class LauncherTestCase(unittest.TestCase):
    media_center_key = None

    @classmethod
    def setUpClass(cls):
        set_media_center_key(cls.media_center_key)

    def assertNoWindowMapped(self, run):
        self.assertEqual(run.mapped_windows(), [], "the launcher mapped a window on the screen")


class WithMediaCenterKey(LauncherTestCase):
    media_center_key = True

    def test_starts_the_configured_command_line_and_ends_after_it(self):
        case = Case(self)
        recorder = case.recorder("with space", "recorder.exe")
        command_line = f'"{wine_path(recorder)}" alpha "beta gamma" 42'
        case.write_ini(case.app, ["[ZENTR]", "Path=" + command_line])
        case.write_ini(case.cwd, ["[ZENTR]", f'Path="{wine_path(recorder)}" from-working-directory'])

        run = case.start(hold_recorder=True)
        record = wait_for(case.record, START_TIMEOUT, "record of the started program")
        self.assertEqual(record["cmdline"], command_line)
        self.assertEqual(record["cwd"], wine_path(case.cwd), "not started in the launcher's directory")

        # The recorder now waits for its release file; the launcher must wait with it: still
        # there once the recorder itself has counted a second of waiting.
        wait_for(lambda: case.waited() >= 1000, START_TIMEOUT, "a second of the recorder's own waiting")
        self.assertIsNone(run.process.poll(), "the launcher ended while its program was still running")
        self.assertFalse(os.path.exists(case.record_file + ".ended"))
        open(case.release_file, "w").close()
        self.assertEqual(run.wait(), 0)
        self.assertTrue(os.path.exists(case.record_file + ".ended"))
        self.assertNoWindowMapped(run)

    def test_runs_100_when_path_is_not_configured_beside_it(self):
        # "100" is found as 100.exe in the launcher's own directory, where Windows looks first.
        cases = {
            "no ini file beside the launcher, one in the working directory": (None, ["[ZENTR]", "Path={recorder} cwd"]),
            "no Path key in the ZENTR section": (["[ZENTR]", "Paths={recorder} a", "[OTHER]", "Path={recorder} b"], None),
        }
        for name, (beside, in_cwd) in cases.items():
            with self.subTest(name):
                case = Case(self)
                case.recorder("app", "100.exe")
                recorder = wine_path(case.recorder("elsewhere", "recorder.exe"))
                for directory, lines in ((case.app, beside), (case.cwd, in_cwd)):
                    if lines is not None:
                        case.write_ini(directory, [line.format(recorder=recorder) for line in lines])

                run = case.start()
                self.assertEqual(run.wait(), 0)
                self.assertEqual((case.record() or {}).get("cmdline"), "100")
                self.assertNoWindowMapped(run)

    def test_failed_start_shows_one_message_box_then_ends(self):
        cases = {
            "empty-path": ["[ZENTR]", "Path="],
            "missing-program": ["[ZENTR]", "Path={missing} --flag"],
            "no-ini-file": None,
        }
        for name, lines in cases.items():
            with self.subTest(name):
                case = Case(self)
                missing = wine_path(os.path.join(case.dir, "missing.exe"))
                if lines is not None:
                    case.write_ini(case.app, [line.format(missing=missing) for line in lines])

                run = case.start()
                box = wait_for(run.mapped_windows, START_TIMEOUT, "window on the screen")[0]
                self.assertIsNone(run.process.poll(), "the launcher ended before the message was closed")
                self.assertEqual(visible_top_level_windows(run.watcher.root), [box])
                # wine may list the box a moment after X has mapped it.
                listed = wait_for(visible_windows, START_TIMEOUT, "message box in wine's list of windows")
                self.assertEqual(listed, [("#32770", "mcstarter", FAILURE_MESSAGE, box)])
                screenshot(box, os.path.join(OUTPUT, f"create-process-failed-{name}.png"))

                for _ in range(5):
                    xdotool("windowfocus", str(box))
                    xdotool("key", "Return")
                    try:
                        run.process.wait(3)
                        break
                    except subprocess.TimeoutExpired:
                        pass
                self.assertEqual(run.wait(), 0)
                self.assertEqual(set(run.mapped_windows()), {box}, "more than the one message box was shown")
                self.assertIsNone(case.record())


class WithoutMediaCenterKey(LauncherTestCase):
    media_center_key = False

    def test_starts_nothing_and_ends_whatever_the_ini_file_holds(self):
        cases = {
            "Path names a program": ["[ZENTR]", "Path={recorder} alpha"],
            "empty Path": ["[ZENTR]", "Path="],
            "no ini file (100.exe beside the launcher)": None,
        }
        for name, lines in cases.items():
            with self.subTest(name):
                case = Case(self)
                case.recorder("app", "100.exe")
                recorder = wine_path(case.recorder("elsewhere", "recorder.exe"))
                if lines is not None:
                    case.write_ini(case.app, [line.format(recorder=recorder) for line in lines])

                run = case.start(hold_recorder=True)
                self.assertEqual(run.wait(), 0)
                self.assertIsNone(case.record(), "a program was started")
                self.assertNoWindowMapped(run)


def main():
    """Runs this module's tests and closes with "N passed, N failed, N skipped", counting each
    test method once however many of its cases failed."""
    result = unittest.main(module=__name__, exit=False, verbosity=2).result
    failed = set()
    for test, _ in result.failures + result.errors:
        failed.add(getattr(test, "test_case", test).id())
    counted = {test_id for test_id in failed if "(" not in test_id}  # set-up errors ran no test
    skipped = len(result.skipped)
    passed = result.testsRun - len(counted) - skipped
    print(f"{passed} passed, {len(failed)} failed, {skipped} skipped")
    sys.exit(0 if result.testsRun and not failed else 1)


if __name__ == "__main__":
    main()
