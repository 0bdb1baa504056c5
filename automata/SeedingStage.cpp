// The seeding stage: plants the first active cells by the chosen style, gives each a rule code
// from the sack, optionally retires cells on strong contours, and builds the guide pictures the
// sack's rules need (stroke mask, attractor maps, intensity picture).
//
// W and H are the run's width and height, s the seed window, N = (W div s) * (H div s).
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <algorithm>
#include <cstring>

namespace morvalen {

// Also serves as the divisor in SeedCount and as the window size of the grid, so both count seeds
// in the same windows.
int32_t CellAutomata::SeedSpacing() const {
    // A window below 1 pixel (the panel allows 2 and more) seeds as densely as 1: every pixel.
    return std::max(settings.seedWindow, 1);
}

// Integer division drops partial windows: W = 640, H = 480, s = 8 gives 80 * 60 = 4800, while W =
// 10, s = 8 counts one column of windows.
int32_t CellAutomata::SeedCount() const {
    const int32_t s = SeedSpacing();
    return (buffers.width / s) * (buffers.height / s);
}

// No bounds check: x must lie in 0..W-1 and y in 0..H-1.
uint8_t *CellAutomata::CellAt(int32_t x, int32_t y) const {
    return buffers.cellPixels + static_cast<intptr_t>(y) * buffers.grayStride + x;
}

// Returns false only when the buffers are invalid. The order matters: plant, retire contour cells,
// copy the grid into nextCellImage, then build the guide pictures from the planted grid.
bool CellAutomata::Seed(const ProgressCallback &progress) {
    AutomataBuffers &b = buffers;
    if (!b.valid) return false;
    const AutomataSettings &s = settings;

    bool wantsStrokes = false, wantsAttractors = false, wantsIntensity = false;
    // Only the codes present in the sack decide which guide pictures are built; a null sack builds
    // none.
    for (int32_t i = 0; s.sack != nullptr && i < s.sackSize; ++i) {
        wantsStrokes |= s.sack[i] == kMomentStrokeCode;
        wantsAttractors |= s.sack[i] == kAttractCode || s.sack[i] == kRepelCode;
        wantsIntensity |= s.sack[i] == kTrackIntensityCode;
    }
    if (progress) progress();

    // With N = 4800 the random styles make 4801 tries. Repeated positions land on taken cells, so
    // fewer seeds than tries can result.
    const int32_t count = SeedCount() + 1;  // the count loops run from 0 to N inclusive
    switch (AsSeedStyle(s.seedStyle)) {
        case SeedStyle::Random: PlantRandomSeeds(count); break;
        case SeedStyle::Grid: PlantGridSeeds(); break;
        case SeedStyle::Contour:
            // Without a contour picture nothing is planted. With one, its non-zero pixels become
            // the mask that MaskWalk turns into seeds.
            if (ApplyContour(true)) MaskWalk();
            break;
        case SeedStyle::BayerDither:
        case SeedStyle::JarvisDither:
        case SeedStyle::HighPass:
            // These styles leave their two-level mask in cellImage, where MaskWalk reads it.
            PrepareSeedMask(b.sourceImage, s.seedStyle);
            MaskWalk();
            break;
        case SeedStyle::DoubleLow:
        case SeedStyle::DoubleHigh:
            // The double styles leave their mask in nextCellImage, which PlantDoubleSeeds reads.
            PrepareSeedMask(b.sourceImage, s.seedStyle);
            PlantDoubleSeeds(count);
            break;
        case SeedStyle::IntensityRange:
            PrepareSeedMask(b.sourceImage, s.seedStyle);
            PlantRangeSeeds(count);
            break;
        default: break;  // no seeds; the guide pictures are still built
    }
    // Runs after planting, so retired cells replace any seeds lying on strong contours.
    if (s.contourFix) ApplyContour(false);
    // Copies whole strides, padding included. This overwrites whatever mask PrepareSeedMask left
    // in nextCellImage, so the next stage starts from the planted grid.
    std::memcpy(b.nextCellPixels, b.cellPixels, static_cast<size_t>(b.grayStride) * b.height);

    // Reads the stroke codes from cellImage. Cells retired above are therefore no longer strokes.
    if (wantsStrokes) RunMomentPass(progress);
    if (wantsAttractors) MakeAttractorMaps();
    if (wantsIntensity) MakeIntensityImage();
    return true;
}

// With overwrite false, a cell already holding a state keeps it, so the first code planted there
// wins. A one-code sack takes no random draw, so the sequence of draws does not advance.
void CellAutomata::PlantSeed(uint8_t *cell, bool overwrite) {
    if (!overwrite && *cell != kEmptyCell) return;
    const AutomataSettings &s = settings;
    if (s.sack == nullptr || s.sackSize <= 0) {
        // Without codes nothing can be planted; a mask value must not stay behind as a state.
        if (overwrite) *cell = kEmptyCell;
        return;
    }
    *cell = s.sackSize == 1 ? s.sack[0] : s.sack[RandomBelow(s.sackSize)];
}

// Each try draws x, then y, then possibly a code; the order fixes which draws feed which value.
void CellAutomata::PlantRandomSeeds(int32_t count) {
    const AutomataBuffers &b = buffers;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = RandomBelow(b.width);
        const int32_t y = RandomBelow(b.height);
        PlantSeed(CellAt(x, y), false);
    }
}

