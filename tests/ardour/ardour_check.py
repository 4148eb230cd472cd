#!/usr/bin/env python3
"""Korvel in Ardour, headless: one session per track layout, exported, compared with korvel-render.

For each case a session is made with ardour7-lua (a mono or a stereo track, strict I/O on as
Ardour's editor sets it for new tracks, Korvel inserted with settings), the source file is placed
on the track by writing its region into the session file (the headless tools cannot import), the
session is exported with ardour7-export as 32-bit float, and the track's part of the mix must
equal what korvel-render writes for the same file and settings, sample for sample.

Everything Ardour reads or writes (its plug-in cache, configuration, the sessions) lives under a
private HOME in the work folder, so the user's own Ardour setup is never touched.

The VST3's settings are set through Ardour's parameter controls. The LV2 exposes its parameters
as properties, which the headless tools cannot set, so its settings go into the plug-in state
Ardour saved with the session; the export then also shows that Ardour restores that state.

Usage: ardour_check.py RENDER WORKDIR --vst3 BUNDLE [--lv2 BUNDLE]
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import float_wav  # noqa: E402

RATE = 48000
SECONDS = 4
# Ardour 7 keeps positions and lengths in superclock ticks.
SUPERCLOCK_RATE = 282240000
ARDOUR_ENV = {
    "LD_LIBRARY_PATH": "/usr/lib/ardour7",
    "ARDOUR_DATA_PATH": "/usr/share/ardour7",
    "ARDOUR_CONFIG_PATH": "/etc/ardour7",
    "ARDOUR_DLL_PATH": "/usr/lib/ardour7",
}
LUA = "ardour7-lua"
SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"

# Plug-in settings, by parameter index as Ardour lists a VST3's controls (the plug-in's own
# order), with the same raw values given to korvel-render through --param.
SETTINGS = {4: ("dbMaximize", 0.75), 5: ("dbRelease", 0.3), 8: ("dbSoftclip", 0.25)}
LV2_URI = "https://korvel.example.org/plugins/Korvel"
# The framework's LV2 state holds the plug-in's state block as text of its own base-64 kind:
# "<size>.<characters>", six bits a character, lowest bits first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def programme():
    """A dense, loud two-channel signal: a decaying kick, a bass line and noise, past -3 dBFS."""
    import math
    import random
    rnd = random.Random(5)
    n = RATE * SECONDS
    left, right = [], []
    for i in range(n):
        t = i / RATE
        beat = math.exp(-(t % 0.5) * 9.0)
        kick = 0.8 * beat * math.sin(2 * math.pi * 55.0 * t)
        bass = 0.25 * math.sin(2 * math.pi * 110.0 * t + 0.5 * math.sin(2 * math.pi * 0.5 * t))
        left.append(kick + bass + 0.12 * (rnd.random() - 0.5))
        right.append(0.9 * kick + 0.3 * math.sin(2 * math.pi * 660.0 * t) + 0.12 * (rnd.random() - 0.5))
    return left, right


def run(cmd, env, **kw):
    result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)
    # The plug-in's own complaints (a Debug build's assertions and leak reports) show in the log.
    for line in result.stdout.splitlines():
        if "JUCE Assertion" in line or "Leaked objects" in line:
            print(f"{os.path.basename(cmd[0])}: {line}")
    return result


def install_vst3(bundle, home, env):
    vst3 = os.path.join(home, ".vst3")
    os.makedirs(vst3, exist_ok=True)
    target = os.path.join(vst3, "Korvel.vst3")
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(bundle, target)
    # Ardour trusts a scan only when its cache is newer, in whole seconds, than the module.
    module = os.path.join(target, "Contents", "x86_64-linux", "Korvel.so")
    while int(time.time()) <= int(os.path.getmtime(module)):
        time.sleep(0.1)
    scan = run([SCANNER, "-f", target], env)
    cache = os.path.join(home, ".cache", "ardour7", "vst")
    caches = [f for f in os.listdir(cache) if f.endswith(".v3i")] if os.path.isdir(cache) else []
    if scan.returncode != 0 or not caches:
        raise SystemExit("Ardour's VST3 scanner did not take Korvel:\n" + scan.stdout)


def install_lv2(bundle, home):
    lv2 = os.path.join(home, ".lv2")
    os.makedirs(lv2, exist_ok=True)
    shutil.rmtree(os.path.join(lv2, "Korvel.lv2"), ignore_errors=True)
    shutil.copytree(bundle, os.path.join(lv2, "Korvel.lv2"))


def decode_juce_base64(text):
    size, chars = text.split(".", 1)
    bits = 0
    for i, c in enumerate(chars):
        bits |= JUCE_BASE64.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def encode_juce_base64(data):
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def set_lv2_state(session_dir):
    """Writes SETTINGS into the state block that Ardour saved for the LV2 plug-in."""
    states = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(session_dir, "plugins"))
              for f in files if f == "state.ttl"]
    if len(states) != 1:
        raise SystemExit(f"expected one saved LV2 state, found {states}")
    ttl = open(states[0]).read()
    found = re.search(r'StateString> "([^"]+)"', ttl)
    if not found:
        raise SystemExit("no state string in " + states[0])
    block = decode_juce_base64(found.group(1))
    magic, length = struct.unpack("<4sI", block[:8])
    text = block[8:8 + length].rstrip(b"\0").decode("utf-8")
    for pid, value in SETTINGS.values():
        text, n = re.subn(f'{pid}="[^"]*"', f'{pid}="{value}"', text)
        if n != 1:
            raise SystemExit(f"{pid} not in the saved state: {text}")
    payload = text.encode("utf-8") + b"\0"
    block = struct.pack("<4sI", magic, len(payload)) + payload
    open(states[0], "w").write(ttl.replace(found.group(1), encode_juce_base64(block)))


def make_session(workdir, name, channels, kind, env):
    path = os.path.join(workdir, name)
    shutil.rmtree(path, ignore_errors=True)
    if kind == "VST3":
        plugin = 'ARDOUR.LuaAPI.new_plugin (s, "Korvel", ARDOUR.PluginType.VST3, "")'
        params = "\n".join(
            f'assert (ARDOUR.LuaAPI.set_processor_param (proc, {index}, {value}))'
            for index, (_, value) in SETTINGS.items())
    else:
        plugin = f'ARDOUR.LuaAPI.new_plugin (s, "{LV2_URI}", ARDOUR.PluginType.LV2, "")'
        params = ""
    script = f"""
