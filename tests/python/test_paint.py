"""morvalen.paint on arrays of every layout: views in any strides, alpha, painting into `out`,
progress and cancel, threads, and the arguments it refuses."""

import threading

import numpy as np
import pytest

import morvalen

SEED = 77


@pytest.fixture(scope="module")
def photo(face) -> np.ndarray:
    """The sample crop with an odd width, so that rows are not a multiple of 4 bytes."""
    return face[:, :95].copy()


def _views(photo: np.ndarray) -> dict:
    rgba = np.dstack([photo, np.arange(photo.size // 3, dtype=np.uint32).reshape(photo.shape[:2]).astype(np.uint8)])
    return {
        "crop": photo[11:60, 7:90],
        "flipped-rows": photo[::-1],
        "flipped-columns": photo[:, ::-1],
        "every-other-pixel": photo[::2, ::2],
        "channels-reversed": photo[:, :, ::-1],
        "column-major": np.asfortranarray(photo),
        "rgb-of-rgba": rgba[:, :, :3],
        "rgba-flipped-rows": rgba[::-1],
    }


VIEWS = ["crop", "flipped-rows", "flipped-columns", "every-other-pixel", "channels-reversed", "column-major",
         "rgb-of-rgba", "rgba-flipped-rows"]


@pytest.mark.parametrize("view_name", VIEWS)
@pytest.mark.parametrize("into", ["new array", "out=view", "out=separate"])
def test_a_view_paints_as_its_copy(photo, view_name, into):
    view = _views(photo.copy())[view_name]
    before = view.copy()
    expected = morvalen.paint(before, seed=SEED, look="mosaic")

    if into == "new array":
        painted = morvalen.paint(view, seed=SEED, look="mosaic")
        assert np.array_equal(view, before), "the picture was written"
        assert painted.flags.c_contiguous
    elif into == "out=view":
        painted = morvalen.paint(view, seed=SEED, look="mosaic", out=view)
        assert painted is view
    else:
        out = np.zeros_like(view)[::-1, ::-1]
        painted = morvalen.paint(view, seed=SEED, look="mosaic", out=out)
        assert painted is out
        assert np.array_equal(view, before), "the picture was written"
    assert np.array_equal(painted, expected)


def test_painting_in_place_writes_only_the_view(photo):
    whole = photo.copy()
    crop = whole[10:50, 20:70]
    expected = morvalen.paint(crop, seed=SEED)

    morvalen.paint(crop, seed=SEED, out=crop)

    outside = np.ones(whole.shape[:2], bool)
    outside[10:50, 20:70] = False
    assert np.array_equal(whole[outside], photo[outside])
    assert np.array_equal(crop, expected)


def test_alpha_is_kept_and_does_not_change_the_painting(photo):
    alpha = np.random.default_rng(5).integers(0, 256, photo.shape[:2], dtype=np.uint8)
    rgba = np.dstack([photo, alpha])

    painted = morvalen.paint(rgba, seed=SEED)

    assert painted.shape == rgba.shape
    assert np.array_equal(painted[:, :, 3], alpha)
    assert np.array_equal(painted[:, :, :3], morvalen.paint(photo, seed=SEED))


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("shape", [(1, 1), (1, 7), (7, 1)], ids=["1x1", "one-row", "one-column"])
def test_the_smallest_pictures(channels, shape):
    picture = np.full((*shape, channels), 200, np.uint8)
    picture[..., 0] = np.arange(picture[..., 0].size).reshape(shape)
    strided = np.zeros((shape[0] * 3, shape[1] * 2, channels + 1), np.uint8)[::3, ::2, :channels]
    strided[...] = picture

    painted = morvalen.paint(picture, seed=SEED)

    assert painted.shape == picture.shape
    assert np.array_equal(morvalen.paint(strided, seed=SEED), painted)
    flipped = picture[::-1, ::-1]
    assert np.array_equal(morvalen.paint(flipped, seed=SEED), morvalen.paint(flipped.copy(), seed=SEED))


def test_the_same_seed_repeats_and_another_differs(photo):
    first = morvalen.paint(photo, seed=2**64 - 1)
    assert np.array_equal(morvalen.paint(photo, seed=2**64 - 1), first)
    assert not np.array_equal(morvalen.paint(photo, seed=0), first)


def test_progress_reports_each_stage_in_order(photo):
    reports = []

    morvalen.paint(photo, seed=SEED, progress=lambda stage, fraction: reports.append((stage, fraction)))

    stages = [stage for stage, _ in reports]
    assert sorted(set(stages), key=stages.index) == ["seeding", "infecting", "post-processing"]
    assert stages == sorted(stages, key=["seeding", "infecting", "post-processing"].index)
    for stage in set(stages):
        fractions = [fraction for s, fraction in reports if s == stage]
        assert fractions[0] == 0.0 and fractions[-1] == 1.0
        assert fractions == sorted(fractions)


class Stop(Exception):
    pass


def _stop(stage, fraction):
    if stage == "infecting" and fraction > 0:
        raise Stop()


@pytest.mark.parametrize(
    "progress, raised",
    [
        (lambda stage, fraction: stage != "infecting" or fraction == 0, morvalen.Cancelled),
        (lambda stage, fraction: 0 if stage == "post-processing" else None, morvalen.Cancelled),
        (_stop, Stop),
        (lambda stage, fraction: np.zeros(2), ValueError),
    ],
    ids=["False", "zero", "raises", "answer-without-truth"],
)
def test_a_stopped_run_writes_nothing(photo, progress, raised):
    picture = photo.copy()
    stopped, late_calls = [], []

    def watched(stage, fraction):
        if stopped:
            late_calls.append(stage)
        try:
            answer = progress(stage, fraction)
        except Exception:
            stopped.append(stage)
            raise
        if answer is not None and (isinstance(answer, np.ndarray) or not answer):
            stopped.append(stage)
        return answer

    with pytest.raises(raised):
        morvalen.paint(picture, seed=SEED, progress=watched, out=picture)
    assert np.array_equal(picture, photo)
    assert late_calls == []


def test_cancelled_is_an_exception_of_its_own():
    assert issubclass(morvalen.Cancelled, Exception)
    assert not issubclass(morvalen.Cancelled, (ValueError, RuntimeError))


def test_two_threads_at_once_paint_as_one_after_the_other(face):
    pictures = [np.ascontiguousarray(np.tile(face, (3, 3, 1))), np.ascontiguousarray(np.tile(face[::-1], (3, 2, 1)))]
    jobs = [(pictures[0], "impasto", 1), (pictures[1], "stained-glass", 2)]
    one_after_the_other = [morvalen.paint(p, look, seed=seed) for p, look, seed in jobs]

    results = [None, None]
    start = threading.Barrier(2)

    def work(index):
        picture, look, seed = jobs[index]
        start.wait()
        results[index] = morvalen.paint(picture, look, seed=seed)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    for result, expected in zip(results, one_after_the_other):
        assert np.array_equal(result, expected)


SMALL = np.zeros((4, 5, 3), np.uint8)

REFUSED = {
    "float-picture": ({"picture": SMALL.astype(np.float32)}, TypeError, "uint8"),
    "list-picture": ({"picture": [[1, 2, 3]]}, TypeError, "uint8"),
    "str-picture": ({"picture": "a picture"}, TypeError, "uint8"),
    "grey-picture": ({"picture": SMALL[:, :, 0]}, ValueError, r"height x width x 3 or 4.*shape \(4, 5\)"),
    "two-channels": ({"picture": np.zeros((4, 5, 2), np.uint8)}, ValueError, "3 or 4"),
    "no-rows": ({"picture": SMALL[:0]}, ValueError, "no pixels"),
    "unknown-look": ({"look": "no-such-look"}, ValueError, "no-such-look: no bundled look"),
    "look-not-str": ({"look": 3}, TypeError, "look must be a str"),
    "value-none": ({"settings": {"edItera": None}}, TypeError, "edItera: a NoneType is no setting"),
    "list-for-number": ({"settings": {"edItera": [1, 2]}}, TypeError, "takes no list"),
    "name-not-str": ({"settings": {3: 1}}, TypeError, "control name is a str"),
    "name-with-equals": ({"settings": {"edItera=4": 1}}, ValueError, "no control name"),
    "settings-list": ({"settings": ["edItera=4"]}, TypeError, "mapping"),
    "open-quote": ({"settings": 'edItera="300'}, ValueError, "quote"),
    "empty-sack": ({"settings": {"listSack": []}}, ValueError, "Seed sack empty!"),
    "negative-seed": ({"seed": -1}, ValueError, r"0 and 2\*\*64 - 1"),
    "seed-too-large": ({"seed": 2**64}, ValueError, r"0 and 2\*\*64 - 1"),
    "float-seed": ({"seed": 1.5}, TypeError, "seed must be an int"),
    "bool-seed": ({"seed": True}, TypeError, "seed must be an int"),
    "tile-two-channels": ({"tile": np.zeros((3, 3, 2), np.uint8)}, ValueError, "tile must be"),
    "progress-not-callable": ({"progress": 3}, TypeError, "callable"),
    "out-other-shape": ({"out": np.zeros((5, 4, 3), np.uint8)}, ValueError, "picture's shape"),
    "out-not-uint8": ({"out": np.zeros((4, 5, 3), np.int16)}, TypeError, "out must be"),
    "out-read-only": ({"out": np.broadcast_to(SMALL[:1], (4, 5, 3))}, ValueError, "read-only"),
}


@pytest.mark.parametrize("arguments, raised, message", REFUSED.values(), ids=REFUSED.keys())
def test_refused_arguments(arguments, raised, message):
    out = arguments.get("out")
    out_before = None if out is None else out.copy()

    with pytest.raises(raised, match=message):
        morvalen.paint(**{"picture": SMALL, "seed": 1, **arguments})
    if out_before is not None:
        assert np.array_equal(out, out_before)
