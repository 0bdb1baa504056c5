// Painting a picture in memory as the module paints a host's picture: the same working pictures
// (blue, green, red, stored bottom-up, rows padded to 4 bytes, with the same contour map and tiled
// background), the same checks in the same order, the same engine settings and stages.
//
// A run in steps: Refusal checks what the module's run driver checks, in its order; Bind lays the
// caller's picture into the working pictures (and the contour map and background when asked
// for); Run seeds, infects and post-processes; TakeBack writes the result into the caller's
// picture. A cancelled or refused run returns before TakeBack: the caller's picture is untouched.
#include "PictureViews.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>

namespace morvalen::effect {

namespace {

// The stage label's words for a run that cannot start.
constexpr char kPictureMissing[] = "Picture missing";
constexpr char kPictureEmpty[] = "Picture empty";
constexpr char kPictureTooLarge[] = "Picture too large";
constexpr char kPictureFormat[] = "Picture format not supported";
constexpr char kTileUnusable[] = "Background tile not usable";
constexpr char kSackEmpty[] = "Seed sack empty!";
constexpr char kOutOfMemory[] = "Not enough memory for the picture";

// Thrown from the stages' progress report when the caller cancels; caught in Paint.
struct Cancelled {};

const char *PictureProblem(const PictureView &picture) {
    if (picture.pixels == nullptr) return kPictureMissing;
    if (picture.width <= 0 || picture.height <= 0) return kPictureEmpty;
    // The engine's neighbour offsets are 32-bit byte offsets from the first pixel.
    if (picture.height > std::numeric_limits<int32_t>::max() / (3 * static_cast<int64_t>(picture.width) + 3))
        return kPictureTooLarge;
    if (!Takes(picture, {3, 4})) return kPictureFormat;
    return nullptr;
}

// A tile the run can take: 1, 3 or 4 channels, and small enough for a working picture.
bool TileFits(const ConstPictureView &tile) {
    if (!Takes(tile, {1, 3, 4})) return false;
    const int64_t stride = (static_cast<int64_t>(tile.width) + 3) / 4 * 4;
    return stride * tile.height <= std::numeric_limits<int32_t>::max();
}

uint64_t ClockSeed() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

uint8_t *StorageRow(WorkImage *image, int32_t row) {
    return image->imageData + static_cast<std::ptrdiff_t>(row) * image->widthStep;
}

// A working image of the given kind and size, zero-filled; null when memory runs out.
imaging::OwnedImage Allocate(int32_t width, int32_t height, int32_t kind) {
    imaging::OwnedImage image = CreateImageHeader(width, height, kind);
    if (!image || !imaging::AllocateImage(image.get(), true, 0)) return nullptr;
    return image;
}

// The view of a one-channel working image with its rows in storage order.
PictureView GrayView(WorkImage *image) { return {image->imageData, image->width, image->height, image->widthStep, 1}; }

// Reports progress to the caller, and stops the run when the caller cancels. The stages report
// once per row or sweep; the caller hears of it when the fraction has grown by 1/256 or more.
class ProgressGate {
public:
    explicit ProgressGate(const PaintOptions &options) : options_(options) {}

    void Begin(Stage stage, int64_t reports) {
        Check();
        stage_ = stage;
        reports_ = 0;
        expected_ = reports;
        told_ = -1;
        Tell(0);
    }
    void End() {
        Tell(1);
        Check();
    }
    void Report() {
        Check();
        ++reports_;
        if (expected_ > 0) Tell(std::min(1.0, static_cast<double>(reports_) / static_cast<double>(expected_)));
    }
    void Check() const {
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) throw Cancelled{};
    }

private:
    void Tell(double fraction) {
        if (!options_.progress || (fraction < 1 && fraction - told_ < 1.0 / 256)) return;
        told_ = fraction;
        options_.progress(stage_, fraction);
    }

    const PaintOptions &options_;
    Stage stage_ = Stage::Seeding;
    int64_t reports_ = 0, expected_ = 0;
    double told_ = -1;
};

}  // namespace

// The working pictures of the last size painted, and the engine.
struct Painter::Memory {
    int32_t width = 0, height = 0;
    imaging::OwnedImage output, source, cell, nextCell, contour, background;
    std::unique_ptr<CellAutomata> engine;

    // Working pictures for `width` x `height`, kept from the call before when the size is the same.
    void Fit(int32_t w, int32_t h) {
        if (w == width && h == height && output) return;
        for (imaging::OwnedImage *image : {&output, &source, &cell, &nextCell, &contour, &background}) image->reset();
        width = w, height = h;
        output = Allocate(w, h, kColorImage);
        source = Allocate(w, h, kColorImage);
        cell = Allocate(w, h, kGrayImage);
        nextCell = Allocate(w, h, kGrayImage);
        if (!output || !source || !cell || !nextCell) {
            width = height = 0;
            throw std::bad_alloc();
        }
    }