local s = create_session ("{path}", "{name}", {RATE})
assert (s, "no session")
local tl = s:new_audio_track ({channels}, 2, nil, 1, "{name}", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tl:front ()
track:set_strict_io (true)
local proc = {plugin}
assert (not proc:isnil (), "Korvel is not in Ardour's plug-in list")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "Korvel was not inserted")
{params}
-- The track's output goes to the master bus unpanned, so the export holds the plug-in's samples.
track:panner_shell ():set_bypassed (true)
local pi = proc:to_insert ()
print ("KORVEL-IO", pi:input_streams ():n_audio (), pi:output_streams ():n_audio (),
       pi:natural_input_streams ():n_audio (), pi:natural_output_streams ():n_audio ())
s:save_state ("", false, false, false, false, false)
close_session ()
"""
    lua = os.path.join(workdir, name + ".lua")
    with open(lua, "w") as f:
        f.write(script)
    result = run([LUA, lua], env, cwd=workdir)
    io = [line for line in result.stdout.splitlines() if line.startswith("KORVEL-IO")]
    if result.returncode != 0 or not io:
        raise SystemExit(f"ardour7-lua could not make the {name} session:\n{result.stdout}")
    if kind == "LV2":
        set_lv2_state(path)
    return path, io[0]


def place_region(session_dir, name, source_path, channels):
    """Adds the file to the session's sources and a region of it at the start of the track."""
    audiofiles = os.path.join(session_dir, "interchange", name, "audiofiles")
    os.makedirs(audiofiles, exist_ok=True)
    shutil.copy(source_path, os.path.join(audiofiles, "source.wav"))
    frames = RATE * SECONDS
    # A length is a distance and the position it starts from.
    length = f"a{frames * (SUPERCLOCK_RATE // RATE)}@a0"

    file = os.path.join(session_dir, name + ".ardour")
    tree = ET.parse(file)
    root = tree.getroot()
    next_id = int(root.get("id-counter")) + 10
    sources = root.find("Sources")
    source_ids = []
    for ch in range(channels):
        source_ids.append(str(next_id))
        ET.SubElement(sources, "Source", {
            "name": "source.wav", "type": "audio", "id": str(next_id), "channel": str(ch)})
        next_id += 1

    def region(region_id, whole_file):
        attrs = {
            "name": "source", "muted": "0", "opaque": "1", "locked": "0", "automatic": "0",
            "whole-file": whole_file, "import": "0", "external": "0", "hidden": "0",
            "start": "a0", "length": length, "position": "a0", "sync-position": "a0",
            "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1", "shift": "1",
            "layering-index": "0", "envelope-active": "0", "default-fade-in": "0",
            "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
            "scale-amplitude": "1", "id": str(region_id), "type": "audio", "channels": str(channels)}
        for ch, sid in enumerate(source_ids):
            attrs[f"source-{ch}"] = sid
            attrs[f"master-source-{ch}"] = sid
        return attrs

    # Ardour keeps a whole-file region for every source, and the track's region refers to it.
    ET.SubElement(root.find("Regions"), "Region", region(next_id, "1"))
    playlist = next(p for p in root.find("Playlists") if p.get("name") == name)
    ET.SubElement(playlist, "Region", region(next_id + 1, "0"))
    # The export covers the session range.
    ET.SubElement(root.find("Locations"), "Location", {
        "id": str(next_id + 2), "name": "session", "start": "a0", "end": length.split("@")[0],
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    root.set("id-counter", str(next_id + 10))
    tree.write(file, xml_declaration=True, encoding="UTF-8")


def export(session_dir, name, out, env):
    # ardour7-export sometimes aborts at exit after writing a complete file; retry once if the
    # file is missing, and judge by the file, not the status.
    for _ in range(2):
        if os.path.exists(out):
            os.remove(out)
        result = run(["ardour7-export", "-b", "float", "-o", out, session_dir, name], env)
        if os.path.exists(out) and os.path.getsize(out) > 44:
            return
    raise SystemExit(f"ardour7-export wrote nothing for {name}:\n{result.stdout}")


def render(render_tool, source, out, env):
    args = [render_tool, source, "-o", out, "--bits", "32f", "-q"]
    for _, (pid, value) in SETTINGS.items():
        args += ["--param", f"{pid}={value}"]
    result = run(args, env)
    if result.returncode != 0:
        raise SystemExit("korvel-render failed:\n" + result.stdout)


def compare(label, got, want, frames):
    mismatches = sum(1 for i in range(frames) if got[i] != want[i])
    peak = max(abs(x) for x in got[:frames])
    print(f"{label}: peak {peak:.4f}, {mismatches} of {frames} samples differ")
    return mismatches == 0 and peak > 0.1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("render")
    parser.add_argument("workdir")
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--lv2")
    args = parser.parse_args()
    render_tool, workdir = os.path.abspath(args.render), os.path.abspath(args.workdir)
    home = os.path.join(workdir, "home")
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), **ARDOUR_ENV)
    env.pop("DISPLAY", None)
    env.pop("LV2_PATH", None)

    kinds = ["VST3"]
    install_vst3(os.path.abspath(args.vst3), home, env)
    if args.lv2:
        install_lv2(os.path.abspath(args.lv2), home)
        kinds.append("LV2")

    left, right = programme()
    ok = True
    for channels in (1, 2):
        layout = "mono" if channels == 1 else "stereo"
        source = os.path.join(workdir, f"{layout}-in.wav")
        float_wav.write(source, RATE, [left] if channels == 1 else [left, right])
        rendered = os.path.join(workdir, f"{layout}-render.wav")
        render(render_tool, source, rendered, env)
        _, _, want = float_wav.read(rendered)

        for kind in kinds:
            name = f"{kind.lower()}-{layout}"
            session, io = make_session(workdir, name, channels, kind, env)
            print(f"{kind}, {layout} track, strict I/O: Korvel in/out as configured, natural in/out: {io.split()[1:]}")
            place_region(session, name, source, channels)
            exported = os.path.join(workdir, f"{name}-ardour.wav")
            export(session, name, exported, env)

            _, _, got = float_wav.read(exported)
            frames = RATE * SECONDS
            if len(got[0]) < frames:
                print(f"{name}: the export holds {len(got[0])} frames, fewer than {frames}")
                ok = False
                continue
            for ch in range(channels):
                ok &= compare(f"{name} channel {ch}", got[ch], want[ch], frames)
    print("Ardour check", "passed" if ok else "FAILED")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
