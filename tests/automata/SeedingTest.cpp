// The seeding stage on small pictures with a seeded generator: where each style plants, how the
// sack's codes are drawn, the contour and range fixes, the guide pictures, and the attractor
// maps against a brute-force nearest-point search.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace morvalen;

using engine_test::Color;
using engine_test::EngineRun;
using testing_support::MakeGray;
using testing_support::MakeImage;

namespace {

using Position = std::pair<int32_t, int32_t>;

// The code of every seed from the fixture's sack, and two others for sacks of several codes.
constexpr uint8_t kSeed = kRandomDirectionCode;
constexpr uint8_t kOther = kPreferedDirectionCode + 2, kThird = kPreferedDirectionCode + 4;
// A seedStyle that names no style.
constexpr int32_t kBeyondLastStyle = ToSetting(SeedStyle::IntensityRange) + 1;

std::set<Position> SeedSet(EngineRun &run) {
    const auto seeds = run.Seeds();
    return {seeds.begin(), seeds.end()};
}

}  // namespace

TEST(SeedingStage, RandomSeedsPlantNPlusOneTries) {
    struct Case {
        int32_t width, height, window, tries;
    };
    for (const Case c : {Case{40, 30, 10, 13}, Case{9, 7, 20, 1}, Case{3, 3, 1, 10}, Case{6, 4, 0, 25}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " window " << c.window);
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            EngineRun run(c.width, c.height, seed);
            run.settings().seedStyle = ToSetting(SeedStyle::Random);
            run.settings().seedWindow = c.window;
            int32_t calls = 0;
            ASSERT_TRUE(run.engine.Seed([&calls] { ++calls; }));
            EXPECT_EQ(calls, 1);
            const int32_t seeds = static_cast<int32_t>(run.Seeds().size());
            EXPECT_GE(seeds, 1);
            EXPECT_LE(seeds, std::min(c.tries, c.width * c.height));
            for (auto [x, y] : run.Seeds()) EXPECT_EQ(run.State(x, y), kSeed);
        }
    }
}

TEST(SeedingStage, GridSeedsSitInTheMiddleOfEachWindowClampedIntoThePicture) {
    struct Case {
        int32_t width, height, window;
        std::set<Position> seeds;
    };
    const std::vector<Case> cases = {
        {25, 12, 10, {{5, 5}, {15, 5}, {24, 5}, {5, 11}, {15, 11}, {24, 11}}},
        {25, 12, 50, {{24, 11}}},  // one window larger than the picture
        {5, 3, 3, {{1, 1}, {4, 1}}},
        {2, 2, -4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},  // a window below 1 seeds every pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " window " << c.window);
        EngineRun run(c.width, c.height);
        run.settings().seedStyle = ToSetting(SeedStyle::Grid);
        run.settings().seedWindow = c.window;
        ASSERT_TRUE(run.engine.Seed(nullptr));
        EXPECT_EQ(SeedSet(run), c.seeds);
    }
}

// With dithering a seed lands 1 to 2 * half past its window's start in each axis.
TEST(SeedingStage, DitheredGridSeedsStayInTheirWindows) {
    for (int32_t window : {10, 5}) {
        const int32_t half = window / 2;
        std::set<int32_t> offsetsX, offsetsY;
        for (uint64_t seed = 1; seed <= 60; ++seed) {
            EngineRun run(4 * window, 3 * window, seed);
            run.settings().seedStyle = ToSetting(SeedStyle::Grid);
            run.settings().seedWindow = window;
            run.settings().ditherGrid = true;
            ASSERT_TRUE(run.engine.Seed(nullptr));
            ASSERT_EQ(run.Seeds().size(), 12u);
            for (auto [x, y] : run.Seeds()) {
                offsetsX.insert(x % window == 0 ? window : x % window);
                offsetsY.insert(y % window == 0 ? window : y % window);
            }
        }
        const int32_t last = std::min(2 * half, window);
        for (const auto &offsets : {offsetsX, offsetsY}) {
            EXPECT_EQ(*offsets.begin(), 1) << "window " << window;
            EXPECT_EQ(*offsets.rbegin(), last) << "window " << window;
        }
    }
}

