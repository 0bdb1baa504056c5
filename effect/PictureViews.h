// What the library checks of a caller's picture before it touches a pixel, and how it walks one.
#ifndef MORVALEN_EFFECT_PICTURE_VIEWS_H
#define MORVALEN_EFFECT_PICTURE_VIEWS_H

#include "morvalen/Effect.h"

#include <cstdlib>
#include <initializer_list>

namespace morvalen::effect {

// Pixels present, a row and a column at least, a channel count among `channels`, and rows that do
// not overlap: |stride| at least width * channels, without overflow.
inline bool Takes(const ConstPictureView &view, std::initializer_list<int32_t> channels) {
    bool known = false;
    for (const int32_t c : channels) known |= view.channels == c;
    if (!known || view.pixels == nullptr || view.width <= 0 || view.height <= 0) return false;
    const auto rowBytes = static_cast<std::ptrdiff_t>(view.width) * view.channels;
    return view.stride >= rowBytes || (view.stride < 0 && view.stride != PTRDIFF_MIN && -view.stride >= rowBytes);
}

inline bool SameSize(const ConstPictureView &a, const ConstPictureView &b) {
    return a.width == b.width && a.height == b.height;
}

// Row y of a picture, counted from the row at `pixels`.
inline const uint8_t *RowOf(const ConstPictureView &view, int32_t y) {
    return view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
}
inline uint8_t *RowOf(const PictureView &view, int32_t y) {
    return view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
}

// Where red and blue lie in a pixel of three or four channels.
struct ChannelPlaces {
    int32_t red, blue;
};
inline ChannelPlaces PlacesOf(ChannelOrder order) {
    return order == ChannelOrder::Rgb ? ChannelPlaces{0, 2} : ChannelPlaces{2, 0};
}

}  // namespace morvalen::effect

#endif