// Windows are stepped in 64 bits, so x0 + spacing cannot overflow. Partial windows at the edges
// also get a seed, because the clamp pulls it inside: W = 10 and spacing 8 put the second centre
// at 12, clamped to 9.
void CellAutomata::PlantGridSeeds() {
    const AutomataBuffers &b = buffers;
    const int32_t spacing = SeedSpacing(), half = spacing / 2;
    for (int64_t y0 = 0; y0 < b.height; y0 += spacing) {
        for (int64_t x0 = 0; x0 < b.width; x0 += spacing) {
            int64_t x = x0 + half, y = y0 + half;
            if (settings.ditherGrid) {
                x += half - RandomBelow(2 * half);
                y += half - RandomBelow(2 * half);
            }
            x = std::max<int64_t>(std::min<int64_t>(x, b.width - 1), 0);
            y = std::max<int64_t>(std::min<int64_t>(y, b.height - 1), 0);
            PlantSeed(CellAt(static_cast<int32_t>(x), static_cast<int32_t>(y)), false);
        }
    }
}

// Every non-empty pixel counts as a mask pixel. With reduceDensity 3 each draws from 0..3 and
// survives only on 0, one in four. Survivors get a code in place of their mask value.
void CellAutomata::MaskWalk() {
    const AutomataBuffers &b = buffers;
    const int32_t reduce = settings.reduceDensity;
    for (int32_t y = 0; y < b.height; ++y) {
        uint8_t *cell = CellAt(0, y);
        for (int32_t x = 0; x < b.width; ++x, ++cell) {
            if (*cell == kEmptyCell) continue;
            // A mask pixel survives with probability 1 / (reduce + 1).
            if (reduce >= 1 && RandomBelow(reduce + 1) != 0)
                *cell = kEmptyCell;
            else
                PlantSeed(cell, true);
        }
    }
}

// The first round of random seeds is planted regardless of the mask. The gated second round can
// only fill cells that are still empty.
void CellAutomata::PlantDoubleSeeds(int32_t count) {
    const AutomataBuffers &b = buffers;
    PlantRandomSeeds(count);
    // As many tries again, planted only where the prepared mask in nextCellImage is bright.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = RandomBelow(b.width);
        const int32_t y = RandomBelow(b.height);
        if (b.nextCellPixels[static_cast<intptr_t>(y) * b.grayStride + x] >= 128) PlantSeed(CellAt(x, y), false);
    }
}

// Greys come from nextCellImage, where PrepareSeedMask left the plain grey copy for this style.
// The range is inclusive: with 50..200, 200 is accepted and 201 is not. Seeds lie only inside the
// range, so the retiring pass below never touches them. If low > high, nothing is planted, and
// with fixOutsideRange every cell is retired.
void CellAutomata::PlantRangeSeeds(int32_t count) {
    const AutomataBuffers &b = buffers;
    const int32_t low = settings.seedRangeLow, high = settings.seedRangeHigh;
    const auto grey = [&b](int32_t x, int32_t y) {
        return b.nextCellPixels[static_cast<intptr_t>(y) * b.grayStride + x];
    };
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = RandomBelow(b.width);
        const int32_t y = RandomBelow(b.height);
        const int32_t g = grey(x, y);
        if (g >= low && g <= high) PlantSeed(CellAt(x, y), false);
    }
    if (!settings.fixOutsideRange) return;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
            if (const int32_t g = grey(x, y); g < low || g > high) *CellAt(x, y) = kRetiredCell;
}

