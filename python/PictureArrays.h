// numpy arrays as the effect library's pictures.
//
// What holds for everything here:
// - A picture is a numpy array of uint8, height x width x channels, in any strides. The library
//   walks it through a view when its pixels lie side by side in each row (channel stride 1, pixel
//   stride = channels); rows may be any number of bytes apart, negative too (a flipped view).
//   Anything else is copied once into a C-contiguous array.
// - An array the call cannot take raises TypeError (not an array of uint8) or ValueError (shape,
//   size, a read-only output) naming the argument, before any pixel is touched.
// - Every function here needs the GIL.
#ifndef MORVALEN_PYTHON_PICTURE_ARRAYS_H
#define MORVALEN_PYTHON_PICTURE_ARRAYS_H

#include "morvalen/Effect.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string_view>

namespace morvalen::python {

namespace py = pybind11;

// `object` as a uint8 array of `dimensions` (2 or 3) whose last axis, when there are 3, holds one
// of `channels`; no copy when it is already an array. `name` is the argument's name for messages.
py::array CheckedPicture(py::handle object, std::string_view name, std::initializer_list<py::ssize_t> channels,
                         bool greyAllowed = false);

// A writable array of the picture's shape and dtype (`out`), checked as above and for being
// writable.
py::array CheckedOutput(py::handle out, const py::array &picture);

// Whether the library can walk `array` in place.
bool WalkableInPlace(const py::array &array);

// The library's view of a writable array that WalkableInPlace takes.
effect::PictureView ViewOf(py::array &array);

// The library's read-only view of an array that WalkableInPlace takes (1, 3 or 4 channels; a
// two-dimensional array is one channel).
effect::ConstPictureView ConstViewOf(const py::array &array);

// A C-contiguous copy of `array`, or `array` itself when the library can walk it already.
py::array Walkable(const py::array &array);

// Copies `from` into `to` (the same shape; they may overlap).
void CopyPixels(const py::array &from, py::array &to);

// A new C-contiguous array of the shape and dtype of `like`.
py::array EmptyLike(const py::array &like);

}  // namespace morvalen::python

#endif
