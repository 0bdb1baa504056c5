#!/usr/bin/env python3
"""Turns a Krita Python plug-in on or off in kritarc, where Krita keeps [python] enable_NAME=true.

    kritarc.py KRITARC NAME [--off]

Only that one line changes (--off removes it); every other line of the file stays as it was. The
file is written whole beside the old one and renamed over it, so a failure leaves the old file.
Krita reads kritarc when it starts: close Krita first, or restart it after.
"""

import os
import pathlib
import sys
import tempfile

GROUP = "[python]"


def with_plugin(text: str, name: str, on: bool) -> str:
    """`text`, a kritarc, with the plug-in `name` turned on (or its line removed)."""
    key = f"enable_{name}"
    lines = text.splitlines(keepends=True)
    if lines and not lines[-1].endswith("\n"):
        lines[-1] += "\n"
    group = [i for i, line in enumerate(lines) if line.strip() == GROUP]
    if not group:
        if not on:
            return "".join(lines)
        return "".join(lines) + ("\n" if lines and lines[-1].strip() else "") + f"{GROUP}\n{key}=true\n"
    start = group[0] + 1
    end = next((i for i in range(start, len(lines)) if lines[i].lstrip().startswith("[")), len(lines))
    entries = [i for i in range(start, end) if lines[i].split("=", 1)[0].strip() == key]
    if entries:
        lines[entries[0]] = f"{key}=true\n" if on else ""
        return "".join(lines)
    if on:
        while end > start and not lines[end - 1].strip():
            end -= 1
        lines.insert(end, f"{key}=true\n")
    return "".join(lines)


def write_replacing(path: pathlib.Path, text: str) -> None:
    """Writes `text` into a new file beside `path` and renames it over `path`, keeping its mode."""
    path.parent.mkdir(parents=True, exist_ok=True)
    mode = path.stat().st_mode & 0o7777 if path.exists() else 0o600
    descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".new")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        pathlib.Path(temporary).unlink(missing_ok=True)
        raise


def main(arguments: list[str]) -> int:
    if len(arguments) not in (2, 3) or (len(arguments) == 3 and arguments[2] != "--off"):
        print("usage: kritarc.py KRITARC NAME [--off]", file=sys.stderr)
        return 2
    path, name, on = pathlib.Path(arguments[0]), arguments[1], len(arguments) == 2
    # Resolved, so that a kritarc that is a link keeps being one.
    path = path.resolve() if path.is_symlink() else path
    text = path.read_text(encoding="utf-8") if path.exists() else ""
    changed = with_plugin(text, name, on)
    if changed != text:
        write_replacing(path, changed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
