#!/usr/bin/env python3
"""Korvel's LV2 in Audacity, scripted: files imported, Korvel applied, exported, compared with korvel-render.

Audacity runs under its own virtual display, with a private HOME (its configuration, plug-in
registry and temporary files) holding Korvel.lv2 in ~/.lv2, and in private mount and network
namespaces: a tmpfs over /tmp and a loopback of its own keep its script pipes, its plug-in
scanner's connection and the display's sockets to this run, and tmpfs over the system LV2
folders keeps other plug-ins out of its start-up scan (it scans them whatever LV2_PATH says).
The folders the run needs that lie under /tmp (a checkout there) are bound back into the private
/tmp at their own paths. It is driven through its mod-script-pipe module.

Audacity starts twice: the first start runs its plug-in check (which must register both of the
bundle's plug-ins as valid and enabled) and is then stopped; the second is scripted. GetInfo
must list Korvel Host Controls (the plug-in with control ports) by its name. For each file, a stereo and a mono one: Import2, select all, apply Korvel at its defaults (its
settings are LV2 patch parameters, which Audacity cannot set), then Korvel Host Controls at two
settings applied through scripting (as user presets, see SETTINGS), each time Export2 as 32-bit
float WAV; each export must equal `korvel-render --bits 32f` at the same settings sample for sample.

Usage: audacity_check.py RENDER LV2_BUNDLE LV2_URI PORTS_URI PORTS_NAME WORKDIR
"""

import base64
import faulthandler
import json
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

# Korvel Host Controls' controls as Audacity names them (the ports' names), at their defaults in
# their units. A setting must give every one: Audacity's LV2 host refuses one that lacks any.
CONTROL_DEFAULTS = {"Enable": 1, "Channel Mode": 0, "Safe Mode": 0, "Monitor": 0, "Maximize": 0,
                    "Release": 800, "Softknee": 20, "CH Link": 70, "Softclip": 10, "Input": 0,
                    "Output": -0.1}

# Two settings of Korvel Host Controls, in the controls' units, and korvel-render's flags for them.
# Audacity 3.2.4 drops an LV2 effect's parameters given on a scripting command's line (it reads
# them through a path its LV2 host does not fill in), but applies a user preset named there
# (Use Preset="User Preset:NAME"), which holds the control values: the test writes the two
# settings as user presets, as Audacity's own dialog saves them, and scripting applies them.
SETTINGS = [
    ({"Maximize": 9, "Release": 400, "Softclip": 25},
     ["--maximize", "9dB", "--release", "400ms", "--softclip", "25%"]),
    ({"Safe Mode": 1, "Maximize": 12, "Softknee": 50, "CH Link": 40, "Input": -2, "Output": -1},
     ["--safe", "--maximize", "12dB", "--softknee", "50%", "--link", "40%", "--input", "-2dB", "--output", "-1dB"]),
]
# Mid/side mode is left out: Audacity feeds a mono track to the first input alone, and a mono
# file's render is not a stereo one with a silent second channel in that mode (docs/formats.md).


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


def command_id(name):
    """The scripting command Audacity makes of an effect's name: its words capitalised, joined."""
    return "".join(word[:1].upper() + word[1:].lower() for word in name.split())


def under_tmp(path):
    return os.path.commonpath([path, "/tmp"]) == "/tmp"


def write_presets(home, vendor, symbol, presets):
    """User presets of an LV2 effect in Audacity's plug-in settings, as its dialog saves them:
    every control's value by its name (spaces as '_'), under the effect's settings group."""
    group = base64.b64encode(f"Effect_LV2_{vendor}_{symbol}".encode()).decode()
    group = ("base64:" + group).replace(":", "\\:").replace("=", "\\=")
    path = os.path.join(home, ".config", "audacity", "pluginsettings.cfg")
    with open(path, "a") as f:
        for name, values in presets.items():
            text = " ".join(f"{key.replace(' ', '_')}={value}" for key, value in values.items())
            f.write(f"[pluginsettings/{group}/private/UserPresets/{name}]\nParameters={text}\n")


def check_listed(pipe, command, name):
    """GetInfo must list the command under the plug-in's name. Audacity 3.2.4 lists no LV2
    effect's parameters there (its LV2 host does not describe them to GetInfo), though
    scripting sets them by name."""
    answer = pipe.send("GetInfo: Type=Commands Format=JSON")
    listing = json.loads(answer[:answer.rindex("BatchCommand finished")])
    entry = next((c for c in listing if c.get("id") == command), None)
    if entry is None or entry.get("name") != name:
        fail(f"GetInfo lists no {command} named {name}: {entry}")
    print(f"GetInfo: {command} ({name}), parameters listed: {len(entry.get('params', []))}")


