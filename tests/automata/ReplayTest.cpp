// Replayed runs: complete runs of the effect (seeding, infection, post-processing) at a fixed
// seed on a small crop of the sample photo, compared byte for byte with pictures stored in
// replay/. Every seeding style appears, with a spread of rule items, the three colour modes and
// both post-processing options, so a refactor that changes a single pixel of any of them fails
// here. Two runs take the whole photo, whose rows span several 64-cell blocks and end in a
// partial one, and whose last sweeps leave most of the grid idle. On a mismatch the test writes
// the picture it got beside its working directory as replay-<name>.actual.png and names it in
// the failure.
//
// Regenerating: MORVALEN_REPLAY_REGENERATE=1 build/tests/automata/automata_tests --gtest_filter='Replay*'
// rewrites the stored pictures from the current engine. Do that only for a deliberate change
// of behaviour, look at every rewritten picture, and say in the commit which behaviour changed
// and why. Never regenerate to make a failing refactor pass.
#include "PanelDefaults.h"
#include "TestPictures.h"

#include "morvalen/IplImageUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace morvalen;

namespace {

using testing_support::MakeImage;
using testing_support::RgbPicture;

struct Region {
    int32_t x, y, width, height;
};

// A 90 x 60 crop (an odd row length in bytes, so rows are padded) around the cat's face.
constexpr Region kFace{190, 70, 90, 60};
// The whole 451 x 300 photo: seven full blocks of 64 cells a row and a last one of 3, rows padded.
constexpr Region kWholePhoto{0, 0, 451, 300};

RgbPicture Crop(const Region &r) {
    const RgbPicture photo = testing_support::LoadPicture(testing_support::SamplesDir() + "/chelsea.png");
    if (photo.width < r.x + r.width || photo.height < r.y + r.height) return {};
    RgbPicture crop{r.width, r.height, std::vector<uint8_t>(static_cast<std::size_t>(r.width) * r.height * 3)};
    for (int32_t y = 0; y < r.height; ++y)
        std::copy_n(photo.rgb.begin() + (static_cast<std::ptrdiff_t>(r.y + y) * photo.width + r.x) * 3, r.width * 3,
                    crop.rgb.begin() + static_cast<std::ptrdiff_t>(y) * r.width * 3);
    return crop;
}

struct ReplayCase {
    const char *name;
    int32_t seedStyle;
    std::vector<int32_t> ruleItems;
    std::function<void(AutomataSettings &, FilterKernel &)> adjust;  // on top of the panel's defaults
    Region region = kFace;
};

void PrintTo(const ReplayCase &c, std::ostream *os) { *os << c.name; }

void Emboss(FilterKernel &k) {
    const int32_t rows[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    std::copy(std::begin(rows), std::end(rows), k.coefficients);
    k.divisor = 1.0;
    k.bias = 128.0;
}

const std::vector<ReplayCase> &Cases() {
    static const std::vector<ReplayCase> cases = {
        {"random-seeds-random-direction", 0, {2}, [](AutomataSettings &s, FilterKernel &) { s.seedWindow = 6; }},
        {"grid-preferred-blend",
         1,
         {0, 2},
         [](AutomataSettings &s, FilterKernel &) {
             s.colorMode = 2;
             s.blendPercent = 60;
             s.branchMode = 1;
             s.branchCount = 2;
         }},
        {"contour-closest-color-fix",
         2,
         {3},
         [](AutomataSettings &s, FilterKernel &) {
             s.contourFix = true;
             s.contourFixThreshold = 60;
             s.colorTolerance = 40;
         }},
        {"bayer-low-high-emboss",
         3,
         {4, 5},
         [](AutomataSettings &s, FilterKernel &k) {
             s.colorMode = 4;
             Emboss(k);
             s.reduceDensity = 4;
         }},
        {"jarvis-moment-strokes",
         4,
         {12},
         [](AutomataSettings &s, FilterKernel &) {
             s.momentWindow = 8;
             s.momentBlurSize = 3;
             s.colorTolerance = 10;
         }},
        {"low-attract-post-processing",
         5,
         {10},
         [](AutomataSettings &s, FilterKernel &) {
             s.attractWindow = 15;
             s.replaceUninfected = true;
             s.eliminateIsolated = true;
             s.inactiveColor[0] = 40, s.inactiveColor[1] = 200, s.inactiveColor[2] = 230;
             s.maxIterations = 6;
         }},
        {"high-tile-variation",
         6,
         {8},
         [](AutomataSettings &s, FilterKernel &) {
             s.varyProbability = 40;
             s.varyIntensity = 30;
             s.branchMode = 2;
         }},
        {"high-pass-intensity-slope",
         7,
         {9},
         [](AutomataSettings &s, FilterKernel &) {
             s.intensitySlope = true;
             s.intensityRangeLow = 40;
             s.intensityRangeHigh = 220;
             s.seedWindow = 8;
         }},
        {"range-implode-explode-repel",
         8,
         {6, 7, 11},
         [](AutomataSettings &s, FilterKernel &) {
             s.seedRangeLow = 60;
             s.seedRangeHigh = 180;
             s.fixOutsideRange = true;
             s.attractWindow = 20;
             s.branchMode = 3;
         }},
        {"grid-strict-single-color-semaphores",
         1,
         {1, 2},
         [](AutomataSettings &s, FilterKernel &) {
             s.ditherGrid = false;
             s.seedWindow = 7;
             for (int32_t d = 0; d < kDirectionCount; ++d) s.semaphores[2][d] = d % 3 != 1;
             s.useSingleColor[2] = true;
             s.infectColor[2][0] = 200, s.infectColor[2][1] = 60, s.infectColor[2][2] = 20;
             s.varyProbability = 100;
             s.varyOnBranchOnly = true;
         }},
        {"whole-photo-defaults", 1, {2}, [](AutomataSettings &, FilterKernel &) {}, kWholePhoto},
        {"whole-photo-sparse-branching",
         0,
         {0, 3},
         [](AutomataSettings &s, FilterKernel &) {
             s.seedWindow = 16;
             s.branchProbability = 100;
             s.branchCount = 3;
             s.branchMode = 1;
             s.varyProbability = 60;
             s.varyIntensity = 25;
             s.varyOnBranchOnly = true;
         },
         kWholePhoto},
    };
    return cases;
}

// The picture a case paints on the crop.
RgbPicture Paint(const RgbPicture &crop, const ReplayCase &c) {
    const int32_t w = crop.width, h = crop.height;
    imaging::OwnedImage output = testing_support::ToColorImage(crop);
    imaging::OwnedImage source = testing_support::ToColorImage(crop);
    imaging::OwnedImage cells = MakeImage(w, h, kGrayImage), nextCells = MakeImage(w, h, kGrayImage);
    // The host's contour picture is an edge map of the picture; the tiled background a gradient
    // of 16 x 16 tiles.
    imaging::OwnedImage grey = MakeImage(w, h, kGrayImage), contour = MakeImage(w, h, kGrayImage);
    imaging::ColorToGray(output.get(), grey.get());
    imaging::HighPass3x3(grey.get(), contour.get());
    imaging::OwnedImage tile = MakeImage(w, h, kGrayImage);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            tile->imageData[y * tile->widthStep + x] = static_cast<uint8_t>(16 * (x % 16) + y % 16);

    CellAutomata engine;
    engine.SeedRandom(20260101);
    std::vector<uint8_t> sack;
    engine_test::ApplyPanelDefaults(engine, sack);
    sack.clear();
    for (int32_t item : c.ruleItems)
        for (uint8_t code : engine_test::SackCodes(item)) sack.push_back(code);
    AutomataSettings &s = engine.settings;
    s.sack = sack.data();
    s.sackSize = static_cast<int32_t>(sack.size());
    s.seedStyle = c.seedStyle;
    c.adjust(s, engine.kernel);

    EXPECT_TRUE(engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), contour.get(), tile.get()));
    EXPECT_TRUE(engine.Seed(nullptr));
    EXPECT_TRUE(engine.Infect(nullptr));
    EXPECT_TRUE(engine.PostProcess(nullptr));
    return testing_support::FromColorImage(output.get());
}