    // The caller's picture into the output, bottom-up, blue, green, red, padding cleared; the
    // source a copy of it.
    void Bind(const PictureView &picture) {
        const ChannelPlaces places = PlacesOf(ChannelOrder::Rgb);
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *in = RowOf(picture, y);
            uint8_t *out = StorageRow(output.get(), height - 1 - y);
            for (int32_t x = 0; x < width; ++x, in += picture.channels, out += 3) {
                out[0] = in[places.blue];
                out[1] = in[1];
                out[2] = in[places.red];
            }
            std::memset(out, 0, static_cast<std::size_t>(output->widthStep) - rowBytes);
        }
        std::memcpy(source->imageData, output->imageData, static_cast<std::size_t>(output->imageSize));
    }

    // The contour map of the source, as the host computes it.
    void BindContour() {
        if (!contour) contour = Allocate(width, height, kGrayImage);
        if (!contour) throw std::bad_alloc();
        ContourMap(ConstPictureView(source->imageData, width, height, source->widthStep, 3), GrayView(contour.get()),
                   ChannelOrder::Bgr);
    }

    // The background covered with the tile in grey, tile row 0 at storage row 0 (the picture's
    // bottom row), copies cut off at the right and top edges.
    void BindTile(const ConstPictureView &tile) {
        imaging::OwnedImage gray = Allocate(tile.width, tile.height, kGrayImage);
        if (!background) background = Allocate(width, height, kGrayImage);
        if (!gray || !background) throw std::bad_alloc();
        // The tile's top row is its last in storage order.
        const PictureView rows{StorageRow(gray.get(), tile.height - 1), tile.width, tile.height, -gray->widthStep, 1};
        GrayPicture(tile, rows, ChannelOrder::Rgb);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *from = StorageRow(gray.get(), y % tile.height);
            uint8_t *to = StorageRow(background.get(), y);
            for (int32_t x = 0; x < width; x += tile.width)
                std::memcpy(to + x, from, static_cast<std::size_t>(std::min(tile.width, width - x)));
        }
    }

    // The result into the caller's picture; alpha and the bytes between rows stay as they were.
    void TakeBack(const PictureView &picture) const {
        const ChannelPlaces places = PlacesOf(ChannelOrder::Rgb);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *in = output->imageData + static_cast<std::ptrdiff_t>(height - 1 - y) * output->widthStep;
            uint8_t *out = RowOf(picture, y);
            for (int32_t x = 0; x < width; ++x, in += 3, out += picture.channels) {
                out[places.blue] = in[0];
                out[1] = in[1];
                out[places.red] = in[2];
            }
        }
    }
};

Painter::Painter() = default;
Painter::~Painter() = default;
Painter::Painter(Painter &&) noexcept = default;
Painter &Painter::operator=(Painter &&) noexcept = default;

void Painter::Release() { memory_.reset(); }

PaintResult Painter::Paint(const PictureView &picture, const Settings &settings, const PaintOptions &options) {
    PaintResult result;
    result.seed = options.seed ? *options.seed : ClockSeed();
    const auto refuse = [&result](const char *why) {
        result.status = PaintStatus::Refused;
        result.message = why;
        return result;
    };
    ProgressGate gate(options);
    try {
        gate.Check();
        if (const char *problem = PictureProblem(picture)) return refuse(problem);
        if (options.tile && !TileFits(*options.tile)) return refuse(kTileUnusable);
        EngineSetup setup = ToEngineSetup(settings, options.contours);
        if (setup.sack.empty()) return refuse(kSackEmpty);

        if (!memory_) memory_ = std::make_unique<Memory>();
        Memory &m = *memory_;
        m.Fit(picture.width, picture.height);
        if (!m.engine) m.engine = std::make_unique<CellAutomata>();
        m.Bind(picture);
        // Only contour seeding and the contour fix read the map: a run with neither is the same
        // without it, and a live preview skips a pass over the picture.
        const bool contours = options.contours && (AsSeedStyle(setup.settings.seedStyle) == SeedStyle::Contour ||
                                                   setup.settings.contourFix);
        if (contours) m.BindContour();
        if (options.tile) m.BindTile(*options.tile);
        imaging::SetImage(m.cell.get(), 0);
        CellAutomata &engine = *m.engine;
        if (!engine.Prepare(m.output.get(), m.source.get(), m.cell.get(), m.nextCell.get(),
                            contours ? m.contour.get() : nullptr, options.tile ? m.background.get() : nullptr))
            return refuse(kPictureFormat);
        if (setup.kernel) engine.kernel = *setup.kernel;
        engine.settings = setup.settings;
        engine.settings.sack = setup.sack.data();
        engine.settings.sackSize = static_cast<int32_t>(setup.sack.size());
        engine.SeedRandom(result.seed);

        const ProgressCallback report = [&gate] { gate.Report(); };
        const bool strokes = std::find(setup.sack.begin(), setup.sack.end(), kMomentStrokeCode) != setup.sack.end();
        gate.Begin(Stage::Seeding, 1 + (strokes ? m.height : 0));
        engine.Seed(report);
        gate.End();
        gate.Begin(Stage::Infecting, engine.settings.maxIterations);
        engine.Infect(report);
        gate.End();
        gate.Begin(Stage::PostProcessing, engine.settings.replaceUninfected ? m.height : 0);
        engine.PostProcess(report);
        gate.End();
        engine.settings.sack = nullptr;
        engine.settings.sackSize = 0;
        m.TakeBack(picture);
        result.status = PaintStatus::Painted;
        return result;
    } catch (const Cancelled &) {
        result.status = PaintStatus::Cancelled;
    } catch (const std::bad_alloc &) {
        result.status = PaintStatus::Refused;
        result.message = kOutOfMemory;
    }
    // A run stopped inside a stage may leave the engine between states: the next run starts afresh.
    EndMaskDrawing();
    if (memory_) memory_->engine.reset();
    return result;
}

PaintResult Paint(const PictureView &picture, const Settings &settings, const PaintOptions &options) {
    return Painter().Paint(picture, settings, options);
}

}  // namespace morvalen::effect
