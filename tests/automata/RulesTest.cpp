// The growth rules on tiny grids: which neighbour each rule family picks, and when it finds none.
// Rules that draw at random are run over many seeds and judged by the set of directions they give.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace morvalen;

using engine_test::Color;
using engine_test::EngineRun;
using engine_test::kStepX;
using engine_test::kStepY;
using testing_support::MakeImage;

namespace {

using Directions = std::set<int32_t>;

// A "Prefered direction" and a "Strict direction" code that both aim at direction 2, whose pair
// is 1 and 4.
constexpr int32_t kPreferedTowards2 = kPreferedDirectionCode + 2, kStrictTowards2 = kStrictDirectionCode + 2;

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

// The item a code sets is the row of the rule list the code comes from: its semaphores and
// colours apply.
TEST(GrowthRules, EachCodeSelectsItsRuleItem) {
    struct Case {
        int32_t firstCode, lastCode, item;
    };
    const Case cases[] = {
        {kPreferedDirectionCode, kPreferedDirectionCode + 7, kPreferedDirectionItem},
        {kStrictDirectionCode, kStrictDirectionCode + 7, kStrictDirectionItem},
        {kRandomDirectionCode, kRandomDirectionCode, kRandomDirectionItem},
        {kInfectLowCode, kInfectLowCode, kInfectLowItem},
        {kInfectHighCode, kInfectHighCode, kInfectHighItem},
        {kClosestColorCode, kClosestColorCode, kClosestColorItem},
        {kImplodeCode, kImplodeCode, kImplodeItem},
        {kExplodeCode, kExplodeCode, kExplodeItem},
        {kTrackTileCode, kTrackTileCode, kTrackTileItem},
        {kMomentStrokeCode, kMomentStrokeCode, kMomentStrokeItem},
        {kAttractCode, kAttractCode, kAttractItem},
        {kRepelCode, kRepelCode, kRepelItem},
        {kTrackIntensityCode, kTrackIntensityCode, kTrackIntensityItem},
    };
    EngineRun run(5, 5);
    int32_t codes = 0;
    for (const Case &c : cases) {
        for (int32_t code = c.firstCode; code <= c.lastCode; ++code, ++codes) {
            run.engine.ruleItem = -1;
            run.Choose(code, 1, 1);
            EXPECT_EQ(run.engine.ruleItem, c.item) << "code " << code;
        }
    }
    EXPECT_EQ(codes, kLastRuleCode);
}

TEST(GrowthRules, NoRuleFindsADirectionAmongOccupiedNeighbours) {
    EngineRun run(5, 5);
    GuidePictures guides(run, 4.0f, 4.0f);
    run.settings().colorTolerance = 250;
    SetNeighbourGreys(run, 1, 1, {10, 20, 30, 40, 50, 60, 70, 80});
    for (uint8_t state : {uint8_t{192}, uint8_t{kRandomDirectionCode}}) {
        OccupyNeighbours(run, 1, 1, kAll, state);
        for (int32_t code = 1; code <= kLastRuleCode; ++code)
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
    for (int32_t code = 1; code <= kLastRuleCode; ++code) {
        const bool directionRule = IsPreferedDirectionCode(code) || IsStrictDirectionCode(code);
        const Directions expected = directionRule ? Directions{DirectionOfCode(code)} : Directions{-1};
        EXPECT_EQ(Outcomes(run, code, 1, 1), expected) << "code " << code;
    }
}

TEST(GrowthRules, DirectionRuleTriesItsDirectionThenThePairThenAnyOpenOne) {
    struct Case {
        std::string name;
        Directions occupied, closed;
        Directions expected;
    };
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
        for (int32_t code : {kPreferedTowards2, kStrictTowards2}) {
            SCOPED_TRACE(c.name + ", code " + std::to_string(code));
            EngineRun run(5, 5);
            OccupyNeighbours(run, 2, 2, c.occupied);
            CloseSemaphores(run, IsPreferedDirectionCode(code) ? kPreferedDirectionItem : kStrictDirectionItem,
                            c.closed);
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
        CloseSemaphores(run, kRandomDirectionItem, c.closed);
        EXPECT_EQ(Outcomes(run, kRandomDirectionCode, 1, 1), c.expected);
    }
    // At the corner (0, 0) directions 3, 5 and 6 clamp onto the cell itself, which is never free;
    // 0 and 7 clamp onto the neighbours in 1 and 4.
    EngineRun corner(3, 3);
    corner.SetState(0, 0, kRandomDirectionCode);
    EXPECT_EQ(Outcomes(corner, kRandomDirectionCode, 0, 0), (Directions{0, 1, 2, 4, 7}));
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
        EXPECT_EQ(Outcomes(run, kClosestColorCode, 1, 1), Directions{c.expected});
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
        // The rise and fall is judged over all eight neighbours, the taken ones included.
        {"uniform colour, neighbours taken", {90, 90, 90, 90, 90, 90, 90, 90}, {0, 5}, -1, -1},
        {"falling, the last neighbour taken", {80, 70, 60, 50, 40, 30, 20, 10}, {7}, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(3, 3);
        SetNeighbourGreys(run, 1, 1, c.greys);
        OccupyNeighbours(run, 1, 1, c.occupied);
        EXPECT_EQ(Outcomes(run, kInfectLowCode, 1, 1), Directions{c.lowest});
        EXPECT_EQ(Outcomes(run, kInfectHighCode, 1, 1), Directions{c.highest});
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
        {"implode on the target", kImplodeCode, 2, 2, {}, {-1}},
        {"explode on the target", kExplodeCode, 2, 2, {}, {-1}},
        {"implode, target straight right", kImplodeCode, 1, 2, {}, {2, 4, 7}},
        {"explode, target straight right", kExplodeCode, 1, 2, {}, {5, 3, 0}},
        {"implode, target straight up", kImplodeCode, 2, 1, {}, {2, 1, 0}},
        {"explode, target straight up", kExplodeCode, 2, 1, {}, {5, 6, 7}},
        {"implode, target down-left", kImplodeCode, 3, 3, {}, {3, 5, 6}},
        {"implode, sector blocked: any open direction", kImplodeCode, 1, 2, {0, 1, 2, 3, 4, 5, 7}, {6}},
        {"attract on the point", kAttractCode, 3, 2, {}, {-1}},
        {"attract, point straight right", kAttractCode, 2, 2, {}, {2, 4, 7}},
        {"repel, point straight right", kRepelCode, 2, 2, {}, {5, 3, 0}},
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
        {"tile: nearest value", kTrackTileCode, 100, {}, 0, 255, {2}},
        {"tile: nearest open value", kTrackTileCode, 100, {2}, 0, 255, {0}},
        {"intensity: nearest value", kTrackIntensityCode, 100, {}, 0, 255, {2}},
        {"intensity: out of range skipped", kTrackIntensityCode, 100, {2}, 95, 255, {1}},
        {"intensity: empty range", kTrackIntensityCode, 100, {}, 200, 100, {-1}},
        {"mask: grows towards the highest value", kMomentStrokeCode, 255, {}, 0, 255, {4}},
        {"mask: cell below the tolerance", kMomentStrokeCode, 23, {}, 0, 255, {-1}},
        {"mask: cell at the tolerance", kMomentStrokeCode, 24, {4}, 0, 255, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        GuidePictures guides(run, 0.0f, 0.0f);
        run.settings().colorTolerance = 24;
        run.settings().intensityRangeLow = c.rangeLow;
        run.settings().intensityRangeHigh = c.rangeHigh;
        AutomataBuffers &b = run.buffers();
        WorkImage *guide = c.code == kTrackTileCode        ? guides.tile.get()
                           : c.code == kTrackIntensityCode ? b.intensityImage.get()
                                                           : b.momentMaskImage.get();
        *run.GrayAt(guide, 2, 2) = c.cellValue;
        for (int32_t d = 0; d < 8; ++d) *run.GrayAt(guide, 2 + kStepX[d], 2 + kStepY[d]) = around[d];
        OccupyNeighbours(run, 2, 2, c.occupied);
        EXPECT_EQ(Outcomes(run, c.code, 2, 2), c.expected);
    }
}

// Without their picture the tile, intensity, stroke and attractor rules grow at random.
TEST(GrowthRules, GuideRulesWithoutTheirPictureGrowAtRandom) {
    for (int32_t code : {kTrackTileCode, kMomentStrokeCode, kAttractCode, kRepelCode, kTrackIntensityCode}) {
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
            const int32_t d = run.Choose(kAttractCode, 2, 2);
            CellAutomata reference;
            reference.SeedRandom(7);
            const double angle = std::acos(dx / std::hypot(double(dx), double(dy)));
            int32_t sector = 0;
            while (std::fabs(angle - sector * std::numbers::pi / 4) > std::numbers::pi / 8) ++sector;
            ASSERT_EQ(d, towards[dy > 0][sector + reference.RandomBelow(3)]) << "dx " << dx << ", dy " << dy;
        }
    }
}

// Scripted draws pin what each draw of a rule decides. The random rule draws its start, then
// tries up to three directions, then scans up from the start (itself included) and then down;
// the direction rule draws which of its pair to try first, and falls back to a random direction
// from 0; a target rule draws one of the three directions of its sector and, when that one is
// not open, falls back to a random direction from it. The cell is (2, 2) of a 5x5 grid, whose
// centre it is, so Implode and Explode aim at it from (1, 2) and (2, 1).
TEST(GrowthRules, RandomChoicesFollowTheirDraws) {
    struct Case {
        std::string name;
        int32_t code, x, y;
        Directions occupied, closed;
        engine_test::Draws draws;
        int32_t expected;
        float targetX = 0.0f, targetY = 0.0f;  // of Attract
    };
    const std::vector<Case> cases = {
        {"random: the first try", kRandomDirectionCode, 2, 2, {}, {}, {5, 3}, 3},
        {"random: the third try", kRandomDirectionCode, 2, 2, {0, 1, 3, 4, 5, 7}, {2}, {0, 1, 2, 6}, 6},
        {"random: the scan up starts at the start", kRandomDirectionCode, 2, 2, {0, 1, 3, 4}, {6, 7}, {2, 0, 1, 3}, 2},
        {"random: the scan goes up first", kRandomDirectionCode, 2, 2, {0, 2, 3, 4}, {6, 7}, {3, 0, 2, 4}, 5},
        {"random: then down from the start", kRandomDirectionCode, 2, 2, {0, 2, 4, 5}, {6, 7}, {4, 0, 2, 5}, 3},
        {"random: nothing open", kRandomDirectionCode, 2, 2, {0, 1, 2, 3, 4, 5, 6}, {7}, {6, 1, 2, 3}, -1},
        {"direction: own free, no draw", kStrictTowards2, 2, 2, {}, {}, {}, 2},
        {"direction: draw 0 tries the first of the pair", kStrictTowards2, 2, 2, {2}, {}, {0}, 1},
        {"direction: draw 1 tries the second", kStrictTowards2, 2, 2, {2}, {}, {1}, 4},
        {"direction: the drawn one taken, the other", kStrictTowards2, 2, 2, {2, 4}, {}, {1}, 1},
        {"direction: pair taken, random from 0", kStrictTowards2, 2, 2, {1, 2, 4}, {}, {1, 1, 2, 4}, 0},
        {"implode right: draw 0", kImplodeCode, 1, 2, {}, {}, {0}, 2},
        {"implode right: draw 1", kImplodeCode, 1, 2, {}, {}, {1}, 4},
        {"implode right: draw 2", kImplodeCode, 1, 2, {}, {}, {2}, 7},
        {"explode right: draw 2", kExplodeCode, 1, 2, {}, {}, {2}, 0},
        {"implode up: draw 0", kImplodeCode, 2, 1, {}, {}, {0}, 2},
        {"implode up: draw 2", kImplodeCode, 2, 1, {}, {}, {2}, 0},
        {"implode, drawn direction taken: random from it", kImplodeCode, 1, 2, {4}, {}, {1, 4, 4, 4}, 5},
        {"attract at a distance of exactly 0.5", kAttractCode, 2, 2, {}, {}, {1}, 4, 2.5f, 2.0f},
        {"attract just nearer than 0.5: no draw", kAttractCode, 2, 2, {}, {}, {}, -1, 2.499f, 2.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        GuidePictures guides(run, c.targetX, c.targetY);
        OccupyNeighbours(run, c.x, c.y, c.occupied);
        const int32_t item = c.code == kRandomDirectionCode  ? kRandomDirectionItem
                             : IsStrictDirectionCode(c.code) ? kStrictDirectionItem
                             : c.code == kAttractCode        ? kAttractItem
                                                             : kImplodeItem;
        CloseSemaphores(run, item, c.closed);
        engine_test::ScriptedDraws &script = run.Script(c.draws);
        EXPECT_EQ(run.Choose(c.code, c.x, c.y), c.expected);
        EXPECT_EQ(script.Left(), 0u);
        // The first draw has the rule's own bound; the tries of a random direction are below 8.
        engine_test::Draws bounds(c.draws.size(), 8);
        if (!bounds.empty()) bounds[0] = c.code == kRandomDirectionCode ? 8 : IsStrictDirectionCode(c.code) ? 2 : 3;
        EXPECT_EQ(script.bounds, bounds);
    }
}

// The guide rules draw the direction to start from, visit it and those after it, then wrap round,
// and keep the first of equally near values; "Track intensity" admits values on either bound of
// its range. Around the cell (2, 2) directions 1 and 5 lie equally near the reference.
TEST(GrowthRules, GuideRulesStartAtTheDrawnDirectionAndKeepTheFirstOfATie) {
    struct Case {
        int32_t draw, expected;
    };
    for (int32_t code : {kTrackTileCode, kTrackIntensityCode, kMomentStrokeCode}) {
        for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 5}, Case{5, 5}, Case{6, 1}}) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", draw " << c.draw);
            EngineRun run(5, 5);
            GuidePictures guides(run, 0.0f, 0.0f);
            run.settings().colorTolerance = 24;
            AutomataBuffers &b = run.buffers();
            WorkImage *guide = code == kTrackTileCode        ? guides.tile.get()
                               : code == kTrackIntensityCode ? b.intensityImage.get()
                                                             : b.momentMaskImage.get();
            // Reference 100 (the cell's value) for tile and intensity, 255 for the stroke mask.
            const uint8_t near = code == kMomentStrokeCode ? 250 : 103, alsoNear = code == kMomentStrokeCode ? 250 : 97,
                          far = code == kMomentStrokeCode ? 200 : 160;
            *run.GrayAt(guide, 2, 2) = code == kMomentStrokeCode ? 255 : 100;
            for (int32_t d = 0; d < 8; ++d)
                *run.GrayAt(guide, 2 + kStepX[d], 2 + kStepY[d]) = d == 1 ? near : d == 5 ? alsoNear : far;
            engine_test::ScriptedDraws &script = run.Script({static_cast<uint32_t>(c.draw)});
            EXPECT_EQ(run.Choose(code, 2, 2), c.expected);
            EXPECT_EQ(script.bounds, engine_test::Draws{8});
        }
    }

    struct RangeCase {
        uint8_t low, high;
        int32_t draw, expected;
    };
    // Around the cell (value 100): 94, 95, 105, 106 in directions 0 to 3, 200 elsewhere.
    for (const RangeCase c : {RangeCase{95, 105, 0, 1}, RangeCase{95, 105, 2, 2}, RangeCase{96, 105, 0, 2},
                              RangeCase{95, 104, 2, 1}, RangeCase{96, 104, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << "range " << int(c.low) << ".." << int(c.high) << ", draw " << c.draw);
        EngineRun run(5, 5);
        GuidePictures guides(run, 0.0f, 0.0f);
        run.settings().intensityRangeLow = c.low;
        run.settings().intensityRangeHigh = c.high;
        WorkImage *intensity = run.buffers().intensityImage.get();
        const uint8_t around[8] = {94, 95, 105, 106, 200, 200, 200, 200};
        *run.GrayAt(intensity, 2, 2) = 100;
        for (int32_t d = 0; d < 8; ++d) *run.GrayAt(intensity, 2 + kStepX[d], 2 + kStepY[d]) = around[d];
        run.Script({static_cast<uint32_t>(c.draw)});
        EXPECT_EQ(run.Choose(kTrackIntensityCode, 2, 2), c.expected);
    }
}