// Pixel count and first differing pixel, or an empty string when the pictures are the same.
std::string Difference(const RgbPicture &expected, const RgbPicture &actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    int32_t differing = 0, firstX = -1, firstY = -1;
    for (int32_t i = 0; i < actual.width * actual.height; ++i)
        if (!std::equal(actual.rgb.begin() + 3 * i, actual.rgb.begin() + 3 * i + 3, expected.rgb.begin() + 3 * i)) {
            if (differing++ == 0) firstX = i % actual.width, firstY = i / actual.width;
        }
    if (differing == 0) return {};
    return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(firstX) + ", " +
           std::to_string(firstY) + ") from the top left";
}

class Replay : public testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, RunPaintsTheStoredPicture) {
    const ReplayCase &c = GetParam();
    const RgbPicture crop = Crop(c.region);
    ASSERT_FALSE(crop.empty()) << "samples/chelsea.png missing or too small";
    const RgbPicture actual = Paint(crop, c);
    const std::string stored = std::string(MORVALEN_REPLAY_DIR) + "/" + c.name + ".png";

    const char *regenerate = std::getenv("MORVALEN_REPLAY_REGENERATE");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        ASSERT_TRUE(testing_support::SavePng(stored, actual)) << "cannot write " << stored;
        GTEST_SKIP() << "rewrote " << stored;
    }

    const RgbPicture expected = testing_support::LoadPicture(stored);
    ASSERT_FALSE(expected.empty()) << "no stored picture " << stored << " (see the regeneration note at the top)";
    const std::string difference = Difference(expected, actual);
    if (!difference.empty()) {
        const std::filesystem::path written =
            std::filesystem::absolute(std::string("replay-") + c.name + ".actual.png");
        const bool saved = testing_support::SavePng(written.string(), actual);
        ADD_FAILURE() << c.name << ": " << difference << " from " << stored << "; "
                      << (saved ? "the picture painted now is " + written.string()
                                : "could not write " + written.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Replay, testing::ValuesIn(Cases()), [](const testing::TestParamInfo<ReplayCase> &info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