// Each entry of the sack is equally likely: a code that stands in it twice is twice as likely.
TEST(SeedingStage, SeedCodesAreDrawnEvenlyFromTheSack) {
    EngineRun run(100, 100, 5);
    run.settings().seedStyle = ToSetting(SeedStyle::Grid);
    run.settings().seedWindow = 2;
    run.SetSack({kSeed, kOther, kSeed});
    ASSERT_TRUE(run.engine.Seed(nullptr));
    std::map<int32_t, int32_t> counts;
    for (auto [x, y] : run.Seeds()) ++counts[run.State(x, y)];
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts[kSeed] / 2500.0, 2.0 / 3.0, 0.03);
}

// Contour seeding walks the copied contour: every contour pixel is a candidate, kept with
// probability 1 / (reduceDensity + 1).
TEST(SeedingStage, ContourSeedingThinsTheContourPixels) {
    struct Case {
        int32_t reduce;
        double keep;
    };
    for (const Case c : {Case{0, 1.0}, Case{-3, 1.0}, Case{10, 1.0 / 11}, Case{100, 1.0 / 101}}) {
        SCOPED_TRACE(testing::Message() << "reduceDensity " << c.reduce);
        EngineRun run(120, 100, 9);
        auto contour = MakeImage(120, 100, kGrayImage);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 60; ++x) *run.GrayAt(contour.get(), x, y) = static_cast<uint8_t>(1 + (x + y) % 255);
        ASSERT_TRUE(run.Bind(contour.get(), nullptr));
        run.settings().seedStyle = ToSetting(SeedStyle::Contour);
        run.settings().reduceDensity = c.reduce;
        ASSERT_TRUE(run.engine.Seed(nullptr));
        const auto seeds = run.Seeds();
        for (auto [x, y] : seeds) {
            EXPECT_LT(x, 60);
            EXPECT_EQ(run.State(x, y), kSeed);
        }
        EXPECT_NEAR(seeds.size() / 6000.0, c.keep, 0.25 * c.keep + 0.001);
    }
    EngineRun noContour(10, 10);
    noContour.settings().seedStyle = ToSetting(SeedStyle::Contour);
    ASSERT_TRUE(noContour.engine.Seed(nullptr));
    EXPECT_EQ(noContour.Occupied(), 0);
}

TEST(SeedingStage, ContourFixRetiresCellsAboveTheThreshold) {
    EngineRun run(6, 1);
    auto contour = MakeGray({{0, 199, 200, 201, 255, 0}});
    ASSERT_TRUE(run.Bind(contour.get(), nullptr));
    run.settings().seedStyle = ToSetting(SeedStyle::Grid);
    run.settings().seedWindow = 1;
    run.settings().contourFix = true;
    run.settings().contourFixThreshold = 200;
    ASSERT_TRUE(run.engine.Seed(nullptr));
    const std::vector<uint8_t> expected = {kSeed, kSeed, kSeed, 192, 192, kSeed};
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(run.State(x, 0), expected[x]) << "x " << x;
        EXPECT_EQ(*run.GrayAt(run.cells.get(), x, 0), expected[x]) << "both grids";
    }
    // Without a contour picture the fix does nothing.
    EngineRun bare(6, 1);
    bare.settings().seedStyle = ToSetting(SeedStyle::Grid);
    bare.settings().seedWindow = 1;
    bare.settings().contourFix = true;
    ASSERT_TRUE(bare.engine.Seed(nullptr));
    EXPECT_EQ(bare.Occupied(), 6);
}

TEST(SeedingStage, MaskStylesSeedFromTheSourcePicture) {
    struct Case {
        std::string name;
        SeedStyle style;
        uint8_t grey;
        double fraction;  // of the pixels that become seeds, reduceDensity 0
    };
    const std::vector<Case> cases = {
        {"Bayer, dark grey", SeedStyle::BayerDither, 64, 0.25},
        {"Bayer, black", SeedStyle::BayerDither, 0, 0.0},
        {"Jarvis-Judice-Ninke, mid grey", SeedStyle::JarvisDither, 128, 0.5},
        {"high-pass of a flat picture: every pixel", SeedStyle::HighPass, 90, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(64, 48, 2);
        run.Paint({c.grey, c.grey, c.grey});
        const uint8_t opposite = static_cast<uint8_t>(255 - c.grey);  // the masks come from the source alone
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) run.SetOutput(x, y, {opposite, opposite, opposite});
        run.settings().seedStyle = ToSetting(c.style);
        ASSERT_TRUE(run.engine.Seed(nullptr));
        EXPECT_NEAR(run.Occupied() / (64.0 * 48.0), c.fraction, 0.03);
        for (auto [x, y] : run.Seeds()) EXPECT_EQ(run.State(x, y), kSeed);
    }
}

