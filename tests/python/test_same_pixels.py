"""paint() paints what morvalen-host --batch paints with the real module, byte for byte: the same
picture, look, settings and seed, over every bundled look, settings given as a mapping and as a
text, contours and a background tile, and a picture of one pixel."""

import numpy as np
import pytest

import morvalen

SEED = 4242

# id: (picture, look, settings for paint(), the same settings as --set items, contours, tile)
CASES = {
    **{f"look-{look.name}": ("face", look.name, None, (), False, False) for look in morvalen.looks()},
    "one-pixel": ("one-pixel", None, None, (), False, False),
    "settings-as-mapping": (
        "face",
        None,
        {
            "rbtSeedRange": True,
            "trackSeedRange": (40, 180),
            "listSack": [9, 10, 11],
            "chkIntensitySlope": 1,
            "edLowerSlope": -1.25,
            "edUpperSlope": np.float32(2.5),
            "listSack.currentRow": 9,
            "Shape1": False,
            "colorPicker": "#203040",
            "chkInactiveColor": np.bool_(True),
        },
        ("rbtSeedRange=1", "trackSeedRange=40:180", "listSack=9,10,11", "chkIntensitySlope=1", "edLowerSlope=-1.25",
         "edUpperSlope=2.5", "listSack.currentRow=9", "Shape1=0", "colorPicker=#203040", "chkInactiveColor=1"),
        False,
        False,
    ),
    "look-then-text-contours-tile": (
        "face",
        "stained-glass",
        'rbtSeedContour=1 chkContourFix=1 "listSack=2,8"',
        ("rbtSeedContour=1", "chkContourFix=1", "listSack=2,8"),
        True,
        True,
    ),
}


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_paint_equals_the_host(case, face, host_batch):
    picture_name, look, settings, items, contours, use_tile = case
    picture = face[30:31, 40:41] if picture_name == "one-pixel" else face
    tile = face[10:19, 20:33] if use_tile else None

    host = host_batch(picture, SEED, look, items, contours, tile)
    assert host.returncode == 0, host.stderr
    painted = morvalen.paint(picture, look, settings, SEED, contours, tile)

    assert painted.shape == host.picture.shape
    assert np.array_equal(painted, host.picture)
    if picture_name != "one-pixel":
        assert not np.array_equal(painted, picture), "nothing was painted"


@pytest.mark.parametrize(
    "look, item",
    [(None, "nosuch=1"), (None, "listSack=0,99"), (None, "colorPicker=#zz"), (None, "edRadius=1"),
     (None, "listSack=none"), ("impasto", "trackVaryProb=101")],
)
def test_refused_settings_raise_the_hosts_message(look, item, face, host_batch):
    host = host_batch(face[:8, :8], look=look, items=[item])
    assert host.returncode != 0

    with pytest.raises(ValueError) as refused:
        morvalen.paint(face[:8, :8], look, item, seed=1)
    assert str(refused.value) in host.stderr
