// The effect on a picture in memory, for any host: one call paints a picture with the tool
// window's settings (EffectControls.h), and answers what a host of the module answers besides the
// picture (the contour map, the dominant colour, the tile in grey). For the same picture,
// settings and seed the result is byte for byte that of morvalen-host --batch.
//
// What holds for everything in this header:
// - Pictures are borrowed views of 8-bit pixels: rows `stride` bytes apart, the top row at
//   `pixels`; a negative stride walks a picture stored bottom-up (a flipped array view). The
//   pixels of a row lie side by side, `channels` bytes each: red, green, blue and, with four,
//   alpha (ChannelOrder::Bgr where a function takes it: blue, green, red). Nothing is written
//   outside width x height pixels, and alpha is never written.
// - A picture the call cannot take (no pixels, no rows or columns, channels it does not take, a
//   stride shorter than a row) is refused: nothing is written and the result says why.
// - Nothing here keeps global state: calls on different threads, with different Painters, may run
//   at the same time.
#ifndef MORVALEN_EFFECT_H
#define MORVALEN_EFFECT_H

#include "morvalen/AutomataSettings.h"
#include "morvalen/EffectControls.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvalen::effect {

// A picture the call may write: 3 channels (red, green, blue) or 4 (with alpha) to paint; 1
// channel where a function fills a grey picture.
struct PictureView {
    uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;  // bytes from one row to the next, negative for bottom-up storage
    int32_t channels = 0;
};

// A picture the call only reads: 1 channel (grey), 3 or 4.
struct ConstPictureView {
    const uint8_t *pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;
    int32_t channels = 0;

    constexpr ConstPictureView() = default;
    constexpr ConstPictureView(const uint8_t *pixels_, int32_t width_, int32_t height_, std::ptrdiff_t stride_,
                               int32_t channels_)
        : pixels(pixels_), width(width_), height(height_), stride(stride_), channels(channels_) {}
    constexpr ConstPictureView(const PictureView &view)  // NOLINT: a writable view reads as well
        : ConstPictureView(view.pixels, view.width, view.height, view.stride, view.channels) {}
};

// The stages of a run, in the order they run.
enum class Stage { Seeding, Infecting, PostProcessing };

struct PaintOptions {
    // Restarts the generator from this value, so that a run can be repeated; none: a seed from
    // the clock (PaintResult::seed names it).
    std::optional<uint64_t> seed;
    // The host's contour map of the picture (ContourMap), as morvalen-host --contours gives it.
    // Without it, contour seeding seeds at random and the contour fix is off, as in the window. The
    // map is made only for a run that reads it (contour seeding, the contour fix).
    bool contours = false;
    // The background tile (1, 3 or 4 channels), as morvalen-host --tile gives it: turned grey
    // (GrayPicture) and repeated from the picture's bottom-left corner.
    std::optional<ConstPictureView> tile;
    // Called on the painting thread with the stage and how far it is, 0 to 1: each stage starts
    // at 0 and ends at 1, in order, and the fraction never goes back within a stage.
    std::function<void(Stage stage, double fraction)> progress;
    // Checked between rows and sweeps: once it holds true the run stops, and the picture is left
    // as it was.
    const std::atomic<bool> *cancel = nullptr;
};

enum class PaintStatus {
    Painted,    // the picture holds the result
    Cancelled,  // stopped by PaintOptions::cancel; the picture is as it was
    Refused,    // the picture, tile or settings cannot carry a run; the picture is as it was
};

struct PaintResult {
    PaintStatus status = PaintStatus::Refused;
    // Why a run was refused, in the words of the window's stage label ("Seed sack empty!",
    // "Picture format not supported", "Background tile not usable").
    std::string message;
    uint64_t seed = 0;  // the seed the run started from
};

// Paints pictures one after another, keeping its working memory (about 8 bytes a pixel) from one
// call to the next, so that painting the same picture again after a change of settings (a live
// preview) costs no allocation. One Painter paints on one thread at a time.
class Painter {
public:
    Painter();
    ~Painter();
    Painter(Painter &&) noexcept;
    Painter &operator=(Painter &&) noexcept;
    Painter(const Painter &) = delete;
    Painter &operator=(const Painter &) = delete;

    // Paints `picture` in place (3 or 4 channels; alpha is left as it was) with `settings`.
    PaintResult Paint(const PictureView &picture, const Settings &settings, const PaintOptions &options = {});

    // Gives the working memory back; the next call allocates it again.
    void Release();

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
};

// One call with a Painter of its own.
PaintResult Paint(const PictureView &picture, const Settings &settings, const PaintOptions &options = {});

// ---- From settings to the engine ----

// What a run hands the engine: the parameter block (all but sack and sackSize, which point at
// `sack` while the run lasts), the 3x3 kernel when the colour mode is the 3x3 filter (the other
// modes keep the engine's kernel), and the checked rule items' codes in sack order.
struct EngineSetup {
    AutomataSettings settings;
    std::optional<FilterKernel> kernel;
    std::vector<uint8_t> sack;  // empty when no rule item is checked
};

// The one place where controls become engine settings. Without a contour (`hasContour` false)
// contour seeding becomes random seeding and the contour fix is off, as the window does it.
EngineSetup ToEngineSetup(const Settings &settings, bool hasContour);

// ---- What a host computes from a picture ----

enum class ChannelOrder { Rgb, Bgr };

// The grey value of a pixel: ITU-R BT.601 weights in 8-bit fixed point,
// (77 red + 150 green + 29 blue + 128) / 256.
constexpr uint8_t GrayOf(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue + 128) >> 8);
}

// Writes the grey values (GrayOf; alpha ignored) of `picture` (1, 3 or 4 channels) into `gray`
// (1 channel, the same size). False, writing nothing, when either cannot be taken.
bool GrayPicture(const ConstPictureView &picture, const PictureView &gray, ChannelOrder order = ChannelOrder::Rgb);

// The contour map a host hands the module: the Sobel gradient magnitude of the grey picture
// (GrayOf), sqrt(gx^2 + gy^2) rounded and clamped to 255, pixels beyond the border repeating the
// nearest one. Into `edges` (1 channel, the same size); the rows' order does not matter. False,
// writing nothing, when either cannot be taken.
bool ContourMap(const ConstPictureView &picture, const PictureView &edges, ChannelOrder order = ChannelOrder::Rgb);

// The colour "Get dominant color" takes: the mean colour of the fullest bin after quantising
// each channel to its 4 high bits (ties go to the lower bin), as 0x00BBGGRR, the colour word of
// the module's request 12. 0 for a picture that cannot be taken.
uint32_t DominantColor(const ConstPictureView &picture, ChannelOrder order = ChannelOrder::Rgb);

// A colour word 0x00BBGGRR as "#rrggbb", the form colour settings take.
std::string ColorText(uint32_t color);

}  // namespace morvalen::effect

#endif
