#!/usr/bin/env python3
"""Korvel's LV2 in Audacity, scripted: files imported, Korvel applied, exported, compared with korvel-render.

Audacity runs under its own virtual display, with a private HOME (its configuration, plug-in
registry and temporary files) holding Korvel.lv2 in ~/.lv2, and in private mount and network
namespaces: a tmpfs over /tmp and a loopback of its own keep its script pipes, its plug-in
scanner's connection and the display's sockets to this run, and tmpfs over the system LV2
folders keeps other plug-ins out of its start-up scan (it scans them whatever LV2_PATH says). It is driven through its mod-script-pipe module.

Audacity starts twice: the first start runs its plug-in check (which must register Korvel as
valid and enabled) and is then stopped; the second, with Korvel registered, is scripted.
For each case, a stereo and a mono file: Import2, select all, apply Korvel at its defaults
(Audacity can set none of its parameters, which are LV2 patch parameters, not control ports),
Export2 as 32-bit float WAV; the export must equal `korvel-render --bits 32f` sample for sample.

Usage: audacity_check.py RENDER LV2_BUNDLE LV2_URI WORKDIR
"""

import faulthandler
import math
import os
import random
import select
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import float_wav  # noqa: E402

AUDACITY = "audacity"
SCRIPT_MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
SYSTEM_LV2_FOLDERS = ["/usr/lib/lv2", "/usr/local/lib/lv2"]
DISPLAY = ":1"
START_TIMEOUT = 90
COMMAND_TIMEOUT = 60


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def test_signal(rate, channels):
    """Two seconds of tone and noise, one list a channel."""
    rng = random.Random(channels)
    return [[0.45 * math.sin(2 * math.pi * (150 + 110 * ch) * i / rate) + 0.3 * (rng.random() - 0.5)
             for i in range(2 * rate)] for ch in range(channels)]


def write_config(home, temp):
    """Audacity's configuration: the script module on, no splash screen, float WAV export."""
    folder = os.path.join(home, ".config", "audacity")
    os.makedirs(folder, exist_ok=True)
    # The module loads only when its recorded modification time matches the file's.
    module_time = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(SCRIPT_MODULE)))
    with open(os.path.join(folder, "audacity.cfg"), "w") as f:
        f.write(f"""[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Directories]
TempDir={temp}
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe={SCRIPT_MODULE}
[ModuleDateTime]
mod-script-pipe={module_time}
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
""")


class ScriptPipe:
    """mod-script-pipe: a command a line; the answer ends with an empty line."""

    def __init__(self):
        uid = os.getuid()
        self.to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        self.from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        self.to_pipe = None
        self.from_fd = None

    def remove(self):
        for path in (self.to_path, self.from_path):
            if os.path.exists(path):
                os.unlink(path)

    def open(self, audacity):
        """Opens both pipes as Audacity's end expects them, failing rather than hanging."""
        deadline = time.time() + START_TIMEOUT
        while not (os.path.exists(self.to_path) and os.path.exists(self.from_path)):
            if audacity.poll() is not None:
                fail(f"Audacity ended (status {audacity.returncode}) before its script pipes appeared")
            if time.time() > deadline:
                fail("Audacity's script pipes did not appear")
            time.sleep(0.2)

        # Each open waits for Audacity to open the other end, so they run apart, with a limit.
        opened = {}

        def open_both():
            opened["to"] = open(self.to_path, "w")
            opened["from"] = os.open(self.from_path, os.O_RDONLY)

        opener = threading.Thread(target=open_both, daemon=True)
        opener.start()
        opener.join(START_TIMEOUT)
        if opener.is_alive():
            fail("Audacity did not open its end of the script pipes")
        self.to_pipe, self.from_fd = opened["to"], opened["from"]

    def send(self, command):
        try:
            self.to_pipe.write(command + "\n")
            self.to_pipe.flush()
        except BrokenPipeError:
            fail(f"Audacity closed its script pipe before {command!r}")
        answer, deadline = b"", time.time() + COMMAND_TIMEOUT
        while not (answer.endswith(b"\n\n") and b"BatchCommand finished" in answer):
            if not select.select([self.from_fd], [], [], max(0.0, deadline - time.time()))[0]:
                fail(f"no answer to {command!r}; so far: {answer.decode(errors='replace')}")
            chunk = os.read(self.from_fd, 65536)
            if not chunk:
                fail(f"the script pipe closed during {command!r}")
            answer += chunk
        text = answer.decode(errors="replace")
        if "BatchCommand finished: OK" not in text:
            fail(f"{command!r} failed: {text.strip()}")
        return text


def wait_for_project_window(audacity, env):
    """Commands sent before the project window exists are never answered."""
    deadline, names = time.time() + START_TIMEOUT, []
    while time.time() < deadline:
        if audacity.poll() is not None:
            fail(f"Audacity ended (status {audacity.returncode}) while starting")
        tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", DISPLAY],
                              capture_output=True, text=True, env=env).stdout
        if '"Audacity": ("audacity"' in tree:
            return
        names = sorted({line.split('"')[1] for line in tree.splitlines() if line.count('"') >= 2})
        time.sleep(0.5)
    fail(f"Audacity's project window did not appear; its windows: {names}")


