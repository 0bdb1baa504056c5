// Sobel edge map and dominant colour of a three-channel working image.
#include "PictureAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace host {

std::unique_ptr<HostWorkImage> SobelEdgeMap(const HostWorkImage &color) {
    const int32_t width = color.Width();
    const int32_t height = color.Height();
    auto edges = std::make_unique<HostWorkImage>(width, height, HostWorkImage::Kind::Gray);

    // Grey rows with one repeated pixel on each side, so the inner loop needs no border test.
    const int32_t paddedWidth = width + 2;
    std::vector<uint8_t> gray(static_cast<std::size_t>(paddedWidth) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *in = color.StorageRow(y);
        uint8_t *out = gray.data() + static_cast<std::ptrdiff_t>(y) * paddedWidth;
        for (int32_t x = 0; x < width; ++x, in += 3) out[x + 1] = GrayOf(in[0], in[1], in[2]);
        out[0] = out[1];
        out[width + 1] = out[width];
    }

    // The magnitude only depends on |gx| and |gy|, each at most 1020: one table of squares.
    std::array<int32_t, 1021> squares{};
    for (int32_t i = 0; i < 1021; ++i) squares[static_cast<std::size_t>(i)] = i * i;

    for (int32_t y = 0; y < height; ++y) {
        // Storage order or screen order does not matter: flipping rows only flips the sign of gy.
        const uint8_t *above = gray.data() + static_cast<std::ptrdiff_t>(std::max(y - 1, 0)) * paddedWidth;
        const uint8_t *row = gray.data() + static_cast<std::ptrdiff_t>(y) * paddedWidth;
        const uint8_t *below = gray.data() + static_cast<std::ptrdiff_t>(std::min(y + 1, height - 1)) * paddedWidth;
        uint8_t *out = edges->StorageRow(y);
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
    return edges;
}

uint32_t DominantColor(const ColorRows &pixels) {
    constexpr int kBins = 16 * 16 * 16;
    struct Bin {
        uint32_t count = 0;
        uint64_t blue = 0, green = 0, red = 0;
    };
    std::vector<Bin> bins(kBins);
    for (int32_t y = 0; y < pixels.height; ++y) {
        const uint8_t *pixel = pixels.Row(y);
        for (int32_t x = 0; x < pixels.width; ++x, pixel += pixels.pixelBytes) {
            Bin &bin = bins[static_cast<std::size_t>((pixel[0] >> 4) << 8 | (pixel[1] >> 4) << 4 | (pixel[2] >> 4))];
            ++bin.count;
            bin.blue += pixel[0];
            bin.green += pixel[1];
            bin.red += pixel[2];
        }
    }
    const auto fullest =
        std::max_element(bins.begin(), bins.end(), [](const Bin &a, const Bin &b) { return a.count < b.count; });
    if (fullest->count == 0) return 0;
    const auto mean = [&](uint64_t sum) { return static_cast<uint32_t>((sum + fullest->count / 2) / fullest->count); };
    return mean(fullest->blue) << 16 | mean(fullest->green) << 8 | mean(fullest->red);
}

}  // namespace host