// Double seeding plants N + 1 random tries and N + 1 more that only take dark (DoubleLow) or
// bright (DoubleHigh) pixels: on a black picture only DoubleLow gets the second batch.
TEST(SeedingStage, DoubleSeedingAddsSeedsOnlyInItsIntensityHalf) {
    struct Case {
        SeedStyle style;
        uint8_t grey;
        bool doubled;
    };
    constexpr SeedStyle low = SeedStyle::DoubleLow, high = SeedStyle::DoubleHigh;
    for (const Case c : {Case{low, 0, true}, Case{low, 127, true}, Case{low, 128, false}, Case{high, 0, false},
                         Case{high, 127, false}, Case{high, 128, true}, Case{high, 255, true}}) {
        SCOPED_TRACE(testing::Message() << "style " << ToSetting(c.style) << ", grey " << int(c.grey));
        EngineRun run(200, 100, 4);
        run.Paint({c.grey, c.grey, c.grey});
        run.settings().seedStyle = ToSetting(c.style);
        ASSERT_TRUE(run.engine.Seed(nullptr));
        const int32_t tries = 20 * 10 + 1;
        if (c.doubled) {
            EXPECT_GT(run.Occupied(), tries + tries / 2);
        } else {
            EXPECT_LE(run.Occupied(), tries);
        }
    }
}

TEST(SeedingStage, RangeSeedingPlantsOnlyInsideTheRange) {
    struct Case {
        std::string name;
        int32_t low, high;
        bool fix;
        bool seeded, allRetired;
    };
    const std::vector<Case> cases = {
        {"grey inside", 50, 200, false, true, false},          {"grey on the bounds", 100, 100, false, true, false},
        {"grey outside", 101, 200, false, false, false},       {"low above high", 200, 50, false, false, false},
        {"low above high, fixed", 200, 50, true, false, true}, {"grey inside, fixed", 50, 200, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(30, 20, 6);
        run.Paint({100, 100, 100});
        AutomataSettings &s = run.settings();
        s.seedStyle = ToSetting(SeedStyle::IntensityRange);
        s.seedRangeLow = c.low;
        s.seedRangeHigh = c.high;
        s.fixOutsideRange = c.fix;
        ASSERT_TRUE(run.engine.Seed(nullptr));
        int32_t seeds = 0, retired = 0;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                seeds += run.State(x, y) == kSeed;
                retired += run.State(x, y) == 192;
            }
        EXPECT_EQ(seeds > 0, c.seeded);
        EXPECT_EQ(retired, c.allRetired ? 600 : 0);
    }
}

// A style beyond the last plants nothing, yet the pictures the sack's rules need are built; the grids
// are equal afterwards.
TEST(SeedingStage, GuidePicturesFollowTheSackWhateverTheStyle) {
    EngineRun run(12, 9);
    run.Paint({10, 20, 30});
    for (int32_t y = 0; y < 9; ++y)  // the intensity picture is the grey output, not the source
        for (int32_t x = 0; x < 12; ++x) run.SetOutput(x, y, {uint8_t(20 * x), uint8_t(25 * y), 90});
    run.settings().seedStyle = kBeyondLastStyle;
    run.settings().attractWindow = 4;
    run.SetSack({kMomentStrokeCode, kAttractCode, kTrackIntensityCode});
    int32_t calls = 0;
    ASSERT_TRUE(run.engine.Seed([&calls] { ++calls; }));
    EXPECT_EQ(run.Occupied(), 0);
    EXPECT_EQ(calls, 1 + 9) << "once before planting, once per row of the stroke pass";
    const AutomataBuffers &b = run.buffers();
    ASSERT_TRUE(b.momentMaskImage && b.attractorXImage && b.attractorYImage && b.intensityImage);
    EXPECT_EQ(b.momentMaskPixels, b.momentMaskImage->imageData);
    EXPECT_EQ(b.intensityPixels, b.intensityImage->imageData);
    auto grey = MakeImage(12, 9, kGrayImage);
    ASSERT_TRUE(imaging::ColorToGray(run.output.get(), grey.get()));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_EQ(*run.GrayAt(b.intensityImage.get(), x, y), *run.GrayAt(grey.get(), x, y));

    EngineRun plain(12, 9);
    ASSERT_TRUE(plain.engine.Seed(nullptr));
    EXPECT_FALSE(plain.buffers().momentMaskImage || plain.buffers().attractorXImage || plain.buffers().intensityImage);
}

