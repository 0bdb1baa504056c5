// What a host computes from a picture for the module: its grey values, its contour map and its
// dominant colour. Each reads the picture once, row by row, and never writes outside its output.
#include "PictureViews.h"
#include "TextForms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace morvalen::effect {

namespace {

// Grey values of one row of `width` pixels: a copy for grey pictures, GrayOf otherwise.
void GrayRow(const uint8_t *in, int32_t channels, ChannelPlaces places, int32_t width, uint8_t *out) {
    if (channels == 1) {
        std::memcpy(out, in, static_cast<std::size_t>(width));
        return;
    }
    for (int32_t x = 0; x < width; ++x, in += channels) out[x] = GrayOf(in[places.red], in[1], in[places.blue]);
}

}  // namespace

bool GrayPicture(const ConstPictureView &picture, const PictureView &gray, ChannelOrder order) {
    if (!Takes(picture, {1, 3, 4}) || !Takes(gray, {1}) || !SameSize(picture, gray)) return false;
    for (int32_t y = 0; y < picture.height; ++y)
        GrayRow(RowOf(picture, y), picture.channels, PlacesOf(order), picture.width, RowOf(gray, y));
    return true;
}

bool ContourMap(const ConstPictureView &picture, const PictureView &edges, ChannelOrder order) {
    if (!Takes(picture, {1, 3, 4}) || !Takes(edges, {1}) || !SameSize(picture, edges)) return false;
    const int32_t width = picture.width, height = picture.height;

    // Grey rows with one repeated pixel on each side, so the inner loop needs no border test.
    const std::size_t paddedWidth = static_cast<std::size_t>(width) + 2;
    std::vector<uint8_t> gray(paddedWidth * static_cast<std::size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *out = gray.data() + static_cast<std::size_t>(y) * paddedWidth;
        GrayRow(RowOf(picture, y), picture.channels, PlacesOf(order), width, out + 1);
        out[0] = out[1];
        out[width + 1] = out[width];
    }

    // The magnitude only depends on |gx| and |gy|, each at most 1020: one table of squares.
    std::array<int32_t, 1021> squares{};
    for (int32_t i = 0; i < 1021; ++i) squares[static_cast<std::size_t>(i)] = i * i;

    for (int32_t y = 0; y < height; ++y) {
        // Either row order gives the same map: flipping the rows only flips the sign of gy.
        const uint8_t *above = gray.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * paddedWidth;
        const uint8_t *row = gray.data() + static_cast<std::size_t>(y) * paddedWidth;
        const uint8_t *below = gray.data() + static_cast<std::size_t>(std::min(y + 1, height - 1)) * paddedWidth;
        uint8_t *out = RowOf(edges, y);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t gx = (above[x + 2] + 2 * row[x + 2] + below[x + 2]) - (above[x] + 2 * row[x] + below[x]);
            const int32_t gy =
                (below[x] + 2 * below[x + 1] + below[x + 2]) - (above[x] + 2 * above[x + 1] + above[x + 2]);
            const int32_t sum =
                squares[static_cast<std::size_t>(std::abs(gx))] + squares[static_cast<std::size_t>(std::abs(gy))];
            // 255.5^2: anything above rounds to 255 or more.
            out[x] = sum >= 65280 ? 255 : static_cast<uint8_t>(std::lround(std::sqrt(static_cast<float>(sum))));
        }
    }
    return true;
}

uint32_t DominantColor(const ConstPictureView &picture, ChannelOrder order) {
    if (!Takes(picture, {1, 3, 4})) return 0;
    struct Bin {
        uint32_t count = 0;
        uint64_t blue = 0, green = 0, red = 0;
    };
    // Bins by blue, then green, then red, 4 bits each: a tie goes to the lower bin in this order.
    std::vector<Bin> bins(16 * 16 * 16);
    const ChannelPlaces places = PlacesOf(order);
    const int32_t step = picture.channels;
    const int32_t red = step == 1 ? 0 : places.red, green = step == 1 ? 0 : 1, blue = step == 1 ? 0 : places.blue;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t *pixel = RowOf(picture, y);
        for (int32_t x = 0; x < picture.width; ++x, pixel += step) {
            Bin &bin =
                bins[static_cast<std::size_t>((pixel[blue] >> 4) << 8 | (pixel[green] >> 4) << 4 | (pixel[red] >> 4))];
            ++bin.count;
            bin.blue += pixel[blue];
            bin.green += pixel[green];
            bin.red += pixel[red];
        }
    }
    const auto fullest =
        std::max_element(bins.begin(), bins.end(), [](const Bin &a, const Bin &b) { return a.count < b.count; });
    if (fullest->count == 0) return 0;
    const auto mean = [&](uint64_t sum) { return static_cast<uint32_t>((sum + fullest->count / 2) / fullest->count); };
    return mean(fullest->blue) << 16 | mean(fullest->green) << 8 | mean(fullest->red);
}

std::string ColorText(uint32_t color) { return text::ColourName(color); }

}  // namespace morvalen::effect
