// Painting a drawable with the effect library.
#include "FilterRun.h"

#include "ActivePattern.h"
#include "DrawableRegion.h"
#include "GimpProgress.h"
#include "morvalen/Effect.h"

namespace effect = morvalen::effect;

namespace gimphost {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Times are gathered in `spent` and copied to `times` only once the write is attempted; early
// failures leave `times` untouched.
bool PaintDrawable(gint32 drawable, const effect::Settings &settings, int32_t seed, std::string *error,
                   FilterTimes *times) {
    FilterTimes spent;
    const DrawableRegion region(drawable);
    // An empty region returns before any progress is shown or memory taken.
    if (region.IsEmpty()) return true;
    const Area &area = region.Bounds();
    GimpProgress progress("Image Morvalen");
    progress.Show(effect::Stage::Seeding, 0.0);

    auto start = Clock::now();
    std::vector<uint8_t> rgb;
    if (!region.ReadColor(&rgb)) {
        *error = "no memory for the " + std::to_string(area.width) + " x " + std::to_string(area.height) +
                 " pixels of the layer";
        return false;
    }
    // An empty pattern leaves options.tile unset, so the run has no tile.
    const PatternPixels tile = ActivePattern();
    spent.read = Clock::now() - start;

    start = Clock::now();
    effect::PaintOptions options;
    // A negative seed leaves options.seed at the library's default.
    if (seed >= 0) options.seed = static_cast<uint64_t>(seed);
    options.contours = true;
    if (!tile.IsEmpty())
        options.tile = effect::ConstPictureView(tile.pixels.data(), tile.width, tile.height,
                                                std::ptrdiff_t{tile.width} * tile.channels, tile.channels);
    // The lambda holds `progress` by reference; both live until this function returns, which is
    // after Paint.
    options.progress = [&progress](effect::Stage stage, double fraction) { progress.Show(stage, fraction); };
    const std::ptrdiff_t stride = std::ptrdiff_t{area.width} * 3;
    effect::PaintResult result;
    {
        effect::Painter painter;
        // Paints in place: the same `rgb` buffer is what WriteColor sends back below.
        result = painter.Paint({rgb.data(), area.width, area.height, stride, 3}, settings, options);
    }  // its working memory goes before the result is written back
    spent.paint = Clock::now() - start;
    // On failure nothing has been written, so the drawable is unchanged.
    if (result.status != effect::PaintStatus::Painted) {
        *error = "the run gave no picture: " + result.message;
        return false;
    }

    start = Clock::now();
    const bool written = region.WriteColor(rgb.data(), stride, error);
    spent.write = Clock::now() - start;
    // Times are reported even when the write itself failed.
    if (times != nullptr) *times = spent;
    return written;
}

}  // namespace gimphost
