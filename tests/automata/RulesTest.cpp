// The growth rules on tiny grids: which neighbour each rule family picks, and when it finds none.
// Rules that draw at random are run over many seeds and judged by the set of directions they give.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using engine_test::Color;
using engine_test::EngineRun;
using engine_test::kStepX;
using engine_test::kStepY;
using testing_support::MakeImage;

namespace {

using Directions = std::set<int32_t>;

// Every direction the rule gives at (x, y) over 64 seeds; the grid is restored after each try.
Directions Outcomes(EngineRun &run, int32_t code, int32_t x, int32_t y) {
    Directions seen;
    for (uint64_t seed = 1; seed <= 64; ++seed) {
        run.engine.SeedRandom(seed);
        seen.insert(run.Choose(code, x, y));
    }
    return seen;
}

void OccupyNeighbours(EngineRun &run, int32_t x, int32_t y, const Directions &directions, uint8_t state = 192) {
    for (int32_t d : directions) run.SetState(x + kStepX[d], y + kStepY[d], state);
}

void CloseSemaphores(EngineRun &run, int32_t item, const Directions &directions) {
    for (int32_t d : directions) run.settings().semaphores[item][d] = false;
}

const Directions kAll = {0, 1, 2, 3, 4, 5, 6, 7};

// Guide pictures for every rule that needs one, so that each runs its own path: a tile, a stroke
// mask that lets the cells grow, an intensity picture and attractor maps pointing at `target`.
struct GuidePictures {
    imaging::OwnedImage tile;
    GuidePictures(EngineRun &run, float targetX, float targetY, uint8_t maskValue = 255) {
        tile = MakeImage(run.width, run.height, kGrayImage, 50);
        run.Bind(nullptr, tile.get());
        AutomataBuffers &b = run.buffers();
        b.momentMaskImage = MakeImage(run.width, run.height, kGrayImage, maskValue);
        b.momentMaskPixels = b.momentMaskImage->imageData;
        b.intensityImage = MakeImage(run.width, run.height, kGrayImage, 50);
        b.intensityPixels = b.intensityImage->imageData;
        b.attractorXImage = MakeImage(run.width, run.height, kFloatImage);
        b.attractorYImage = MakeImage(run.width, run.height, kFloatImage);
        for (int32_t i = 0; i < run.width * run.height; ++i) {
            reinterpret_cast<float *>(b.attractorXImage->imageData)[i] = targetX;
            reinterpret_cast<float *>(b.attractorYImage->imageData)[i] = targetY;
        }
    }
};

// Source colours of the eight neighbours of (x, y) as grey levels, direction order.
void SetNeighbourGreys(EngineRun &run, int32_t x, int32_t y, const std::vector<uint8_t> &greys) {
    for (int32_t d = 0; d < 8; ++d) run.SetSource(x + kStepX[d], y + kStepY[d], {greys[d], greys[d], greys[d]});
}

}  // namespace

TEST(GrowthRules, EachCodeSelectsItsRuleItem) {
    const int32_t items[28] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 5, 3, 6, 7, 8, 12, 10, 11, 9};
    EngineRun run(5, 5);
    for (int32_t code = 1; code <= 27; ++code) {
        run.engine.ruleItem = -1;
        run.Choose(code, 1, 1);
        EXPECT_EQ(run.engine.ruleItem, items[code]) << "code " << code;
    }
}

TEST(GrowthRules, NoRuleFindsADirectionAmongOccupiedNeighbours) {
    EngineRun run(5, 5);
    GuidePictures guides(run, 4.0f, 4.0f);
    run.settings().colorTolerance = 250;
    SetNeighbourGreys(run, 1, 1, {10, 20, 30, 40, 50, 60, 70, 80});
    for (uint8_t state : {uint8_t{192}, uint8_t{17}}) {
        OccupyNeighbours(run, 1, 1, kAll, state);
        for (int32_t code = 1; code <= 27; ++code)
            EXPECT_EQ(Outcomes(run, code, 1, 1), Directions{-1}) << "code " << code;
    }
}

