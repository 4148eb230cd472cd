"""Prints what a Wine prefix holds that an installer could have made, one sorted line each, so two
snapshots compare with diff:
  - every folder and file of drive C (files with their size), except the users' temporary
    folders, where an uninstaller leaves its own copy until Windows restarts;
  - every registry key whose path names Korvel, with all its values, and any other value that
    names Korvel.
Read the registry after `wineserver -w`: Wine writes it to the prefix's files when it stops.

  prefix_snapshot.py WINEPREFIX
"""
import os
import sys


def files(drive):
    for folder, subfolders, names in os.walk(drive):
        relative = os.path.relpath(folder, drive)
        parts = relative.split(os.sep)
        if len(parts) >= 3 and parts[0] == "users" and parts[2] == "Temp":
            subfolders[:] = []
            continue
        if relative != ".":
            yield f"folder {relative}"
        for name in names:
            path = os.path.join(folder, name)
            size = os.lstat(path).st_size
            yield f"file {os.path.join(relative, name) if relative != '.' else name} {size}"


def registry_entries(path):
    """(key, value line) pairs of a Wine registry file; a key with no values gives (key, None)."""
    key, values, pending = None, [], ""
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = pending + raw.rstrip("\n")
            if line.endswith("\\") and key is not None and not line.startswith("["):
                pending = line[:-1]   # a long value continues on the next line
                continue
            pending = ""
            if line.startswith("["):
                if key is not None:
                    yield from ((key, v) for v in values or [None])
                key, values = line[1:line.index("]")], []
            elif key is not None and line and not line.startswith("#"):
                values.append(line)
    if key is not None:
        yield from ((key, v) for v in values or [None])


def registry(prefix):
    for hive in ("system.reg", "user.reg"):
        for key, value in registry_entries(os.path.join(prefix, hive)):
            if "korvel" in key.lower():
                yield f"key {hive} [{key}]" + (f" {value}" if value else "")
            elif value and "korvel" in value.lower():
                yield f"value {hive} [{key}] {value}"


def main():
    prefix = sys.argv[1]
    lines = list(files(os.path.join(prefix, "drive_c"))) + list(registry(prefix))
    print("\n".join(sorted(lines)))


if __name__ == "__main__":
    main()