// Stroke cells draw into the mask; the pass survives windows larger than the picture and a
// tolerance of 0, and the mask is blurred on request.
TEST(SeedingStage, StrokePassDrawsIntoTheMask) {
    struct Case {
        std::string name;
        int32_t window, tolerance, blur;
    };
    for (const Case &c :
         {Case{"default window", 14, 20, 0}, Case{"window larger than the picture", 200, 20, 0},
          Case{"tolerance 0", 14, 0, 0}, Case{"window below 1", 0, 20, 0}, Case{"blurred", 14, 20, 5}}) {
        SCOPED_TRACE(c.name);
        EngineRun run(40, 30, 3);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint8_t v = y >= 12 && y < 18 ? 200 : 30;  // a bright horizontal bar
                run.SetOutput(x, y, {v, v, v});
                run.SetSource(x, y, {v, v, v});
            }
        AutomataSettings &s = run.settings();
        s.seedStyle = ToSetting(SeedStyle::Grid);
        s.seedWindow = 10;
        s.momentWindow = c.window;
        s.colorTolerance = c.tolerance;
        s.momentBlurSize = c.blur;
        run.SetSack({24});
        ASSERT_TRUE(run.engine.Seed(nullptr));
        ASSERT_TRUE(run.buffers().momentMaskImage);
        int32_t painted = 0, grey = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint8_t m = *run.GrayAt(run.buffers().momentMaskImage.get(), x, y);
                painted += m != 0;
                grey += m != 0 && m != 255;
            }
        if (c.window == 14 && c.tolerance > 0) {
            EXPECT_GT(painted, 0);
        }
        EXPECT_EQ(grey > 0, c.blur > 0) << "only a blur leaves levels between 0 and 255";
        EXPECT_TRUE(run.engine.Infect(nullptr));
    }
}

namespace {

// The attractor point of every tile, drawn as seeding draws them (tile rows outermost,
// x before y); entries the tiles do not reach stay unset.
struct PointTable {
    int32_t rows = 0, columns = 0, window = 0;
    std::vector<std::optional<std::pair<float, float>>> points;
};

PointTable DrawPoints(CellAutomata &engine, int32_t width, int32_t height, int32_t window) {
    PointTable t;
    t.window = std::max(window, 1);
    if (height % t.window == 0) ++t.window;
    const int32_t half = t.window / 2;
    t.rows = height / t.window + 1;
    t.columns = (width + t.window - 1) / t.window;
    t.points.resize(static_cast<size_t>(t.rows) * t.columns);
    for (int32_t y0 = 0, r = 0; y0 < height; y0 += t.window, ++r)
        for (int32_t x0 = 0, c = 0; x0 < width; x0 += t.window, ++c) {
            const int32_t x = std::clamp(x0 + half - engine.RandomBelow(2 * half), 0, width - 1);
            const int32_t y = std::clamp(y0 + half - engine.RandomBelow(2 * half), 0, height - 1);
            t.points[static_cast<size_t>(r) * t.columns + c] = std::pair{float(x), float(y)};
        }
    return t;
}

// The nearest point of the tiles around the pixel's own, by a plain search over the whole table.
std::pair<float, float> Nearest(const PointTable &t, int32_t x, int32_t y) {
    std::pair<float, float> best{float(x), float(y)};
    double bestDistance = 9999.0;
    for (int32_t r = 0; r < t.rows; ++r)
        for (int32_t c = 0; c < t.columns; ++c) {
            const auto &p = t.points[static_cast<size_t>(r) * t.columns + c];
            if (!p || std::abs(r - y / t.window) > 1 || std::abs(c - x / t.window) > 1) continue;
            const double d = std::hypot(double(x) - p->first, double(y) - p->second);
            if (d < bestDistance) bestDistance = d, best = *p;
        }
    return best;
}

}  // namespace