// Each guide rule reads its own picture, for the reference at the cell as for the neighbours: the
// tile's nearest value lies in direction 2, the intensity's in 6, the mask's highest in 4, and a
// rule that read another picture, or took the reference from one, would land elsewhere.
TEST(GrowthRules, EachGuideRuleReadsItsOwnPicture) {
    EngineRun run(5, 5);
    GuidePictures guides(run, 0.0f, 0.0f);
    run.settings().colorTolerance = 24;
    AutomataBuffers &b = run.buffers();
    const auto fill = [&](WorkImage *picture, uint8_t cell, std::map<int32_t, uint8_t> values, uint8_t others) {
        *run.GrayAt(picture, 2, 2) = cell;
        for (int32_t d = 0; d < 8; ++d)
            *run.GrayAt(picture, 2 + kStepX[d], 2 + kStepY[d]) = values.count(d) ? values[d] : others;
    };
    fill(guides.tile.get(), 100, {{2, 100}, {7, 52}}, 200);
    fill(b.intensityImage.get(), 52, {{6, 52}}, 0);
    fill(b.momentMaskImage.get(), 255, {{4, 254}}, 10);
    const std::pair<int32_t, int32_t> expectations[] = {
        {kTrackTileCode, 2}, {kTrackIntensityCode, 6}, {kMomentStrokeCode, 4}};
    for (auto [code, expected] : expectations) {
        run.Script({0});
        EXPECT_EQ(run.Choose(code, 2, 2), expected) << "code " << code;
    }
}

// Which neighbours are free is read from the next-cell grid, where the sweep's infections land,
// not from the cell grid it started from.
TEST(GrowthRules, FreeNeighboursAreThoseOfTheNextCellGrid) {
    for (int32_t code : {kRandomDirectionCode, kStrictTowards2}) {
        EngineRun takenInNext(3, 3), takenInCells(3, 3);
        for (int32_t d = 0; d < 8; ++d) {
            if (d != 6) *takenInNext.GrayAt(takenInNext.nextCells.get(), 1 + kStepX[d], 1 + kStepY[d]) = 192;
            *takenInCells.GrayAt(takenInCells.cells.get(), 1 + kStepX[d], 1 + kStepY[d]) = 192;
        }
        EXPECT_EQ(Outcomes(takenInNext, code, 1, 1), Directions{6}) << "code " << code;
        EXPECT_EQ(Outcomes(takenInCells, code, 1, 1), code == kRandomDirectionCode ? kAll : Directions{2})
            << "code " << code;
    }
}
