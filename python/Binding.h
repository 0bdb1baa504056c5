// The pieces of the compiled module morvalen._morvalen, each defined in a file of its own, and the
// docstrings that help() shows.
//
// What holds for the whole module: every function checks its arguments before it paints or
// changes anything, and raises TypeError for an argument of the wrong type, ValueError for a
// value the effect does not take (in the words morvalen-host prints), MemoryError when memory
// runs out. Nothing is kept between calls.
#ifndef MORVALEN_PYTHON_BINDING_H
#define MORVALEN_PYTHON_BINDING_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace morvalen::python {

namespace py = pybind11;

// paint() and the Cancelled exception.
void DefinePaint(py::module_ &module);

// controls(), looks(), values() and the Control and Look classes.
void DefineVocabulary(py::module_ &module);

// morvalen.paint; the arguments as the docstring below says.
py::array Paint(py::handle picture, py::handle look, py::handle settings, py::handle seed, bool contours,
                py::handle tile, py::handle progress, py::handle out);

// The effect library's words for a run that found no memory (PaintStatus::Refused carries no
// kind of its own), turned into MemoryError.
inline constexpr char kOutOfMemoryMessage[] = "Not enough memory for the picture";

inline constexpr char kPaintDoc[] =
    R"doc(paint(picture: numpy.ndarray, look: str | None = None, settings: Mapping[str, Any] | str | None = None, seed: int | None = None, contours: bool = False, tile: numpy.ndarray | None = None, progress: Callable[[str, float], bool | None] | None = None, *, out: numpy.ndarray | None = None) -> numpy.ndarray

Paint a picture with Image Morvalen and return the painted picture.

The same picture, look, settings and seed give the same pixels as
``morvalen-host --batch IN -o OUT --preset LOOK --set NAME=VALUE... --seed SEED``.

Parameters
----------
picture : numpy.ndarray
    uint8, height x width x 3 (red, green, blue) or x 4 (with alpha), in any strides: a
    crop or a flipped view is painted as it looks. It is not modified (unless it is also
    ``out``). Alpha is never changed.
look : str, optional
    A bundled look (``looks()``), applied first.
settings : mapping or str, optional
    Controls of the tool window by name (``controls()``), applied after the look, in order:
    a mapping such as ``{"edItera": 300, "chkContourFix": True, "listSack": [0, 2],
    "trackSeedRange": (40, 180)}`` or a text in the --set language,
    ``"edItera=300 chkContourFix=1 listSack=0,2"``.
seed : int, optional
    0 to 2**64 - 1; the same seed paints the same pixels. None takes one from the clock.
contours : bool
    Hand the effect the picture's contour map, as ``morvalen-host --contours`` does: contour
    seeding and the contour fix read it.
tile : numpy.ndarray, optional
    The background tile of the tile-guided rule, as ``morvalen-host --tile`` gives it: uint8,
    height x width (grey) or height x width x 1, 3 or 4.
progress : callable, optional
    Called as ``progress(stage, fraction)`` on the calling thread, with the GIL held: stage is
    "seeding", "infecting" or "post-processing", fraction goes from 0.0 to 1.0 in each. A
    false return value other than None (``False``) stops the run and paint raises Cancelled;
    an exception it raises stops the run and comes out of paint.
out : numpy.ndarray, optional
    Paint into this array instead of a new one: uint8, the picture's shape, writable, in any
    strides. ``out=picture`` paints in place.

Returns
-------
numpy.ndarray
    The painted picture: a new C-contiguous array, or ``out``.

Raises
------
TypeError
    An argument of the wrong type, such as a picture that is not uint8.
ValueError
    A picture of another shape, an unknown look, a setting or value the tool window does not
    take (with morvalen-host's message for --set), "Seed sack empty!" when no rule is checked.
Cancelled
    The progress callable returned False.
MemoryError
    Not enough memory for the working pictures (about 8 bytes a pixel).

Notes
-----
The GIL is released while the effect runs, so threads paint in parallel; each call has its own
working memory. Ctrl+C stops a run on the main thread. When paint raises, ``picture`` is as it
was, and ``out`` holds either its old pixels (an argument was refused) or the picture unpainted.

Examples
--------
>>> painted = morvalen.paint(photo, look="impasto", settings={"edMomentWindow": 30}, seed=7)
)doc";

}  // namespace morvalen::python

#endif