// The grey copy always goes into nextCellImage first. Each style then writes its mask either there
// (double styles) or into cellImage (dithers, high pass).
void CellAutomata::PrepareSeedMask(WorkImage *image, int32_t style) {
    AutomataBuffers &b = buffers;
    if (!b.valid) return;
    imaging::ColorToGray(image, b.nextCellImage);
    switch (AsSeedStyle(style)) {
        case SeedStyle::BayerDither:
            imaging::DitherTwoLevel(b.nextCellImage, b.cellImage, imaging::DitherKind::Bayer);
            break;
        case SeedStyle::JarvisDither:
            imaging::DitherTwoLevel(b.nextCellImage, b.cellImage, imaging::DitherKind::JarvisJudiceNinke);
            break;
        // Inverted before thresholding, so the mask marks the dark pixels instead of the bright
        // ones.
        case SeedStyle::DoubleLow:
            imaging::XorConstant(b.nextCellImage, b.nextCellImage, 255);
            imaging::Threshold(b.nextCellImage, b.nextCellImage, 128);
            break;
        case SeedStyle::DoubleHigh: imaging::Threshold(b.nextCellImage, b.nextCellImage, 128); break;
        case SeedStyle::HighPass: {
            imaging::HighPass3x3(b.nextCellImage, b.cellImage);
            // The threshold is the mean filter response per pixel: an L1 norm of 3,072,000 over
            // 640 * 480 pixels gives 10.
            const double mean = imaging::NormL1(b.cellImage) / (static_cast<double>(b.width) * b.height);
            imaging::Threshold(b.cellImage, b.cellImage, RoundToInt(static_cast<float>(mean)));
            break;
        }
        default: break;
    }
}

// Returns false when the buffers are invalid or there is no contour picture. copyOnly copies the
// contour into cellImage as a seed mask; otherwise cells are retired.
bool CellAutomata::ApplyContour(bool copyOnly) {
    const AutomataBuffers &b = buffers;
    if (!b.valid || !b.hasContour) return false;
    if (copyOnly) {
        std::memcpy(b.cellPixels, b.contourPixels, static_cast<size_t>(b.grayStride) * b.height);
        return true;
    }
    // Cells on contour pixels above the threshold are retired: they never grow and are never
    // grown into.
    const uint8_t threshold = static_cast<uint8_t>(settings.contourFixThreshold);
    for (int32_t y = 0; y < b.height; ++y) {
        const uint8_t *contour = b.contourPixels + static_cast<intptr_t>(y) * b.grayStride;
        uint8_t *cell = CellAt(0, y);
        for (int32_t x = 0; x < b.width; ++x)
            if (contour[x] > threshold) cell[x] = kRetiredCell;
    }
    return true;
}

// If allocation fails, the mask and its pointer are cleared and no strokes are drawn. The strokes
// are drawn between BeginMaskDrawing and EndMaskDrawing.
void CellAutomata::RunMomentPass(const ProgressCallback &progress) {
    AutomataBuffers &b = buffers;
    const AutomataSettings &s = settings;
    b.momentMaskImage = CreateImageHeader(b.width, b.height, kGrayImage);
    if (!b.momentMaskImage || !imaging::AllocateImage(b.momentMaskImage.get(), true, 0)) {
        b.momentMaskImage.reset();
        b.momentMaskPixels = nullptr;
        return;
    }
    b.momentMaskPixels = b.momentMaskImage->imageData;

    BeginMaskDrawing(b.momentMaskImage.get(), b.grayStride);
    for (int32_t y = 0; y < b.height; ++y) {
        if (progress) progress();
        const uint8_t *cell = CellAt(0, y);
        const uint8_t *pixel = b.outputPixels + static_cast<intptr_t>(y) * b.colorStride;
        for (int32_t x = 0; x < b.width; ++x, pixel += 3) {
            if (cell[x] != kMomentStrokeCode) continue;
            try {
                PlaceMomentStroke(b.outputImage, pixel, x, y, s.momentWindow, s.momentWindow,
                                  static_cast<double>(s.colorTolerance), s.fixedStrokeWidth);
            } catch (...) {
                // One failing stroke costs only that stroke.
            }
        }
    }
    EndMaskDrawing();

    const int32_t n = s.momentBlurSize;
    // An anchor of (n - 1) / 2 centres odd blurs: n = 5 gives 2. An even n = 4 gives 1, one pixel
    // off centre.
    if (n > 0) imaging::BoxBlur(b.momentMaskImage.get(), b.momentMaskImage.get(), n, n, (n - 1) / 2, (n - 1) / 2);
}

// Takes the grey of the output picture as it stands at seeding. If allocation fails, both pointers
// are left null.
void CellAutomata::MakeIntensityImage() {
    AutomataBuffers &b = buffers;
    b.intensityImage = CreateImageHeader(b.width, b.height, kGrayImage);
    if (!b.intensityImage || !imaging::AllocateImage(b.intensityImage.get(), true, 0)) {
        b.intensityImage.reset();
        b.intensityPixels = nullptr;
        return;
    }
    b.intensityPixels = b.intensityImage->imageData;
    imaging::ColorToGray(b.outputImage, b.intensityImage.get());
}

}  // namespace morvalen