def compare(what, got, want, original, channels, rate):
    """An export against korvel-render's file: the same samples, and not the input's."""
    if got[:2] != (channels, rate):
        fail(f"{what}: Audacity exported {got[0]} channels at {got[1]} Hz, not {channels} at {rate} Hz")
    if [len(c) for c in got[2]] != [len(c) for c in want[2]]:
        fail(f"{what}: {len(got[2][0])} frames from Audacity, {len(want[2][0])} from korvel-render")
    differing = sum(a != b for g, w in zip(got[2], want[2]) for a, b in zip(g, w))
    if differing:
        fail(f"{what}: {differing} samples differ from korvel-render")
    if got[2] == original[2]:
        fail(f"{what}: Audacity's export is the unprocessed file")
    print(f"{what}: {len(want[2][0])} frames, identical to korvel-render")


def isolate(needed):
    """Re-runs this script in private mount and network namespaces, once; the needed folders
    under /tmp are bound back into the private one."""
    if os.environ.get("KORVEL_AUDACITY_ISOLATED") == "1":
        # Held open across the mount, each folder stays reachable through its descriptor (mount
        # must not turn /proc/PID/fd/N back into the path, which then names the new, empty folder).
        kept = [(folder, os.open(folder, os.O_PATH | os.O_DIRECTORY)) for folder in needed if under_tmp(folder)]
        for folder in ["/tmp"] + [f for f in SYSTEM_LV2_FOLDERS if os.path.isdir(f)]:
            subprocess.run(["mount", "-t", "tmpfs", "tmpfs", folder], check=True)
        for folder, fd in kept:
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["mount", "--no-canonicalize", "--bind", f"/proc/{os.getpid()}/fd/{fd}", folder], check=True)
            os.close(fd)
        # Audacity scans plug-ins in a helper process it talks to over loopback.
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    env = dict(os.environ, KORVEL_AUDACITY_ISOLATED="1")
    command = ["unshare", "--mount", "--net", "--propagation", "private", sys.executable] + sys.argv
    sys.exit(subprocess.run(command, env=env).returncode)


def main():
    if len(sys.argv) != 7:
        fail("usage: audacity_check.py RENDER LV2_BUNDLE LV2_URI PORTS_URI PORTS_NAME WORKDIR")
    render, bundle, uri, ports_uri, ports_name, work = sys.argv[1:]
    render, bundle, work = os.path.abspath(render), os.path.abspath(bundle), os.path.abspath(work)
    # A hang anywhere prints where, before the test's own time limit ends the run silently.
    faulthandler.dump_traceback_later(200, exit=True)
    if shutil.which(AUDACITY) is None or not os.path.exists(SCRIPT_MODULE):
        fail("Audacity and its mod-script-pipe module are not installed")
    if os.environ.get("KORVEL_AUDACITY_ISOLATED") != "1":
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    isolate([os.path.dirname(render), bundle, work])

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
        for plugin in (uri, ports_uri):
            entry = registry_entry(home, plugin)
            if entry.get("Valid") != "1" or entry.get("Enabled") != "1":
                fail(f"Audacity's plug-in check did not accept {plugin}: {entry or 'not registered'}")
        write_presets(home, entry["Vendor"], entry["Symbol"],
                      {f"Setting{number}": dict(CONTROL_DEFAULTS, **controls)
                       for number, (controls, _) in enumerate(SETTINGS, 1)})

        # The second start finds Korvel registered and checks nothing: its pipes are its own.
        # Audacity makes them anew at start; the first start's, left by its end, must not be
        # mistaken for them.
        pipe = ScriptPipe()
        pipe.remove()
        audacity = subprocess.Popen([AUDACITY], env=env, stdout=log, stderr=subprocess.STDOUT)
        pipe.open(audacity)
        wait_for_project_window(audacity, env)

        ports_command = command_id(ports_name)
        check_listed(pipe, ports_command, ports_name)

        for name, rate, channels in cases:
            source = os.path.join(work, name + ".wav")
            applications = [("Korvel", "Korvel:", [])]
            for number, (_, flags) in enumerate(SETTINGS, 1):
                applications.append((f"{ports_name}, setting {number}",
                                     f'{ports_command}: "Use Preset=User Preset:Setting{number}"', flags))

            for number, (what, command, flags) in enumerate(applications):
                exported = os.path.join(work, f"{name}-{number}-audacity.wav")
                pipe.send("SelectAll:")
                pipe.send("RemoveTracks:")
                pipe.send(f'Import2: Filename="{source}"')
                pipe.send("SelectAll:")
                pipe.send(command)
                pipe.send(f'Export2: Filename="{exported}" NumChannels={channels}')

                rendered = os.path.join(work, f"{name}-{number}-render.wav")
                run = subprocess.run([render, source, "-o", rendered, "--bits", "32f", "-q"] + flags,
                                     capture_output=True, text=True)
                if run.returncode != 0:
                    fail(f"korvel-render failed on {name}: {run.stderr}")
                compare(f"{name}, {what}", float_wav.read(exported), float_wav.read(rendered),
                        float_wav.read(source), channels, rate)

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
