// The engine object, Prepare's refusals, row padding, the clamped neighbourhood and RandomBelow.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace morvalen;

using engine_test::EngineRun;
using engine_test::kStepX;
using engine_test::kStepY;
using testing_support::MakeImage;

TEST(EngineState, ConstructorStartsClearedWithTheDocumentedValues) {
    CellAutomata engine;
    EXPECT_FALSE(engine.buffers.valid);
    EXPECT_FALSE(engine.buffers.hasContour);
    EXPECT_EQ(engine.settings.maxIterations, 100);
    EXPECT_EQ(engine.settings.seedWindow, 10);
    EXPECT_EQ(engine.settings.branchCount, 2);
    EXPECT_EQ(engine.settings.colorTolerance, 24);
    for (int32_t c : engine.kernel.coefficients) EXPECT_EQ(c, 1);
    EXPECT_EQ(engine.kernel.bias, 1.0);
    EXPECT_EQ(engine.kernel.divisor, 9.0);
    // "Closest color" compares with lastColor before the first growth attempt.
    EXPECT_EQ(engine.buffers.lastColor[0] | engine.buffers.lastColor[1] | engine.buffers.lastColor[2], 0);
    // Nothing bound yet: every stage refuses.
    EXPECT_FALSE(engine.Seed(nullptr));
    EXPECT_FALSE(engine.Infect(nullptr));
    EXPECT_FALSE(engine.PostProcess(nullptr));
}

TEST(EngineState, RowPaddingRoundsRowsUpToFourBytes) {
    struct Case {
        int32_t width, gray, color;
    };
    for (const Case c : {Case{1, 3, 1}, Case{2, 2, 2}, Case{3, 1, 3}, Case{4, 0, 0}, Case{5, 3, 1}, Case{8, 0, 0}}) {
        EXPECT_EQ(CellAutomata::RowPadding(c.width, 8), c.gray) << "width " << c.width;
        EXPECT_EQ(CellAutomata::RowPadding(c.width, 24), c.color) << "width " << c.width;
    }
}

TEST(EngineState, PrepareTakesTheGeometryOfTheOutput) {
    EngineRun run(7, 3);
    const AutomataBuffers &b = run.buffers();
    ASSERT_TRUE(b.valid);
    EXPECT_FALSE(b.hasContour);
    EXPECT_EQ(b.grayStride, 8);
    EXPECT_EQ(b.colorStride, 24);
    EXPECT_EQ(b.grayPadding, 1);
    EXPECT_EQ(b.colorPadding, 3);
    EXPECT_EQ(b.centerX, 3);
    EXPECT_EQ(b.centerY, 1);
    EXPECT_EQ(b.cellPixels, run.cells->imageData);

    // A host may leave channels, depth and widthStep unset.
    for (WorkImage *image : {run.output.get(), run.source.get(), run.cells.get(), run.nextCells.get()})
        image->channels = image->depth = image->widthStep = 0;
    auto contour = MakeImage(7, 3, kGrayImage);
    EXPECT_TRUE(run.Bind(contour.get(), nullptr));
    EXPECT_TRUE(b.hasContour);
}

