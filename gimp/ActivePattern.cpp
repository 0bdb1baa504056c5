// Reading the active pattern's pixels.
#include "ActivePattern.h"

#include "GimpHandles.h"

#include <libgimp/gimp.h>

#include <cstring>
#include <new>

namespace gimphost {

PatternPixels ActivePattern() {
    const GMemory<gchar> name(gimp_context_get_pattern());
    if (!name) return {};
    gint width = 0, height = 0, bpp = 0, bytes = 0;
    guint8 *data = nullptr;
    const bool found = gimp_pattern_get_pixels(name.get(), &width, &height, &bpp, &bytes, &data);
    // The pixel array is owned from here on, so each early return below frees it.
    const GMemory<guint8> owned(data);
    // The size test is done in 64 bits so a large pattern cannot overflow int: 50000 x 50000 x 4
    // is 10,000,000,000, far past int's range. A buffer shorter than width x height x bpp is
    // refused.
    if (!found || width <= 0 || height <= 0 || bpp < 1 || bpp > 4 ||
        static_cast<int64_t>(bytes) < int64_t{width} * height * bpp)
        return {};
    PatternPixels pattern;
    pattern.width = width;
    pattern.height = height;
    // A bpp of 2 is grey with alpha and becomes one channel; 1, 3 and 4 keep their count.
    pattern.channels = bpp == 2 ? 1 : bpp;
    try {
        pattern.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              static_cast<std::size_t>(pattern.channels));
    } catch (const std::bad_alloc &) {
        return {};
    }
    if (bpp == 2) {
        // Takes the first byte of each two-byte pixel, the grey, and drops the alpha.
        for (std::size_t i = 0; i < pattern.pixels.size(); ++i) pattern.pixels[i] = data[2 * i];
    } else {
        std::memcpy(pattern.pixels.data(), data, pattern.pixels.size());
    }
    return pattern;
}

}  // namespace gimphost
