"""krita/kritarc.py turns one plug-in on or off and leaves every other line of kritarc alone."""

import pathlib
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "krita"))
from kritarc import with_plugin  # noqa: E402

ON = "enable_image_morvalen=true\n"
CASES = {
    "no file yet": ("", True, "[python]\n" + ON),
    "no python group": ("[General]\na=1\n", True, "[General]\na=1\n\n[python]\n" + ON),
    "last line without newline": ("[General]\na=1", True, "[General]\na=1\n\n[python]\n" + ON),
    "group with others, then another group": (
        "[python]\nenable_other=true\n\n[Theme]\nx=y\n", True, "[python]\nenable_other=true\n" + ON + "\n[Theme]\nx=y\n"),
    "off before": ("[python]\nenable_image_morvalen=false\nenable_other=true\n", True,
                   "[python]\n" + ON + "enable_other=true\n"),
    "already on": ("[python]\n" + ON, True, "[python]\n" + ON),
    "key of the same name in another group": ("[Other]\nenable_image_morvalen=false\n", True,
                                              "[Other]\nenable_image_morvalen=false\n\n[python]\n" + ON),
    "turned off": ("[python]\nenable_other=true\n" + ON + "[Theme]\n", False, "[python]\nenable_other=true\n[Theme]\n"),
    "turned off, never on": ("[General]\n", False, "[General]\n"),
}


@pytest.mark.parametrize("before, on, after", CASES.values(), ids=CASES.keys())
def test_one_line_changes(before, on, after):
    assert with_plugin(before, "image_morvalen", on) == after


def test_the_file_is_replaced_through_a_link_keeping_its_mode(tmp_path):
    target = tmp_path / "real-kritarc"
    target.write_text("[General]\na=1\n")
    target.chmod(0o640)
    link = tmp_path / "kritarc"
    link.symlink_to(target)

    done = subprocess.run([sys.executable, str(pathlib.Path(sys.modules["kritarc"].__file__)), str(link),
                           "image_morvalen"], capture_output=True, text=True)

    assert done.returncode == 0, done.stderr
    assert link.is_symlink()
    assert target.read_text() == "[General]\na=1\n\n[python]\n" + ON
    assert target.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kritarc", "real-kritarc"]