// With every semaphore closed only the direction rule still names its own free neighbour (the
// infection is then refused); every other rule finds nothing.
TEST(GrowthRules, ClosedSemaphoresStopEveryRuleButTheOwnDirection) {
    EngineRun run(5, 5);
    GuidePictures guides(run, 4.0f, 4.0f);
    run.settings().colorTolerance = 250;
    SetNeighbourGreys(run, 1, 1, {10, 20, 30, 40, 50, 60, 70, 80});
    for (auto &item : run.settings().semaphores)
        for (bool &open : item) open = false;
    for (int32_t code = 1; code <= 27; ++code) {
        const Directions expected = code <= 8    ? Directions{code - 1}
                                    : code <= 16 ? Directions{code - 9}
                                                 : Directions{-1};
        EXPECT_EQ(Outcomes(run, code, 1, 1), expected) << "code " << code;
    }
}

TEST(GrowthRules, DirectionRuleTriesItsDirectionThenThePairThenAnyOpenOne) {
    struct Case {
        std::string name;
        Directions occupied, closed;
        Directions expected;
    };
    // Code 3 and code 11 both aim at direction 2, whose pair is 1 and 4.
    const std::vector<Case> cases = {
        {"own free", {}, {}, {2}},
        {"own free but closed", {}, {2}, {2}},
        {"own taken: either of the pair", {2}, {}, {1, 4}},
        {"own taken, one of the pair taken", {2, 1}, {}, {4}},
        {"own taken, one of the pair closed", {2}, {4}, {1}},
        {"own and pair taken: any open direction", {1, 2, 4, 0, 3, 5, 7}, {}, {6}},
        {"nothing open", {1, 2, 4, 0, 3, 5, 7}, {6}, {-1}},
    };
    for (const Case &c : cases) {
        for (int32_t code : {3, 11}) {
            SCOPED_TRACE(c.name + ", code " + std::to_string(code));
            EngineRun run(5, 5);
            OccupyNeighbours(run, 2, 2, c.occupied);
            CloseSemaphores(run, code <= 8 ? 0 : 1, c.closed);
            EXPECT_EQ(Outcomes(run, code, 2, 2), c.expected);
        }
    }
}

TEST(GrowthRules, RandomRuleReachesEveryOpenDirection) {
    struct Case {
        Directions occupied, closed, expected;
    };
    for (const Case &c : {Case{{}, {}, kAll}, Case{{0, 1, 2, 3, 4, 6, 7}, {}, {5}}, Case{{1, 2, 3, 4, 5, 6}, {7}, {0}},
                          Case{{0, 1, 2, 3}, {4, 5, 6, 7}, {-1}}}) {
        EngineRun run(3, 3);
        OccupyNeighbours(run, 1, 1, c.occupied);
        CloseSemaphores(run, 2, c.closed);
        EXPECT_EQ(Outcomes(run, 17, 1, 1), c.expected);
    }
    // At the corner (0, 0) directions 3, 5 and 6 clamp onto the cell itself, which is never free;
    // 0 and 7 clamp onto the neighbours in 1 and 4.
    EngineRun corner(3, 3);
    corner.SetState(0, 0, 17);
    EXPECT_EQ(Outcomes(corner, 17, 0, 0), (Directions{0, 1, 2, 4, 7}));
}