def registry_entry(home, uri):
    """Korvel's section of Audacity's plug-in registry, as key=value lines."""
    path = os.path.join(home, ".config", "audacity", "pluginregistry.cfg")
    if not os.path.exists(path):
        return {}
    entry, inside = {}, False
    for line in open(path, errors="replace"):
        line = line.strip()
        if line.startswith("["):
            inside = False
        elif line == "Path=" + uri:
            inside = True
        elif inside and "=" in line:
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def isolate():
    """Re-runs this script in private mount and network namespaces, once."""
    if os.environ.get("KORVEL_AUDACITY_ISOLATED") == "1":
        for folder in ["/tmp"] + [f for f in SYSTEM_LV2_FOLDERS if os.path.isdir(f)]:
            subprocess.run(["mount", "-t", "tmpfs", "tmpfs", folder], check=True)
        # Audacity scans plug-ins in a helper process it talks to over loopback.
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    env = dict(os.environ, KORVEL_AUDACITY_ISOLATED="1")
    command = ["unshare", "--mount", "--net", "--propagation", "private", sys.executable] + sys.argv
    sys.exit(subprocess.run(command, env=env).returncode)


def main():
    if len(sys.argv) != 5:
        fail("usage: audacity_check.py RENDER LV2_BUNDLE LV2_URI WORKDIR")
    render, bundle, uri, work = sys.argv[1:]
    render, bundle, work = os.path.abspath(render), os.path.abspath(bundle), os.path.abspath(work)
    # A hang anywhere prints where, before the test's own time limit ends the run silently.
    faulthandler.dump_traceback_later(200, exit=True)
    if shutil.which(AUDACITY) is None or not os.path.exists(SCRIPT_MODULE):
        fail("Audacity and its mod-script-pipe module are not installed")
    isolate()

    shutil.rmtree(work, ignore_errors=True)
    home, temp = os.path.join(work, "home"), os.path.join(work, "audacity-temp")
    os.makedirs(os.path.join(home, ".lv2"))
    os.makedirs(temp)
    shutil.copytree(bundle, os.path.join(home, ".lv2", os.path.basename(bundle)))
    write_config(home, temp)

    cases = [("stereo", 48000, 2), ("mono", 44100, 1)]
    for name, rate, channels in cases:
        float_wav.write(os.path.join(work, name + ".wav"), rate, test_signal(rate, channels))

    display = subprocess.Popen(["Xvfb", DISPLAY, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, HOME=home, DISPLAY=DISPLAY)
    # The display is this run's own, with no authorisation; LV2_PATH is not Audacity's to read.
    env.pop("XAUTHORITY", None)
    env.pop("LV2_PATH", None)
    log = open(os.path.join(work, "audacity.log"), "w")
    audacity = None
    try:
        time.sleep(1)
        # The first start runs the plug-in check, in a helper process that also sets up script
        # pipes and may replace Audacity's own; it is stopped once the check has registered Korvel.
        audacity = subprocess.Popen([AUDACITY], env=env, stdout=log, stderr=subprocess.STDOUT)
        wait_for_project_window(audacity, env)
        audacity.kill()
        audacity.wait()
        entry = registry_entry(home, uri)
        if entry.get("Valid") != "1" or entry.get("Enabled") != "1":
            fail(f"Audacity's plug-in check did not accept Korvel: {entry or 'not registered'}")

        # The second start finds Korvel registered and checks nothing: its pipes are its own.
        # Audacity makes them anew at start; the first start's, left by its end, must not be
        # mistaken for them.
        pipe = ScriptPipe()
        pipe.remove()
        audacity = subprocess.Popen([AUDACITY], env=env, stdout=log, stderr=subprocess.STDOUT)
        pipe.open(audacity)
        wait_for_project_window(audacity, env)

        for name, rate, channels in cases:
            source = os.path.join(work, name + ".wav")
            exported = os.path.join(work, name + "-audacity.wav")
            pipe.send("SelectAll:")
            pipe.send("RemoveTracks:")
            pipe.send(f'Import2: Filename="{source}"')
            pipe.send("SelectAll:")
            pipe.send("Korvel:")
            pipe.send(f'Export2: Filename="{exported}" NumChannels={channels}')

            rendered = os.path.join(work, name + "-render.wav")
            run = subprocess.run([render, source, "-o", rendered, "--bits", "32f", "-q"],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                fail(f"korvel-render failed on {name}: {run.stderr}")

            got, want, original = float_wav.read(exported), float_wav.read(rendered), float_wav.read(source)
            if got[:2] != (channels, rate):
                fail(f"{name}: Audacity exported {got[0]} channels at {got[1]} Hz, not {channels} at {rate} Hz")
            if [len(c) for c in got[2]] != [len(c) for c in want[2]]:
                fail(f"{name}: {len(got[2][0])} frames from Audacity, {len(want[2][0])} from korvel-render")
            differing = sum(a != b for g, w in zip(got[2], want[2]) for a, b in zip(g, w))
            if differing:
                fail(f"{name}: {differing} samples differ from korvel-render")
            if got[2] == original[2]:
                fail(f"{name}: Audacity's export is the unprocessed file")
            print(f"{name}: {len(want[2][0])} frames, identical to korvel-render")

        # A Debug plug-in reports failed framework assertions and leaks on Audacity's output.
        audacity.kill()
        audacity.wait()
        log.flush()
        for complaint in ("JUCE Assertion failure", "Leaked objects detected"):
            if complaint in open(os.path.join(work, "audacity.log"), errors="replace").read():
                fail(f"Audacity's output reports: {complaint} (see {work}/audacity.log)")
    finally:
        for process in (audacity, display):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        log.close()
    print("PASS")

if __name__ == "__main__":
    main()
