#!/usr/bin/env python3
"""Paints every picture of a folder with Image Morvalen, a process per core.

    paint_folder.py IN_FOLDER OUT_FOLDER [--look NAME] [--set "NAME=VALUE ..."] [--seed N] [--jobs N]

Pictures are read and written with Pillow, in any format it knows (PNG, JPEG, TIFF, WebP, ...);
each result takes its input's name in OUT_FOLDER. Transparency is kept; grey and palette
pictures are painted in colour. --set takes settings in the language of morvalen-host --set,
--seed makes the run repeatable (the same seed for every picture). A result goes to a temporary
file beside its target and is renamed over it once complete, so a stopped run leaves no half
picture behind, and no result ever replaces an input.
"""

import argparse
import concurrent.futures
import os
import pathlib
import sys
import tempfile
import time

import numpy as np
from PIL import Image

import morvalen

# Results get the permissions a new file would get.
_UMASK = os.umask(0)
os.umask(_UMASK)


def write_replacing(target: pathlib.Path, save) -> None:
    """The one way this program writes a file: `save(file)` writes a temporary file beside
    `target`, which replaces `target` only when it is complete."""
    descriptor, temporary = tempfile.mkstemp(dir=target.parent, prefix=f".{target.name}.", suffix=".part")
    try:
        with os.fdopen(descriptor, "wb") as file:
            save(file)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o666 & ~_UMASK)
        os.replace(temporary, target)
    except BaseException:
        pathlib.Path(temporary).unlink(missing_ok=True)
        raise


def paint_file(source: pathlib.Path, target: pathlib.Path, look: str | None, settings: str | None,
               seed: int | None) -> float:
    """Paints one picture into `target`; the seconds it took."""
    started = time.perf_counter()
    with Image.open(source) as image:
        file_format = image.format
        has_alpha = "A" in image.getbands() or "transparency" in image.info
        picture = np.asarray(image.convert("RGBA" if has_alpha else "RGB"))
    painted = morvalen.paint(picture, look, settings, seed)
    result = Image.fromarray(painted)
    write_replacing(target, lambda file: result.save(file, format=file_format))
    return time.perf_counter() - started


def pictures_in(folder: pathlib.Path) -> list[pathlib.Path]:
    known = Image.registered_extensions()
    return sorted(p for p in folder.iterdir() if p.is_file() and p.suffix.lower() in known)


def main() -> int:
    parser = argparse.ArgumentParser(description="Paints every picture of a folder with Image Morvalen.")
    parser.add_argument("input", type=pathlib.Path, help="folder of pictures")
    parser.add_argument("output", type=pathlib.Path, help="folder for the results (made when missing)")
    parser.add_argument("--look", help="a bundled look: " + ", ".join(look.name for look in morvalen.looks()))
    parser.add_argument("--set", dest="settings", help='settings in the --set language, "edItera=300 listSack=0,2"')
    parser.add_argument("--seed", type=int, help="the seed of every run (default: from the clock)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="processes at once (default: one a core)")
    arguments = parser.parse_args()

    try:
        morvalen.values(arguments.look, arguments.settings)  # refuse bad settings before any work
    except ValueError as refused:
        parser.error(str(refused))
    sources = pictures_in(arguments.input)
    arguments.output.mkdir(parents=True, exist_ok=True)
    targets = [arguments.output / source.name for source in sources]
    for source, target in zip(sources, targets):
        if target.exists() and any(target.samefile(s) for s in sources):
            parser.error(f"{target} would replace an input; choose another output folder")

    failed = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, arguments.jobs)) as pool:
        runs = {pool.submit(paint_file, source, target, arguments.look, arguments.settings, arguments.seed): source
                for source, target in zip(sources, targets)}
        for run in concurrent.futures.as_completed(runs):
            try:
                print(f"{runs[run].name}: {run.result():.2f} s")
            except Exception as error:  # one picture's failure does not stop the others
                failed += 1
                print(f"{runs[run].name}: {error}", file=sys.stderr)
    print(f"{len(sources) - failed} of {len(sources)} pictures painted into {arguments.output}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
