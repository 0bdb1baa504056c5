// numpy arrays checked and viewed as the effect library's pictures.
#include "PictureArrays.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace morvalen::python {

namespace {

std::string Text(py::handle object) { return py::str(object).cast<std::string>(); }

// Joins the allowed channel counts for messages: {1, 3, 4} gives "1, 3 or 4" and {3, 4} gives "3
// or 4". `left` counts the items still to come, so ", " goes before the last two, " or " before
// the last and nothing after it.
std::string ChannelList(std::initializer_list<py::ssize_t> channels) {
    std::string list;
    std::size_t left = channels.size();
    for (const py::ssize_t c : channels) {
        list += std::to_string(c);
        --left;
        list += left > 1 ? ", " : left == 1 ? " or " : "";
    }
    return list;
}

// A two-dimensional array is a grey picture, one channel per pixel.
py::ssize_t ChannelsOf(const py::array &array) { return array.ndim() == 3 ? array.shape(2) : 1; }

py::module_ Numpy() { return py::module_::import("numpy"); }

}  // namespace

py::array CheckedPicture(py::handle object, std::string_view name, std::initializer_list<py::ssize_t> channels,
                         bool greyAllowed) {
    const std::string what(name);
    py::array array = py::array::ensure(object);
    // An empty handle from ensure means numpy could not make an array of the object.
    if (!array) throw py::type_error(what + " must be a numpy array of uint8, not " + Text(py::type::of(object)));
    if (!py::array_t<uint8_t>::check_(array))
        throw py::type_error(what + " must hold uint8 values, not " + Text(array.dtype()));
    // For a tile, with {1, 3, 4}, this reads "height x width, or height x width x 1, 3 or 4".
    const std::string expected =
        std::string(greyAllowed ? "height x width, or " : "") + "height x width x " + ChannelList(channels);
    // Two dimensions pass only when grey is allowed, with no channel check; three pass only when
    // the last axis equals one of `channels`. Any other number of dimensions fails.
    bool shaped = array.ndim() == 3 || (greyAllowed && array.ndim() == 2);
    if (shaped && array.ndim() == 3) {
        shaped = false;
        for (const py::ssize_t c : channels) shaped |= array.shape(2) == c;
    }
    if (!shaped)
        throw py::value_error(what + " must be an array of " + expected + ", not of shape " +
                              Text(array.attr("shape")));
    // The views carry width and height as int32_t, so larger axes are refused here before the
    // casts in ConstViewOf.
    constexpr py::ssize_t kLargest = std::numeric_limits<int32_t>::max();
    if (array.shape(0) < 1 || array.shape(1) < 1)
        throw py::value_error(what + " has no pixels: shape " + Text(array.attr("shape")));
    if (array.shape(0) > kLargest || array.shape(1) > kLargest)
        throw py::value_error(what + " is too large: shape " + Text(array.attr("shape")));
    return array;
}

py::array CheckedOutput(py::handle out, const py::array &picture) {
    py::array array = py::array::ensure(out);
    if (!array || !py::array_t<uint8_t>::check_(array))
        throw py::type_error("out must be a numpy array of uint8, not " +
                             (array ? Text(array.dtype()) : Text(py::type::of(out))));
    // Shapes are compared whole, channel axis included, so a 3-channel out cannot take a 4-channel
    // picture.
    if (!array.attr("shape").equal(picture.attr("shape")))
        throw py::value_error("out must have the picture's shape " + Text(picture.attr("shape")) + ", not " +
                              Text(array.attr("shape")));
    if (!array.writeable()) throw py::value_error("out is read-only");
    return array;
}

// A C-contiguous 10 x 20 x 3 array has strides (60, 3, 1) and passes. Its flipped view, (-60, 3,
// 1), also passes because rows are compared by absolute stride. Every other column, (60, 6, 1),
// fails. Axes of length 1 skip their test, since numpy may give them any stride.
bool WalkableInPlace(const py::array &array) {
    const py::ssize_t height = array.shape(0), width = array.shape(1), channels = ChannelsOf(array);
    const bool channelsTogether = channels == 1 || array.strides(2) == 1;
    const bool pixelsTogether = width == 1 || array.strides(1) == channels;
    const bool rowsApart = height == 1 || std::llabs(array.strides(0)) >= width * channels;
    return channelsTogether && pixelsTogether && rowsApart;
}

effect::PictureView ViewOf(py::array &array) {
    const effect::ConstPictureView view = ConstViewOf(array);
    return {static_cast<uint8_t *>(array.mutable_data()), view.width, view.height, view.stride, view.channels};
}

effect::ConstPictureView ConstViewOf(const py::array &array) {
    const auto width = static_cast<int32_t>(array.shape(1));
    const auto channels = static_cast<int32_t>(ChannelsOf(array));
    // The stride of a single row means nothing to numpy and may be anything, even 0.
    const std::ptrdiff_t stride = array.shape(0) == 1 ? std::ptrdiff_t{width} * channels : array.strides(0);
    return {static_cast<const uint8_t *>(array.data()), width, static_cast<int32_t>(array.shape(0)), stride, channels};
}

// Returns the very same array when it passes, so Paint can tell by identity whether the result
// must be copied back.
py::array Walkable(const py::array &array) {
    if (WalkableInPlace(array)) return array;
    return Numpy().attr("ascontiguousarray")(array);
}

// numpy.copyto takes the destination first, hence (to, from).
void CopyPixels(const py::array &from, py::array &to) { Numpy().attr("copyto")(to, from); }

// The pixels are left unset; Paint fills them with CopyPixels before painting.
py::array EmptyLike(const py::array &like) {
    return py::array(py::dtype::of<uint8_t>(), std::vector<py::ssize_t>(like.shape(), like.shape() + like.ndim()));
}

}  // namespace morvalen::python