TEST(SeedingStage, AttractorMapsHoldTheNearestPointOfTheSurroundingTiles) {
    struct Case {
        int32_t width, height, window, usedWindow;
    };
    const std::vector<Case> cases = {
        {7, 5, 2, 2},     {31, 17, 4, 4}, {12, 9, 3, 4},  // a height divisible by the window
        {9, 8, 4, 5},     {6, 6, 2, 3},                   // 3 divides 6 too: a table row no tile fills
        {5, 3, 10, 10},   {1, 1, 1, 2},   {8, 5, 0, 2},   // window larger than the picture; below 1
        {40, 30, 10, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " window " << c.window);
        EngineRun run(c.width, c.height, 11);
        run.settings().seedStyle = kBeyondLastStyle;
        run.settings().attractWindow = c.window;
        run.SetSack({kRepelCode});
        ASSERT_TRUE(run.engine.Seed(nullptr));
        EXPECT_EQ(run.settings().attractWindow, c.usedWindow);

        CellAutomata replay;
        replay.SeedRandom(11);
        const PointTable table = DrawPoints(replay, c.width, c.height, c.window);
        const AutomataBuffers &b = run.buffers();
        ASSERT_TRUE(b.attractorXImage && b.attractorYImage);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const auto at = [&](const WorkImage *map) {
                    return reinterpret_cast<const float *>(map->imageData + y * map->widthStep)[x];
                };
                const auto expected = Nearest(table, x, y);
                ASSERT_EQ(at(b.attractorXImage.get()), expected.first) << "(" << x << ", " << y << ")";
                ASSERT_EQ(at(b.attractorYImage.get()), expected.second) << "(" << x << ", " << y << ")";
            }
    }
}

// Entries the tiles do not fill create no attractor, whatever table a caller hands over.
TEST(SeedingStage, UnfilledPointEntriesAreNeverChosen) {
    EngineRun run(4, 4);
    AutomataBuffers &b = run.buffers();
    b.attractorXImage = MakeImage(4, 4, kFloatImage);
    b.attractorYImage = MakeImage(4, 4, kFloatImage);
    run.settings().attractWindow = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float xs[4] = {1, nan, nan, nan}, ys[4] = {1, nan, nan, nan};
    run.engine.BuildAttractorMaps(xs, ys, 2, 2);
    const auto at = [](const WorkImage *map, int32_t x, int32_t y) {
        return reinterpret_cast<const float *>(map->imageData + y * map->widthStep)[x];
    };
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(at(b.attractorXImage.get(), x, y), 1.0f);
            EXPECT_EQ(at(b.attractorYImage.get(), x, y), 1.0f);
        }
}

// Random positions draw x, then y, and each planted seed draws its code from the sack; a try on
// an occupied cell draws no code. With N = (4 div 2) (4 div 2) = 4 there are five tries.
TEST(SeedingStage, RandomSeedsFollowTheirDraws) {
    EngineRun run(4, 4);
    run.settings().seedStyle = ToSetting(SeedStyle::Random);
    run.settings().seedWindow = 2;
    run.SetSack({kOther, kSeed});
    engine_test::ScriptedDraws &script = run.Script({1, 2, 1, 3, 0, 0, 1, 2, 0, 3, 1, 3, 3, 0});
    ASSERT_TRUE(run.engine.Seed(nullptr));
    EXPECT_EQ(script.bounds, (engine_test::Draws{4, 4, 2, 4, 4, 2, 4, 4, 4, 4, 2, 4, 4, 2}));
    EXPECT_EQ(script.Left(), 0u);
    const std::map<Position, uint8_t> expected = {{{1, 2}, kSeed}, {{3, 0}, kOther}, {{0, 3}, kSeed}, {{3, 3}, kOther}};
    for (auto [x, y] : run.Seeds()) EXPECT_EQ(expected.count({x, y}) ? expected.at({x, y}) : 0, run.State(x, y));
    EXPECT_EQ(run.Seeds().size(), expected.size());
}

