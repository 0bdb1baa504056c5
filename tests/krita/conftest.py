"""The Krita plug-in's tests run the plug-in inside a headless Krita (kritarunner) and hold what it
leaves against morvalen-host --batch. ctest sets KRITARUNNER, KRITA_HOME (a private home, kept
from run to run so that Krita's first start, which builds its resource cache, is paid once),
KRITA_PYTHONPATH (the morvalen module, the plug-in and this folder) and the reference host."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "python"))