TEST(GrowthRules, ClosestColorRuleTakesTheNearestNeighbourWithinTolerance) {
    struct Case {
        std::string name;
        int32_t tolerance;
        Directions occupied;
        int32_t expected;
    };
    // Reference 100 100 100: direction 0 matches exactly, direction 2 lies 3 away, the rest 173.
    const std::vector<Case> cases = {
        {"exact match", 0, {}, 0},
        {"tolerance 0 admits only exact matches", 0, {0}, -1},
        {"next nearest", 5, {0}, 2},
        {"distance just beyond tolerance", 2, {0}, -1},
        {"distance equal to tolerance", 3, {0}, 2},
        {"ties go to the first direction", 250, {0, 2}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(3, 3);
        SetNeighbourGreys(run, 1, 1, {100, 200, 100, 200, 200, 200, 200, 200});
        run.SetSource(2, 2, {103, 100, 100});
        std::fill_n(run.buffers().lastColor, 3, uint8_t{100});
        run.settings().colorTolerance = c.tolerance;
        OccupyNeighbours(run, 1, 1, c.occupied);
        EXPECT_EQ(Outcomes(run, 20, 1, 1), Directions{c.expected});
    }
}

TEST(GrowthRules, LowestAndHighestSumRules) {
    struct Case {
        std::string name;
        std::vector<uint8_t> greys;
        Directions occupied;
        int32_t lowest, highest;
    };
    const std::vector<Case> cases = {
        {"uniform colour", {90, 90, 90, 90, 90, 90, 90, 90}, {}, -1, -1},
        {"mixed", {50, 60, 10, 80, 90, 40, 70, 30}, {}, 2, 4},
        {"extremes taken", {50, 60, 10, 80, 90, 40, 70, 30}, {2, 4}, 7, 3},
        {"ties go to the first direction", {50, 60, 10, 80, 10, 90, 70, 90}, {}, 2, 5},
        {"falling along the directions", {80, 70, 60, 50, 40, 30, 20, 10}, {}, -1, 0},
        {"rising along the directions", {10, 20, 30, 40, 50, 60, 70, 80}, {}, 0, -1},
        {"only black is open", {0, 0, 0, 0, 0, 0, 0, 50}, {7}, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(3, 3);
        SetNeighbourGreys(run, 1, 1, c.greys);
        OccupyNeighbours(run, 1, 1, c.occupied);
        EXPECT_EQ(Outcomes(run, 18, 1, 1), Directions{c.lowest});
        EXPECT_EQ(Outcomes(run, 19, 1, 1), Directions{c.highest});
    }
}

// Implode and Explode aim at the centre (2, 2) of a 5x5 grid; Attract and Repel at the point the
// attractor maps give, here (3, 2).
TEST(GrowthRules, TargetRulesDrawFromTheSectorFacingTheTarget) {
    struct Case {
        std::string name;
        int32_t code, x, y;
        Directions occupied;
        Directions expected;
    };
    const std::vector<Case> cases = {
        {"implode on the target", 21, 2, 2, {}, {-1}},
        {"explode on the target", 22, 2, 2, {}, {-1}},
        {"implode, target straight right", 21, 1, 2, {}, {2, 4, 7}},
        {"explode, target straight right", 22, 1, 2, {}, {5, 3, 0}},
        {"implode, target straight up", 21, 2, 1, {}, {2, 1, 0}},
        {"explode, target straight up", 22, 2, 1, {}, {5, 6, 7}},
        {"implode, target down-left", 21, 3, 3, {}, {3, 5, 6}},
        {"implode, sector blocked: any open direction", 21, 1, 2, {0, 1, 2, 3, 4, 5, 7}, {6}},
        {"attract on the point", 25, 3, 2, {}, {-1}},
        {"attract, point straight right", 25, 2, 2, {}, {2, 4, 7}},
        {"repel, point straight right", 26, 2, 2, {}, {5, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        GuidePictures guides(run, 3.0f, 2.0f);
        OccupyNeighbours(run, c.x, c.y, c.occupied);
        EXPECT_EQ(Outcomes(run, c.code, c.x, c.y), c.expected);
    }
}

TEST(GrowthRules, GuideRulesFollowTheNearestGuideValue) {
    struct Case {
        std::string name;
        int32_t code;
        uint8_t cellValue;
        Directions occupied;
        uint8_t rangeLow, rangeHigh;
        Directions expected;
    };
    // Guide values around the cell (2, 2), direction order.
    const std::vector<uint8_t> around = {90, 130, 104, 200, 250, 0, 5, 60};
    const std::vector<Case> cases = {
        {"tile: nearest value", 23, 100, {}, 0, 255, {2}},
        {"tile: nearest open value", 23, 100, {2}, 0, 255, {0}},
        {"intensity: nearest value", 27, 100, {}, 0, 255, {2}},
        {"intensity: out of range skipped", 27, 100, {2}, 95, 255, {1}},
        {"intensity: empty range", 27, 100, {}, 200, 100, {-1}},
        {"mask: grows towards the highest value", 24, 255, {}, 0, 255, {4}},
        {"mask: cell below the tolerance", 24, 23, {}, 0, 255, {-1}},
        {"mask: cell at the tolerance", 24, 24, {4}, 0, 255, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        GuidePictures guides(run, 0.0f, 0.0f);
        run.settings().colorTolerance = 24;
        run.settings().intensityRangeLow = c.rangeLow;
        run.settings().intensityRangeHigh = c.rangeHigh;
        AutomataBuffers &b = run.buffers();
        WorkImage *guide = c.code == 23   ? guides.tile.get()
                           : c.code == 27 ? b.intensityImage.get()
                                          : b.momentMaskImage.get();
        *run.GrayAt(guide, 2, 2) = c.cellValue;
        for (int32_t d = 0; d < 8; ++d) *run.GrayAt(guide, 2 + kStepX[d], 2 + kStepY[d]) = around[d];
        OccupyNeighbours(run, 2, 2, c.occupied);
        EXPECT_EQ(Outcomes(run, c.code, 2, 2), c.expected);
    }
}

// Without their picture the tile, intensity, stroke and attractor rules grow at random.
TEST(GrowthRules, GuideRulesWithoutTheirPictureGrowAtRandom) {
    for (int32_t code : {23, 24, 25, 26, 27}) {
        EngineRun run(3, 3);
        OccupyNeighbours(run, 1, 1, {0, 1, 2, 3, 4, 6});
        EXPECT_EQ(Outcomes(run, code, 1, 1), (Directions{5, 7})) << "code " << code;
    }
}

// The sector of "Attract" against the arc cosine definition, over every target up to 40 pixels
// away in each axis: the first s with |arccos(dx / distance) - s pi/4| <= pi/8.
TEST(GrowthRules, TargetSectorsFollowTheAngleToTheTarget) {
    constexpr int32_t towards[2][7] = {{2, 4, 7, 6, 5, 3, 0}, {7, 4, 2, 1, 0, 3, 5}};
    EngineRun run(5, 5);
    GuidePictures guides(run, 0.0f, 0.0f);
    AutomataBuffers &b = run.buffers();
    float *targetX = reinterpret_cast<float *>(b.attractorXImage->imageData + 2 * b.attractorXImage->widthStep) + 2;
    float *targetY = reinterpret_cast<float *>(b.attractorYImage->imageData + 2 * b.attractorYImage->widthStep) + 2;
    for (int32_t dy = -40; dy <= 40; ++dy) {
        for (int32_t dx = -40; dx <= 40; ++dx) {
            if (dx == 0 && dy == 0) continue;
            *targetX = static_cast<float>(2 + dx);
            *targetY = static_cast<float>(2 + dy);
            run.engine.SeedRandom(7);
            const int32_t d = run.Choose(25, 2, 2);
            CellAutomata reference;
            reference.SeedRandom(7);
            const double angle = std::acos(dx / std::hypot(double(dx), double(dy)));
            int32_t sector = 0;
            while (std::fabs(angle - sector * std::numbers::pi / 4) > std::numbers::pi / 8) ++sector;
            ASSERT_EQ(d, towards[dy > 0][sector + reference.RandomBelow(3)]) << "dx " << dx << ", dy " << dy;
        }
    }
}