// Jittered grid seeds: windows row by row, x moved by half less a draw below 2 half, then y, and
// the result clamped to the last column and row. A 7x5 picture with windows of 4 (half 2).
TEST(SeedingStage, DitheredGridSeedsFollowTheirDraws) {
    EngineRun run(7, 5);
    run.settings().seedStyle = ToSetting(SeedStyle::Grid);
    run.settings().seedWindow = 4;
    run.settings().ditherGrid = true;
    engine_test::ScriptedDraws &script = run.Script({0, 3, 3, 0, 1, 0, 0, 3});
    ASSERT_TRUE(run.engine.Seed(nullptr));
    EXPECT_EQ(script.bounds, engine_test::Draws(8, 4));
    // Windows (0, 0): (4, 1); (4, 0): (5, 4); (0, 4): (3, 8) clamped to (3, 4); (4, 4): (8, 5) to (6, 4).
    EXPECT_EQ(SeedSet(run), (std::set<Position>{{4, 1}, {5, 4}, {3, 4}, {6, 4}}));
}

// The mask walk visits mask pixels row by row in storage order; with reduceDensity r of 1 or
// more each draws below r + 1 and only a draw of 0 keeps it, planted (drawing its code when the
// sack has several). The contour holds pixels at (0, 0), (2, 0) and (1, 1).
TEST(SeedingStage, DensityReductionFollowsItsDraws) {
    struct Case {
        int32_t reduce;
        std::vector<uint8_t> sack;
        engine_test::Draws draws, bounds;
        std::map<Position, uint8_t> seeds;
    };
    const std::vector<Case> cases = {
        {0, {kSeed}, {}, {}, {{{0, 0}, kSeed}, {{2, 0}, kSeed}, {{1, 1}, kSeed}}},
        {-2, {kSeed}, {}, {}, {{{0, 0}, kSeed}, {{2, 0}, kSeed}, {{1, 1}, kSeed}}},
        {1, {kSeed}, {0, 1, 0}, {2, 2, 2}, {{{0, 0}, kSeed}, {{1, 1}, kSeed}}},
        {3, {kSeed}, {3, 0, 2}, {4, 4, 4}, {{{2, 0}, kSeed}}},
        {1, {kOther, kSeed, kThird}, {0, 1, 1, 0, 2}, {2, 3, 2, 2, 3}, {{{0, 0}, kSeed}, {{1, 1}, kThird}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "reduceDensity " << c.reduce << ", sack of " << c.sack.size());
        EngineRun run(3, 2);
        auto contour = MakeGray({{7, 0, 255}, {0, 1, 0}});
        ASSERT_TRUE(run.Bind(contour.get(), nullptr));
        run.settings().seedStyle = ToSetting(SeedStyle::Contour);
        run.settings().reduceDensity = c.reduce;
        run.SetSack(c.sack);
        engine_test::ScriptedDraws &script = run.Script(c.draws);
        ASSERT_TRUE(run.engine.Seed(nullptr));
        EXPECT_EQ(script.bounds, c.bounds);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(run.State(x, y), c.seeds.count({x, y}) ? c.seeds.at({x, y}) : 0) << x << ", " << y;
    }
}

// Range seeding plants where the grey source lies on or between the bounds, and the range fix
// retires the cells outside; the output picture (grey 100 everywhere) plays no part. Five
// tries, one per column and one again on column 1.
TEST(SeedingStage, RangeSeedingBoundsAreInclusive) {
    for (bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fixed" : "not fixed");
        EngineRun run(4, 1);
        const uint8_t greys[4] = {49, 50, 200, 201};
        for (int32_t x = 0; x < 4; ++x) {
            run.SetSource(x, 0, {greys[x], greys[x], greys[x]});
            run.SetOutput(x, 0, {100, 100, 100});
        }
        AutomataSettings &s = run.settings();
        s.seedStyle = ToSetting(SeedStyle::IntensityRange);
        s.seedWindow = 1;
        s.seedRangeLow = 50;
        s.seedRangeHigh = 200;
        s.fixOutsideRange = fix;
        engine_test::ScriptedDraws &script = run.Script({0, 0, 1, 0, 2, 0, 3, 0, 1, 0});
        ASSERT_TRUE(run.engine.Seed(nullptr));
        EXPECT_EQ(script.Left(), 0u);
        const uint8_t outside = fix ? 192 : 0;
        const std::vector<uint8_t> expected = {outside, kSeed, kSeed, outside};
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(run.State(x, 0), expected[x]) << "x " << x;
    }
}

// The second batch of double seeding plants only where the source (not the output, which has the
// opposite brightness here) is dark (DoubleLow) or bright (DoubleHigh). Three tries in each batch on
// a 2x1 picture, black at x = 0 and white at x = 1.
TEST(SeedingStage, DoubleSeedingJudgesTheSourcePicture) {
    struct Case {
        SeedStyle style;
        uint32_t firstBatch;
        engine_test::Draws secondBatch;
    };
    for (const Case &c : {Case{SeedStyle::DoubleLow, 1, {1, 1, 0}}, Case{SeedStyle::DoubleHigh, 0, {0, 0, 1}}}) {
        SCOPED_TRACE(testing::Message() << "style " << ToSetting(c.style));
        EngineRun run(2, 1);
        run.SetSource(0, 0, {0, 0, 0});
        run.SetSource(1, 0, {255, 255, 255});
        run.SetOutput(0, 0, {255, 255, 255});
        run.SetOutput(1, 0, {0, 0, 0});
        run.settings().seedStyle = ToSetting(c.style);
        run.settings().seedWindow = 1;
        engine_test::Draws draws;
        for (int32_t i = 0; i < 3; ++i) draws.insert(draws.end(), {c.firstBatch, 0});
        for (uint32_t x : c.secondBatch) draws.insert(draws.end(), {x, 0});
        engine_test::ScriptedDraws &script = run.Script(draws);
        ASSERT_TRUE(run.engine.Seed(nullptr));
        EXPECT_EQ(script.Left(), 0u);
        EXPECT_EQ(run.State(0, 0), kSeed);
        EXPECT_EQ(run.State(1, 0), kSeed);
    }
}

// The stroke pass places one stroke per stroke cell from the output picture (its pixels and the
// cell's own colour as the reference); the source, here a different picture, plays no part.
TEST(SeedingStage, StrokesAreMeasuredOnTheOutputPicture) {
    EngineRun run(40, 30, 3);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint8_t bar = y >= 12 && y < 18 ? 200 : 30, column = x >= 17 && x < 23 ? 200 : 30;
            run.SetOutput(x, y, {bar, bar, uint8_t(bar + x % 3)});
            run.SetSource(x, y, {column, column, column});
        }
    AutomataSettings &s = run.settings();
    s.seedStyle = ToSetting(SeedStyle::Grid);
    s.seedWindow = 10;
    s.colorTolerance = 20;
    run.SetSack({24});
    ASSERT_TRUE(run.engine.Seed(nullptr));

    auto expected = MakeImage(40, 30, kGrayImage);
    BeginMaskDrawing(expected.get(), expected->widthStep);
    for (auto [x, y] : run.Seeds()) {
        const Color reference = run.Output(x, y);
        PlaceMomentStroke(run.output.get(), reference.data(), x, y, s.momentWindow, s.momentWindow, 20.0, 0);
    }
    EndMaskDrawing();
    const WorkImage *mask = run.buffers().momentMaskImage.get();
    ASSERT_TRUE(mask);
    int32_t painted = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(*run.GrayAt(const_cast<WorkImage *>(mask), x, y), *run.GrayAt(expected.get(), x, y))
                << "(" << x << ", " << y << ")";
            painted += *run.GrayAt(expected.get(), x, y) != 0;
        }
    EXPECT_GT(painted, 0);
}

