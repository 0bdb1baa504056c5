// A tiny run for engine tests: the four pictures of one size bound to an engine whose generator
// is seeded explicitly, with every semaphore open and branching, variation and post-processing
// off. States are written to both grids, as seeding leaves them. A test that must hit one value
// of a draw exactly hands the engine a script of draws instead (in builds with the engine's draw
// seam, as the engine tests are: see include/morvalen/RandomSource.h).
#ifndef MORVALEN_TESTS_AUTOMATA_ENGINE_FIXTURE_H
#define MORVALEN_TESTS_AUTOMATA_ENGINE_FIXTURE_H

#include "TestPictures.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace engine_test {

using namespace morvalen;

using Color = std::array<uint8_t, 3>;  // blue, green, red

// Column and row steps of directions 0..7.
inline constexpr int32_t kStepX[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
inline constexpr int32_t kStepY[8] = {1, 1, 1, 0, 0, -1, -1, -1};

using Draws = std::vector<uint32_t>;

#if defined(MORVALEN_DRAW_SCRIPT)
// Draws that the test dictates: RandomBelow(n) takes the next value of the script, and the bound
// n of every draw is kept, so that a test sees which draws were made, in which order. A value
// that is not below its bound, or a draw past the end of the script, fails the test (and gives 0).
class ScriptedDraws : public DrawScript {
public:
    explicit ScriptedDraws(Draws values) : values_(std::move(values)) {}

    uint32_t Draw(uint32_t n) override {
        bounds.push_back(n);
        if (next_ >= values_.size()) {
            ADD_FAILURE() << "draw " << bounds.size() << " (below " << n << ") is past the end of the script";
            return 0;
        }
        const uint32_t v = values_[next_++];
        if (v >= n) {
            ADD_FAILURE() << "draw " << bounds.size() << " is below " << n << ", the script gives " << v;
            return 0;
        }
        return v;
    }

    size_t Left() const { return values_.size() - next_; }

    Draws bounds;  // n of every draw so far

private:
    Draws values_;
    size_t next_ = 0;
};
#endif

struct EngineRun {
    int32_t width, height;
    imaging::OwnedImage output, source, cells, nextCells;
    CellAutomata engine;
    std::vector<uint8_t> sack{kRandomDirectionCode};
#if defined(MORVALEN_DRAW_SCRIPT)
    std::unique_ptr<ScriptedDraws> script;
#endif

    EngineRun(int32_t w, int32_t h, uint64_t seed = 1)
        : width(w),
          height(h),
          output(testing_support::MakeImage(w, h, kColorImage)),
          source(testing_support::MakeImage(w, h, kColorImage)),
          cells(testing_support::MakeImage(w, h, kGrayImage)),
          nextCells(testing_support::MakeImage(w, h, kGrayImage)) {
        engine.SeedRandom(seed);
        AutomataSettings &s = engine.settings;
        for (auto &item : s.semaphores)
            for (bool &open : item) open = true;
        s.maxIterations = 100;
        s.branchProbability = 0;
        s.branchCount = 0;
        s.colorMode = ToSetting(ColorMode::Copy);
        s.blendPercent = 80;
        s.varyProbability = 0;
        s.varyIntensity = 20;
        s.lowerSlope = 0.5;
        s.upperSlope = -0.5;
        s.intensityRangeLow = 0;
        s.intensityRangeHigh = 255;
        s.seedWindow = 10;
        s.reduceDensity = 0;
        s.seedRangeLow = 0;
        s.seedRangeHigh = 255;
        s.momentWindow = 14;
        s.attractWindow = 100;
        s.colorTolerance = 20;
        SetSack({kRandomDirectionCode});
        Bind();
    }

#if defined(MORVALEN_DRAW_SCRIPT)
    // From now on the engine's draws come from `values`; the result keeps their bounds.
    ScriptedDraws &Script(Draws values) {
        script = std::make_unique<ScriptedDraws>(std::move(values));
        engine.UseDrawScript(script.get());
        return *script;
    }
#endif

    void SetSack(std::vector<uint8_t> codes) {
        sack = std::move(codes);
        engine.settings.sack = sack.data();
        engine.settings.sackSize = static_cast<int32_t>(sack.size());
    }

    // The same colour in the output and the source picture everywhere.
    void Paint(Color c) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) SetOutput(x, y, c), SetSource(x, y, c);
    }

    bool Bind(WorkImage *contour = nullptr, WorkImage *tile = nullptr) {
        return engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), contour, tile);
    }

    AutomataSettings &settings() { return engine.settings; }
    AutomataBuffers &buffers() { return engine.buffers; }

    uint8_t *GrayAt(WorkImage *image, int32_t x, int32_t y) { return image->imageData + y * image->widthStep + x; }
    uint8_t *ColorAt(WorkImage *image, int32_t x, int32_t y) { return image->imageData + y * image->widthStep + 3 * x; }

    void SetState(int32_t x, int32_t y, uint8_t state) {
        *GrayAt(cells.get(), x, y) = *GrayAt(nextCells.get(), x, y) = state;
    }
    uint8_t State(int32_t x, int32_t y) { return *GrayAt(nextCells.get(), x, y); }
    void FillStates(uint8_t state) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) SetState(x, y, state);
    }

    void SetSource(int32_t x, int32_t y, Color c) { std::memcpy(ColorAt(source.get(), x, y), c.data(), 3); }
    void SetOutput(int32_t x, int32_t y, Color c) { std::memcpy(ColorAt(output.get(), x, y), c.data(), 3); }
    Color Source(int32_t x, int32_t y) { return Pixel(source.get(), x, y); }
    Color Output(int32_t x, int32_t y) { return Pixel(output.get(), x, y); }
    Color Pixel(WorkImage *image, int32_t x, int32_t y) {
        const uint8_t *p = ColorAt(image, x, y);
        return {p[0], p[1], p[2]};
    }

    // The cell's neighbourhood, ready for ChooseDirection, GrowCell or ComputeInfectColor.
    int32_t Choose(int32_t code, int32_t x, int32_t y) {
        engine.ComputeNeighbourOffsets(x, y, false);
        return engine.ChooseDirection(code, engine.buffers.sourcePixels, x, y);
    }

    // Positions of the cells whose state is not empty.
    std::vector<std::pair<int32_t, int32_t>> Seeds() {
        std::vector<std::pair<int32_t, int32_t>> seeds;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (State(x, y) != 0) seeds.emplace_back(x, y);
        return seeds;
    }

    // Number of cells whose state is not empty.
    int32_t Occupied() {
        int32_t n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) n += State(x, y) != 0;
        return n;
    }
};

}  // namespace engine_test

#endif