// A run whose pictures cannot all be walked with the output's geometry is refused, and no stage
// touches any picture.
TEST(EngineState, PrepareRefusesPicturesTheStagesCannotWalk) {
    struct Case {
        std::string name;
        std::function<void(EngineRun &, imaging::OwnedImage &contour, imaging::OwnedImage &tile)> spoil;
        bool missingSource = false;
    };
    const std::vector<Case> cases = {
        {"no source", [](EngineRun &, auto &, auto &) {}, true},
        {"source narrower", [](EngineRun &r, auto &, auto &) { r.source = MakeImage(4, 5, kColorImage); }},
        {"cell grid shorter", [](EngineRun &r, auto &, auto &) { r.cells = MakeImage(5, 4, kGrayImage); }},
        {"next grid wider", [](EngineRun &r, auto &, auto &) { r.nextCells = MakeImage(6, 5, kGrayImage); }},
        {"contour of another size", [](EngineRun &, auto &c, auto &) { c = MakeImage(5, 6, kGrayImage); }},
        {"tile of another size", [](EngineRun &, auto &, auto &t) { t = MakeImage(3, 3, kGrayImage); }},
        {"three-channel cell grid", [](EngineRun &r, auto &, auto &) { r.cells->channels = 3; }},
        {"one-channel output", [](EngineRun &r, auto &, auto &) { r.output->channels = 1; }},
        {"float source", [](EngineRun &r, auto &, auto &) { r.source->depth = 32; }},
        {"output stride unpadded", [](EngineRun &r, auto &, auto &) { r.output->widthStep = 15; }},
        {"next grid stride too long", [](EngineRun &r, auto &, auto &) { r.nextCells->widthStep = 12; }},
        {"contour three channels", [](EngineRun &, auto &c, auto &) { c = MakeImage(5, 5, kColorImage); }},
        {"output without pixels", [](EngineRun &r, auto &, auto &) { r.output->imageData = nullptr; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        imaging::OwnedImage contour, tile;
        uint8_t *outputPixels = run.output->imageData;
        c.spoil(run, contour, tile);
        run.FillStates(kRandomDirectionCode);
        run.settings().replaceUninfected = true;
        const bool valid = run.engine.Prepare(run.output.get(), c.missingSource ? nullptr : run.source.get(),
                                              run.cells.get(), run.nextCells.get(), contour.get(), tile.get());
        EXPECT_FALSE(valid);
        EXPECT_FALSE(run.buffers().valid);
        EXPECT_FALSE(run.engine.Seed(nullptr));
        EXPECT_FALSE(run.engine.Infect(nullptr));
        EXPECT_FALSE(run.engine.PostProcess(nullptr));
        EXPECT_FALSE(run.engine.ApplyContour(false));
        run.output->imageData = outputPixels;
        EXPECT_EQ(run.State(2, 2), kRandomDirectionCode);
        EXPECT_EQ(run.Output(2, 2), (engine_test::Color{0, 0, 0}));
    }
    // A missing output, cell or next-cell picture likewise.
    EngineRun run(3, 3);
    EXPECT_FALSE(run.engine.Prepare(nullptr, run.source.get(), run.cells.get(), run.nextCells.get(), nullptr, nullptr));
    EXPECT_FALSE(
        run.engine.Prepare(run.output.get(), run.source.get(), nullptr, run.nextCells.get(), nullptr, nullptr));
    EXPECT_FALSE(run.engine.Prepare(run.output.get(), run.source.get(), run.cells.get(), nullptr, nullptr, nullptr));
}

// Offsets of each direction at interior, edge and corner cells; beyond the border the
// neighbourhood clamps onto the border, or wraps round when asked to.
TEST(EngineState, NeighbourOffsetsClampAtBordersAndCanWrap) {
    struct Case {
        int32_t width, height, x, y;
        bool wrap;
    };
    for (const Case c :
         {Case{1, 1, 0, 0, false}, Case{3, 3, 1, 1, false}, Case{3, 3, 2, 2, false}, Case{3, 3, 0, 0, false},
          Case{5, 2, 4, 0, false}, Case{3, 3, 0, 0, true}, Case{5, 3, 4, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at (" << c.x << ", " << c.y << ")"
                                        << (c.wrap ? " wrapped" : ""));
        EngineRun run(c.width, c.height);
        run.engine.ComputeNeighbourOffsets(c.x, c.y, c.wrap);
        const AutomataBuffers &b = run.buffers();
        for (int32_t d = 0; d < 8; ++d) {
            int32_t col = c.x + kStepX[d], row = c.y + kStepY[d];
            if (c.wrap) {
                col = (col + c.width) % c.width;
                row = (row + c.height) % c.height;
            } else {
                col = std::clamp(col, 0, c.width - 1);
                row = std::clamp(row, 0, c.height - 1);
            }
            EXPECT_EQ(run.engine.neighbourOffsets[d], row * b.grayStride + col) << "direction " << d;
            EXPECT_EQ(run.engine.neighbourOffsets[d + 8], row * b.colorStride + 3 * col) << "direction " << d;
        }
    }
}

TEST(EngineState, RandomBelowIsZeroForNoChoiceAndRepeatsFromASeed) {
    CellAutomata engine;
    for (int32_t n : {0, -1, -100, 1}) EXPECT_EQ(engine.RandomBelow(n), 0) << n;
    engine.SeedRandom(42);
    std::vector<int32_t> first;
    for (int i = 0; i < 20; ++i) first.push_back(engine.RandomBelow(1000));
    engine.SeedRandom(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(engine.RandomBelow(1000), first[i]);
}

// Chi-square over equal buckets. 1610612736 = 1.5 * 2^30 is where a remainder of 32 random
// bits would make the lower third of the range half again as likely as the rest.
TEST(EngineState, RandomBelowIsUniform) {
    struct Case {
        int32_t n, buckets;
        double limit;  // chi-square quantile at p = 0.0001 for buckets - 1 degrees of freedom
    };
    CellAutomata engine;
    engine.SeedRandom(7);
    for (const Case c : {Case{2, 2, 15.1}, Case{3, 3, 18.4}, Case{7, 7, 27.9}, Case{8, 8, 29.9}, Case{101, 101, 162.0},
                         Case{1610612736, 3, 18.4}}) {
        const int32_t draws = 2000 * c.buckets;
        std::vector<int32_t> counts(c.buckets);
        for (int32_t i = 0; i < draws; ++i) {
            const int32_t v = engine.RandomBelow(c.n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, c.n);
            ++counts[static_cast<int64_t>(v) * c.buckets / c.n];
        }
        const double expected = static_cast<double>(draws) / c.buckets;
        double chi = 0;
        for (int32_t count : counts) chi += (count - expected) * (count - expected) / expected;
        EXPECT_LT(chi, c.limit) << "n = " << c.n;
    }
}

// The generator's first values, recorded on x86-64: every target gives them, 32-bit ones through
// their own 128-bit multiply.
TEST(EngineState, GeneratorGivesTheSameValuesOnEveryProcessor) {
    RandomSource zero(0), answer(42);
    for (const uint64_t expected : {0x111cb3a78f59a58eULL, 0xceabd938ff4e856dULL, 0x61fb51318f47d2a4ULL})
        EXPECT_EQ(zero.Next(), expected);
    for (const uint64_t expected : {0xae4a7cbfdda9b434ULL, 0xe9cc09d33d38d9d2ULL, 0xcb5756512b93433aULL})
        EXPECT_EQ(answer.Next(), expected);
}

// The lookahead the growth attempts use draws exactly what Next and Below would: the k-th value
// ahead, a power-of-two bound from it, and a pair of bounded draws, including pairs where Below
// redraws. Bounds above 2^31 make the redraw common (for 101 it takes some 68 values in 2^32).
TEST(EngineState, LookaheadDrawsWhatTheGeneratorWouldDraw) {
    for (uint64_t seed : {0ull, 1ull, 0x123456789abcdefull}) {
        RandomSource ahead(seed), step(seed);
        for (uint64_t k = 1; k <= 4; ++k) {
            const uint64_t value = ahead.Ahead(k);
            ASSERT_EQ(value, step.Next()) << k;
            EXPECT_EQ(RandomSource::BelowOf<8>(value), static_cast<uint32_t>(value >> 61));
        }
        ahead.Skip(4);
        EXPECT_EQ(ahead.Next(), step.Next());
    }

    struct Bounds {
        uint32_t a, b;
        bool redraws;  // Below is sure to redraw in 2000 pairs
    };
    for (const Bounds bounds :
         {Bounds{101, 50, false}, Bounds{101, 1, false}, Bounds{3, 8, false}, Bounds{3000000001u, 101, true},
          Bounds{101, 3000000001u, true}, Bounds{3000000001u, 4000000000u, true}}) {
        RandomSource pair(11), single(11);
        int32_t redrawn = 0;
        for (int32_t i = 0; i < 2000; ++i) {
            RandomSource twoDraws = single;
            twoDraws.Skip(2);
            uint32_t a = 0, b = 0;
            pair.BelowPair(bounds.a, bounds.b, a, b);
            ASSERT_EQ(a, single.Below(bounds.a)) << bounds.a << ", pair " << i;
            ASSERT_EQ(b, single.Below(bounds.b)) << bounds.b << ", pair " << i;
            ASSERT_EQ(pair.Ahead(1), single.Ahead(1)) << bounds.a << ", " << bounds.b << ": parted at pair " << i;
            if (twoDraws.Ahead(1) != single.Ahead(1)) ++redrawn;
        }
        if (bounds.redraws) {
            EXPECT_GT(redrawn, 0) << bounds.a << ", " << bounds.b;
        }
    }
}

// While a script is in place every draw with a bound of 1 or more takes its value (a bound of 0
// or less draws nothing, as with the generator); taken away, the generator goes on as if the
// scripted draws had not happened.
TEST(EngineState, ScriptedDrawsStandInForTheGeneratorWithoutMovingIt) {
    CellAutomata plain, scripted;
    plain.SeedRandom(3);
    scripted.SeedRandom(3);
    engine_test::ScriptedDraws script({4, 0, 99});
    scripted.UseDrawScript(&script);
    EXPECT_EQ(scripted.RandomBelow(5), 4);
    EXPECT_EQ(scripted.RandomBelow(0), 0);
    EXPECT_EQ(scripted.RandomBelow(-3), 0);
    EXPECT_EQ(scripted.RandomBelow(1), 0);
    EXPECT_EQ(scripted.RandomBelow(100), 99);
    EXPECT_EQ(script.bounds, (engine_test::Draws{5, 1, 100}));
    EXPECT_EQ(script.Left(), 0u);
    scripted.UseDrawScript(nullptr);
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(scripted.RandomBelow(1000), plain.RandomBelow(1000));
}