// Among equally near attractor points the first visited wins: tile rows in order, each left to
// right. Points on a lattice of side 4 make every pixel between two or four of them a real tie.
TEST(SeedingStage, TheFirstOfEquallyNearAttractorsWins) {
    EngineRun run(12, 9);
    AutomataBuffers &b = run.buffers();
    b.attractorXImage = MakeImage(12, 9, kFloatImage);
    b.attractorYImage = MakeImage(12, 9, kFloatImage);
    run.settings().attractWindow = 4;
    PointTable table{3, 3, 4, {}};
    std::vector<float> xs, ys;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            xs.push_back(float(4 * c + 1));
            ys.push_back(float(4 * r + 1));
            table.points.push_back(std::pair{xs.back(), ys.back()});
        }
    run.engine.BuildAttractorMaps(xs.data(), ys.data(), 3, 3);
    const auto at = [&](const WorkImage *map, int32_t x, int32_t y) {
        return reinterpret_cast<const float *>(map->imageData + y * map->widthStep)[x];
    };
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const auto expected = Nearest(table, x, y);
            EXPECT_EQ(at(b.attractorXImage.get(), x, y), expected.first) << "(" << x << ", " << y << ")";
            EXPECT_EQ(at(b.attractorYImage.get(), x, y), expected.second) << "(" << x << ", " << y << ")";
        }
    // Pixels halfway between points, and (3, 3) between four of them.
    struct Tie {
        int32_t x, y;
        float pointX, pointY;
    };
    for (const Tie t : {Tie{3, 1, 1, 1}, Tie{7, 1, 5, 1}, Tie{1, 7, 1, 5}, Tie{3, 3, 1, 1}, Tie{7, 7, 5, 5}}) {
        EXPECT_EQ(at(b.attractorXImage.get(), t.x, t.y), t.pointX) << "(" << t.x << ", " << t.y << ")";
        EXPECT_EQ(at(b.attractorYImage.get(), t.x, t.y), t.pointY) << "(" << t.x << ", " << t.y << ")";
    }

    // Ties hold where squared distances pass 2^24, beyond which floats skip whole numbers:
    // (5799, 5794) and (5794, 5799) lie equally far from (0, 0), and in either order the first
    // wins. (With a multiply and an add fused, one of the two came out nearer.)
    for (const bool swapped : {false, true}) {
        EngineRun far(1, 1);
        AutomataBuffers &f = far.buffers();
        f.attractorXImage = MakeImage(1, 1, kFloatImage);
        f.attractorYImage = MakeImage(1, 1, kFloatImage);
        far.settings().attractWindow = 1;
        const float xs[2] = {swapped ? 5794.0f : 5799.0f, swapped ? 5799.0f : 5794.0f}, ys[2] = {xs[1], xs[0]};
        far.engine.BuildAttractorMaps(xs, ys, 1, 2);
        EXPECT_EQ(at(f.attractorXImage.get(), 0, 0), xs[0]) << "swapped " << swapped;
        EXPECT_EQ(at(f.attractorYImage.get(), 0, 0), ys[0]) << "swapped " << swapped;
    }
}

// High-pass seeding keeps the pixels whose high-pass value is at or above the mean rounded to the
// nearest level. Here the 8-neighbour Laplacian of the grey source is, rows in storage order,
// 45 0 0 4 / 0 0 11 12 / 45 0 21 2: a mean of 11.67, so level 12 keeps 12 and drops 11.
TEST(SeedingStage, HighPassSeedsStartAtTheRoundedMean) {
    const uint8_t greys[3][4] = {{14, 8, 8, 12}, {1, 7, 12, 14}, {14, 8, 14, 14}};
    EngineRun run(4, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t g = greys[y][x];
            run.SetSource(x, y, {g, g, g});
            run.SetOutput(x, y, {uint8_t(255 - g), uint8_t(255 - g), uint8_t(255 - g)});
        }
    run.settings().seedStyle = ToSetting(SeedStyle::HighPass);
    ASSERT_TRUE(run.engine.Seed(nullptr));
    EXPECT_EQ(SeedSet(run), (std::set<Position>{{0, 0}, {3, 1}, {0, 2}, {2, 2}}));
}
