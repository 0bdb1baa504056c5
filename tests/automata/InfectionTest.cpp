// The infection stage: sweep semantics, growth and branching, the colour pipeline and variation.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace morvalen;

using engine_test::Color;
using engine_test::EngineRun;
using engine_test::kStepX;
using engine_test::kStepY;
using testing_support::MakeImage;

namespace {

// A "Prefered direction" and a "Strict direction" code that both aim at direction 2.
constexpr int32_t kPreferedTowards2 = kPreferedDirectionCode + 2, kStrictTowards2 = kStrictDirectionCode + 2;

void CloseItem(EngineRun &run, int32_t item) {
    for (bool &open : run.settings().semaphores[item]) open = false;
}

// Directions around (x, y) whose state is not empty, with their states.
std::map<int32_t, uint8_t> InfectedAround(EngineRun &run, int32_t x, int32_t y) {
    std::map<int32_t, uint8_t> infected;
    for (int32_t d = 0; d < 8; ++d)
        if (const uint8_t s = run.State(x + kStepX[d], y + kStepY[d]); s != 0) infected[d] = s;
    return infected;
}

int32_t GrowCentre(EngineRun &run, int32_t code) {
    run.SetState(2, 2, static_cast<uint8_t>(code));
    run.engine.ComputeNeighbourOffsets(2, 2, false);
    run.engine.GrowCell(2, 2);
    return static_cast<int32_t>(InfectedAround(run, 2, 2).size());
}

}  // namespace

// Cells visited before the first growth of a sweep and not growing stay active; from the first
// growth on every active cell visited retires, whether it grows or not.
TEST(InfectionStage, CellsRetireFromTheFirstGrowthOfASweepOn) {
    EngineRun run(5, 3);
    CloseItem(run, kStrictDirectionItem);  // "Strict direction" cells cannot grow
    run.SetState(0, 0, kStrictDirectionCode);
    run.SetState(4, 0, kStrictDirectionCode);
    run.SetState(2, 1, kRandomDirectionCode);  // the first to grow
    run.SetState(4, 2, kStrictDirectionCode);
    run.SetState(0, 2, kRandomDirectionCode);

    EXPECT_FALSE(run.engine.Step());
    EXPECT_EQ(run.State(0, 0), kStrictDirectionCode);
    EXPECT_EQ(run.State(4, 0), kStrictDirectionCode);
    EXPECT_EQ(run.State(2, 1), 192);
    EXPECT_EQ(run.State(4, 2), 192);
    EXPECT_EQ(run.State(0, 2), 192);
    int32_t newCells = 0;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            newCells += run.State(x, y) == kRandomDirectionCode;
            EXPECT_EQ(*run.GrayAt(run.cells.get(), x, y), run.State(x, y)) << "grids equal after the sweep";
        }
    EXPECT_EQ(newCells, 2);
}

// Which cells act is read from the cell grid as the sweep found it: a cell infected during the
// sweep, even in a row still to come, waits for the next one. A "Strict direction" chain upwards
// (code 10) grows one cell per sweep.
TEST(InfectionStage, CellsInfectedInASweepActOnlyInTheNext) {
    EngineRun run(3, 4);
    run.SetState(1, 0, 10);
    for (int32_t sweep = 1; sweep <= 3; ++sweep) {
        EXPECT_FALSE(run.engine.Step());
        for (int32_t y = 1; y < 4; ++y)
            EXPECT_EQ(run.State(1, y), y < sweep ? 192 : y == sweep ? 10 : 0) << "sweep " << sweep << ", row " << y;
    }
}

// Sweeps test many cells at once: on a row wider than those blocks, every active cell acts,
// whatever its column, and no other state is taken for active.
TEST(InfectionStage, SweepsFindActiveCellsAtEveryColumn) {
    EngineRun run(131, 3);
    run.FillStates(192);
    run.SetState(0, 0, kRandomDirectionCode);  // the first to grow, into the one free cell
    run.SetState(1, 0, 0);
    const std::vector<int32_t> active = {0, 1, 15, 16, 63, 64, 65, 100, 127, 128, 129, 130};
    const std::map<int32_t, uint8_t> inactive = {{2, kLastRuleCode + 1}, {62, 191}, {66, 255}, {126, 193}, {3, 100}};
    for (int32_t x : active) run.SetState(x, 1, static_cast<uint8_t>(x % kLastRuleCode + 1));
    for (auto [x, state] : inactive) run.SetState(x, 1, state);

    EXPECT_FALSE(run.engine.Step());
    EXPECT_EQ(run.State(1, 0), kRandomDirectionCode);
    for (int32_t x : active) EXPECT_EQ(run.State(x, 1), 192) << "column " << x;
    for (auto [x, state] : inactive) EXPECT_EQ(run.State(x, 1), state) << "column " << x;
}

// A sweep finds every active cell, wherever the states came from: grids written between two
// steps, a state that only the next-cell grid holds when the stage starts (its first sweep
// copies it over), and a step taken from the progress callback. The cells lie in 64-cell blocks
// where nothing happened in the sweep before. Code 10 grows one cell down per sweep.
TEST(InfectionStage, SweepsFindStatesWrittenBetweenThem) {
    constexpr uint8_t kDown = kStrictDirectionCode + 1;
    {
        SCOPED_TRACE("written between two steps");
        EngineRun run(200, 4);
        run.SetState(1, 0, kDown);
        EXPECT_FALSE(run.engine.Step());
        run.SetState(150, 1, kDown);
        EXPECT_FALSE(run.engine.Step());
        EXPECT_EQ(run.State(150, 2), kDown);
    }
    {
        SCOPED_TRACE("only in the next-cell grid");
        EngineRun run(200, 6);
        run.settings().maxIterations = 3;
        run.SetState(1, 0, kDown);
        *run.GrayAt(run.nextCells.get(), 150, 0) = kDown;
        ASSERT_TRUE(run.engine.Infect(nullptr));
        EXPECT_EQ(run.State(150, 2), kDown);
    }
    {
        SCOPED_TRACE("a step from the progress callback");
        EngineRun run(100, 20);
        run.settings().maxIterations = 6;
        run.SetState(1, 0, kDown);
        ASSERT_TRUE(run.engine.Infect([&run] { run.engine.Step(); }));
        for (int32_t y = 1; y < 20; ++y) EXPECT_EQ(run.State(1, y), y < 12 ? 192 : y == 12 ? kDown : 0) << "row " << y;
    }
}

// Chains of "Strict direction" cells run right and left across columns 4095 and 4096, where a
// row's 64-cell blocks pass from one word of 64 to the next.
TEST(InfectionStage, ChainsRunAcrossEveryBlock) {
    for (const auto &[code, start, step] :
         {std::tuple{kStrictDirectionCode + 4, 4090, 1}, std::tuple{kStrictDirectionCode + 3, 4101, -1}}) {
        SCOPED_TRACE(code);
        EngineRun run(4200, 3);
        run.settings().maxIterations = 12;
        run.SetState(start, 1, static_cast<uint8_t>(code));
        ASSERT_TRUE(run.engine.Infect(nullptr));
        EXPECT_EQ(run.State(start + 12 * step, 1), code);
    }
}

TEST(InfectionStage, StopsAfterTwoQuietSweepsOrMaxIterations) {
    struct Case {
        std::string name;
        int32_t maxIterations;
        bool seeded;
        int32_t progressCalls, lastIteration;
    };
    for (const Case &c : {Case{"empty grid", 5, false, 1, 1}, Case{"one sweep allowed", 1, true, 1, 0},
                          Case{"one seed", 1000, true, -1, -1}}) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        run.settings().maxIterations = c.maxIterations;
        if (c.seeded) run.SetState(2, 2, kRandomDirectionCode);
        int32_t calls = 0;
        EXPECT_TRUE(run.engine.Infect([&calls] { ++calls; }));
        if (c.progressCalls >= 0) {
            EXPECT_EQ(calls, c.progressCalls);
            EXPECT_EQ(run.buffers().iteration, c.lastIteration);
        } else {
            // The last two sweeps were quiet; progress follows every sweep but the last.
            EXPECT_EQ(calls, run.buffers().iteration);
            EXPECT_LT(calls, 1000);
        }
    }
}

TEST(InfectionStage, ReleasesTheGuidePicturesAndLeavesTheStrokeMaskInTheCellGrid) {
    EngineRun run(3, 3);
    run.settings().maxIterations = 1;
    AutomataBuffers &b = run.buffers();
    b.momentMaskImage = MakeImage(3, 3, kGrayImage, 77);
    b.momentMaskPixels = b.momentMaskImage->imageData;
    b.attractorXImage = MakeImage(3, 3, kFloatImage);
    b.attractorYImage = MakeImage(3, 3, kFloatImage);
    b.intensityImage = MakeImage(3, 3, kGrayImage);
    b.intensityPixels = b.intensityImage->imageData;
    run.SetState(1, 1, kRandomDirectionCode);
    ASSERT_TRUE(run.engine.Infect(nullptr));
    EXPECT_FALSE(b.momentMaskImage || b.attractorXImage || b.attractorYImage || b.intensityImage);
    EXPECT_EQ(b.momentMaskPixels, nullptr);
    EXPECT_EQ(b.intensityPixels, nullptr);
    EXPECT_EQ(*run.GrayAt(run.cells.get(), 1, 1), 77);
    EXPECT_NE(run.State(1, 1), 77);
}

// A chain grown from one seed passes the seed's painted colour and its source colour on to every
// cell it reaches, and nothing else changes.
TEST(InfectionStage, InfectionsPaintExactlyTheCellsTheyReach) {
    for (int32_t probability : {0, 100}) {
        SCOPED_TRACE(testing::Message() << "branch probability " << probability);
        EngineRun run(6, 5, 3);
        run.settings().branchProbability = probability;
        run.settings().branchCount = 2;
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) run.SetSource(x, y, {uint8_t(10 * x), uint8_t(10 * y), 99});
        const Color seedOutput{7, 8, 9}, seedSource = run.Source(3, 2);
        run.SetOutput(3, 2, seedOutput);
        run.SetState(3, 2, kRandomDirectionCode);
        ASSERT_TRUE(run.engine.Infect(nullptr));
        int32_t reached = 0;
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const uint8_t s = run.State(x, y);
                EXPECT_TRUE(s == 0 || s == kRandomDirectionCode || s == 192) << int(s);
                if (s == 0) {
                    EXPECT_EQ(run.Output(x, y), (Color{0, 0, 0}));
                    EXPECT_EQ(run.Source(x, y), (Color{uint8_t(10 * x), uint8_t(10 * y), 99}));
                } else {
                    EXPECT_EQ(run.Output(x, y), seedOutput);
                    EXPECT_EQ(run.Source(x, y), seedSource);
                    ++reached;
                }
            }
        EXPECT_GT(reached, 2);
    }
}

// The brightness v is the cell's source pixel (its painted pixel has the opposite brightness
// here), its mean taken in integers, and the counts n v / 255 + 1 and n (255 - v) / 255 + 1 are
// truncated: with n = 2 the second branch comes at v = 128 (and stops at 128 for darker).
TEST(InfectionStage, BranchCountFollowsTheBranchMode) {
    struct Case {
        std::string name;
        int32_t probability, count, mode;
        Color source;
        std::set<int32_t> infections;  // infected neighbours after one growth, over many seeds
    };
    constexpr int32_t fixed = ToSetting(BranchMode::Fixed), random = ToSetting(BranchMode::Random),
                      brighter = ToSetting(BranchMode::Brighter), darker = ToSetting(BranchMode::Darker);
    const std::vector<Case> cases = {
        {"no branching at probability 0", 0, 2, fixed, {128, 128, 128}, {1}},
        {"count 0 switches branching off", 100, 0, fixed, {128, 128, 128}, {1}},
        {"fixed", 100, 2, fixed, {128, 128, 128}, {3}},
        {"random count 0..n", 100, 2, random, {128, 128, 128}, {1, 2, 3}},
        {"brighter: black gives one", 100, 2, brighter, {0, 0, 0}, {2}},
        {"brighter: white gives n + 1", 100, 2, brighter, {255, 255, 255}, {4}},
        {"brighter: 127 gives one", 100, 2, brighter, {127, 127, 127}, {2}},
        {"brighter: 128 gives two", 100, 2, brighter, {128, 128, 128}, {3}},
        {"brighter: a mean of 127.67 counts as 127", 100, 2, brighter, {128, 127, 128}, {2}},
        {"darker: black gives n + 1", 100, 2, darker, {0, 0, 0}, {4}},
        {"darker: white gives one", 100, 2, darker, {255, 255, 255}, {2}},
        {"darker: 127 gives two", 100, 2, darker, {127, 127, 127}, {3}},
        {"darker: 128 gives one", 100, 2, darker, {128, 128, 128}, {2}},
        {"any other mode is fixed", 100, 2, 7, {128, 128, 128}, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int32_t> seen;
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            EngineRun run(5, 5, seed);
            run.settings().branchProbability = c.probability;
            run.settings().branchCount = c.count;
            run.settings().branchMode = c.mode;
            run.SetSource(2, 2, c.source);
            run.SetOutput(2, 2, {uint8_t(255 - c.source[0]), uint8_t(255 - c.source[1]), uint8_t(255 - c.source[2])});
            seen.insert(GrowCentre(run, kRandomDirectionCode));
        }
        EXPECT_EQ(seen, c.infections);
    }
}

// Between 1 and 99 the cell branches when the draw a below 101 is at most the draw b below p; 0
// and 100 draw nothing. A "Strict direction" cell aiming at a free neighbour draws nothing for
// its main infection; its one branch then draws which side of its direction to take.
TEST(InfectionStage, BranchTestAtItsBoundary) {
    struct Case {
        std::string name;
        int32_t probability;
        engine_test::Draws draws, bounds;
        int32_t infections;
    };
    const std::vector<Case> cases = {
        {"a below b", 50, {10, 20, 0}, {101, 50, 2}, 2},
        {"a equal to b", 50, {30, 30, 1}, {101, 50, 2}, 2},
        {"a above b", 50, {31, 30}, {101, 50}, 1},
        {"p 1: a of 0 branches", 1, {0, 0, 0}, {101, 1, 2}, 2},
        {"p 1: a of 1 does not", 1, {1, 0}, {101, 1}, 1},
        {"p 99: a of 98 branches", 99, {98, 98, 0}, {101, 99, 2}, 2},
        {"p 0 never branches", 0, {}, {}, 1},
        {"p 100 always branches", 100, {1}, {2}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 5);
        run.settings().branchProbability = c.probability;
        run.settings().branchCount = 1;
        engine_test::ScriptedDraws &script = run.Script(c.draws);
        EXPECT_EQ(GrowCentre(run, kStrictTowards2), c.infections);
        EXPECT_EQ(script.bounds, c.bounds);
        EXPECT_EQ(script.Left(), 0u);
    }
}

// Quiet sweeps need not follow each other: the second one ends the stage even after a sweep that
// grew. A "Closest color" cell finds nothing in sweep 0 (lastColor is still black), grows in
// sweep 1 (its own colour of sweep 0 is the reference now), and its offspring finds nothing in
// sweep 2, the second quiet sweep.
TEST(InfectionStage, TheSecondQuietSweepEndsTheStageEvenAfterGrowth) {
    EngineRun run(4, 3);
    run.settings().colorTolerance = 10;
    std::fill_n(run.buffers().lastColor, 3, uint8_t{0});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) run.SetSource(x, y, {200, 200, 200});
    run.SetSource(2, 1, {100, 100, 100});
    run.SetOutput(1, 1, {100, 100, 100});
    run.SetState(1, 1, kClosestColorCode);
    int32_t calls = 0;
    ASSERT_TRUE(run.engine.Infect([&calls] { ++calls; }));
    EXPECT_EQ(run.State(2, 1), kClosestColorCode);
    EXPECT_EQ(run.buffers().iteration, 2);
    EXPECT_EQ(calls, 2);
}

// Probability p between 1 and 99 branches when RandomBelow(101) <= RandomBelow(p): (p + 1) / 202.
TEST(InfectionStage, BranchProbabilityFiftyBranchesAboutOneTimeInFour) {
    int32_t branched = 0;
    const int32_t trials = 4000;
    for (int32_t i = 0; i < trials; ++i) {
        EngineRun run(5, 5, static_cast<uint64_t>(i) + 1);
        run.settings().branchProbability = 50;
        run.settings().branchCount = 1;
        branched += GrowCentre(run, kRandomDirectionCode) == 2;
    }
    EXPECT_NEAR(static_cast<double>(branched) / trials, 51.0 / 202.0, 0.025);
}

// A "Prefered direction" branch carries the code of the direction it took; a "Strict direction"
// one keeps the cell's code.
TEST(InfectionStage, BranchCodes) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        EngineRun prefered(5, 5, seed), strict(5, 5, seed);
        for (EngineRun *run : {&prefered, &strict}) {
            run->settings().branchProbability = 100;
            run->settings().branchCount = 3;
        }
        EXPECT_EQ(GrowCentre(prefered, kPreferedTowards2), 4);
        for (auto [d, state] : InfectedAround(prefered, 2, 2)) EXPECT_EQ(state, d + 1) << "direction " << d;
        EXPECT_EQ(InfectedAround(prefered, 2, 2).count(2), 1u) << "the main infection follows direction 2";
        EXPECT_EQ(GrowCentre(strict, kStrictTowards2), 4);
        for (auto [d, state] : InfectedAround(strict, 2, 2)) EXPECT_EQ(state, kStrictTowards2) << "direction " << d;
    }
}

TEST(InfectionStage, InfectNeighbourHonoursSemaphoreAndLimit) {
    struct Case {
        std::string name;
        int32_t d;
        uint8_t state, limit;
        bool open, infected;
    };
    const std::vector<Case> cases = {
        {"free neighbour", 4, 0, 0, true, true},
        {"occupied neighbour", 4, 192, 0, true, false},
        {"limit 255 passes any state", 4, 192, 255, true, true},
        {"closed semaphore", 4, 0, 255, false, false},
        {"no direction", -1, 0, 255, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(3, 3);
        run.SetState(2, 1, c.state);
        run.settings().semaphores[kInfectHighItem][4] = c.open;
        run.engine.ruleItem = kInfectHighItem;
        run.engine.ComputeNeighbourOffsets(1, 1, false);
        const uint8_t color[3] = {1, 2, 3};
        EXPECT_EQ(run.engine.InfectNeighbour(color, kInfectHighCode, c.limit, c.d, run.buffers().outputPixels),
                  c.infected);
        EXPECT_EQ(run.State(2, 1), c.infected ? kInfectHighCode : c.state);
        EXPECT_EQ(run.Output(2, 1), (c.infected ? Color{1, 2, 3} : Color{0, 0, 0}));
    }
}

TEST(InfectionStage, InfectionColour) {
    struct Case {
        std::string name;
        int32_t mode;
        double blend;
        std::vector<int32_t> coefficients;
        double divisor, bias;
        int32_t d;
        Color base, expected;
        int32_t iteration = 0;
        bool slope = false;
        double lowerSlope = 0.5, upperSlope = -0.5;
        std::optional<Color> neighbourSource = {};  // of direction d, in place of the one below
    };
    // Around the cell (1, 1) of a 3x3 grid the neighbour in direction d has the grey source
    // 10 d + 10, except direction 4, whose source is (0, 100, 200), and direction 7, grey 200.
    // The cell's own source is (0, 100, 200).
    const std::vector<int32_t> ones(9, 1);
    constexpr int32_t copy = ToSetting(ColorMode::Copy), blend = ToSetting(ColorMode::Blend),
                      filter = ToSetting(ColorMode::Filter3x3);
    const std::vector<Case> cases = {
        {"copy", copy, 80, ones, 9, 0, 4, {200, 100, 0}, {200, 100, 0}},
        {"blend 80 %", blend, 80, ones, 9, 0, 4, {200, 100, 0}, {160, 100, 40}},
        {"blend 100 % is a copy", blend, 100, ones, 9, 0, 4, {200, 100, 0}, {200, 100, 0}},
        {"blend 0 % is the neighbour's source", blend, 0, ones, 9, 0, 4, {200, 100, 0}, {0, 100, 200}},
        {"blend without a neighbour uses the cell's own source",
         blend,
         80,
         ones,
         9,
         0,
         -1,
         {200, 100, 0},
         {160, 100, 40}},
        {"blend rounds halves to even", blend, 50, ones, 9, 0, 0, {1, 2, 3}, {6, 6, 6}},
        {"filter mean", filter, 80, ones, 9, 0, 0, {180, 180, 180}, {68, 79, 90}},
        {"filter clamps high", filter, 80, ones, 9, 300, 0, {180, 180, 180}, {255, 255, 255}},
        {"filter clamps low", filter, 80, std::vector<int32_t>(9, -1), 1, 0, 0, {180, 180, 180}, {0, 0, 0}},
        {"filter divisor 0", filter, 80, std::vector<int32_t>(9, 0), 0, 0, 0, {180, 180, 180}, {0, 0, 0}},
        {"filter centre weight", filter, 80, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0.4, 2, {9, 9, 9}, {9, 9, 9}},
        {"filter upper-left weight", filter, 80, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 2, {9, 9, 9}, {10, 10, 10}},
        {"filter right weight", filter, 80, {0, 0, 0, 0, 0, 1, 0, 0, 0}, 1, 0, 2, {9, 9, 9}, {0, 100, 200}},
        {"filter lower-right weight", filter, 80, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 0, 2, {9, 9, 9}, {200, 200, 200}},
        {"slope below 128 at sweep 10", copy, 80, ones, 9, 0, 0, {100, 100, 253}, {105, 105, 255}, 10, true},
        {"slope from 128 at sweep 10", copy, 80, ones, 9, 0, 7, {100, 100, 3}, {95, 95, 0}, 10, true},
        {"slope at sweep 0", copy, 80, ones, 9, 0, 0, {100, 100, 100}, {100, 100, 100}, 0, true},
        {"slope without a neighbour", copy, 80, ones, 9, 0, -1, {100, 100, 100}, {105, 105, 105}, 11, true},
        // The upper slope from a mean of exactly 128 on, the lower one below it; a shift that is
        // not whole is truncated toward zero.
        {"slope at a mean of 128",
         copy,
         80,
         ones,
         9,
         0,
         0,
         {100, 100, 100},
         {95, 95, 95},
         10,
         true,
         0.5,
         -0.5,
         Color{128, 128, 128}},
        {"slope at a mean of 127.67",
         copy,
         80,
         ones,
         9,
         0,
         0,
         {100, 100, 100},
         {105, 105, 105},
         10,
         true,
         0.5,
         -0.5,
         Color{128, 127, 128}},
        {"slope up by 1.5", copy, 80, ones, 9, 0, 0, {100, 100, 100}, {101, 101, 101}, 3, true},
        {"slope down by 0.5", copy, 80, ones, 9, 0, 7, {100, 100, 100}, {99, 99, 99}, 1, true},
        {"slope 0.7 in sweep 5", copy, 80, ones, 9, 0, 0, {10, 20, 250}, {13, 23, 253}, 5, true, 0.7, 0},
        // 30 x -0.1 rounds to -3 exactly before the colour is added; a multiply-add fused with the
        // colour would leave 0.99999999999999983 of the 4 and truncate it to 0.
        {"slope -0.1 in sweep 30", copy, 80, ones, 9, 0, 0, {4, 4, 4}, {1, 1, 1}, 30, true, -0.1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(3, 3);
        for (int32_t d = 0; d < 8; ++d) {
            const uint8_t g = static_cast<uint8_t>(d == 7 ? 200 : 10 * d + 10);
            run.SetSource(1 + kStepX[d], 1 + kStepY[d], d == 4 ? Color{0, 100, 200} : Color{g, g, g});
        }
        run.SetSource(1, 1, {0, 100, 200});
        if (c.neighbourSource) run.SetSource(1 + kStepX[c.d], 1 + kStepY[c.d], *c.neighbourSource);
        AutomataSettings &s = run.settings();
        s.lowerSlope = c.lowerSlope;
        s.upperSlope = c.upperSlope;
        s.colorMode = c.mode;
        s.blendPercent = c.blend;
        s.intensitySlope = c.slope;
        std::copy(c.coefficients.begin(), c.coefficients.end(), run.engine.kernel.coefficients);
        run.engine.kernel.divisor = c.divisor;
        run.engine.kernel.bias = c.bias;
        run.buffers().iteration = c.iteration;
        run.engine.ComputeNeighbourOffsets(1, 1, false);
        uint8_t out[3];
        run.engine.ComputeInfectColor(c.d, c.base.data(), out);
        EXPECT_EQ((Color{out[0], out[1], out[2]}), c.expected);
    }
}

TEST(InfectionStage, VariationShiftsBrightnessWithinTheIntensity) {
    EngineRun run(1, 1);
    run.settings().varyProbability = 100;
    run.settings().varyIntensity = 20;
    int32_t low = 0, high = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        uint8_t color[3] = {128, 128, 128};
        run.engine.VaryColor(color);
        EXPECT_TRUE(color[0] == color[1] && color[1] == color[2]);
        low = std::min(low, color[0] - 128);
        high = std::max(high, color[0] - 128);
    }
    EXPECT_EQ(low, -19);
    EXPECT_EQ(high, 20);

    uint8_t clamped[3] = {250, 5, 128};
    run.engine.SeedRandom(1);
    while (clamped[2] == 128) run.engine.VaryColor(clamped);  // until a non-zero shift
    const int32_t delta = clamped[2] - 128;
    EXPECT_EQ(clamped[0], std::min(255, 250 + delta));
    EXPECT_EQ(clamped[1], std::max(0, 5 + delta));

    for (auto [probability, intensity] : {std::pair{0, 20}, std::pair{100, 0}}) {
        run.settings().varyProbability = probability;
        run.settings().varyIntensity = intensity;
        uint8_t color[3] = {1, 2, 3};
        run.engine.VaryColor(color);
        EXPECT_EQ((Color{color[0], color[1], color[2]}), (Color{1, 2, 3}));
    }
}

// Below 100 the chance is a draw r below 101 that must be less than the probability; from 100 on
// nothing is drawn for it. The shift is the intensity less a draw below twice the intensity.
TEST(InfectionStage, VariationAtItsBoundaries) {
    struct Case {
        std::string name;
        int32_t probability, intensity;
        engine_test::Draws draws, bounds;
        Color in, out;
    };
    const std::vector<Case> cases = {
        {"probability 0 draws nothing", 0, 20, {}, {}, {100, 100, 100}, {100, 100, 100}},
        {"a draw just below the probability", 30, 20, {29, 0}, {101, 40}, {100, 100, 100}, {120, 120, 120}},
        {"a draw equal to the probability", 30, 20, {30}, {101}, {100, 100, 100}, {100, 100, 100}},
        {"probability 99, draw 99", 99, 20, {99}, {101}, {100, 100, 100}, {100, 100, 100}},
        {"probability 100 draws only the shift", 100, 20, {39}, {40}, {100, 100, 100}, {81, 81, 81}},
        {"above 100 likewise, clamped at 255", 130, 20, {0}, {40}, {250, 5, 128}, {255, 25, 148}},
        {"clamped at 0", 100, 20, {39}, {40}, {250, 5, 128}, {231, 0, 109}},
        {"intensity 0 shifts by nothing", 100, 0, {}, {}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run(1, 1);
        run.settings().varyProbability = c.probability;
        run.settings().varyIntensity = c.intensity;
        engine_test::ScriptedDraws &script = run.Script(c.draws);
        Color color = c.in;
        run.engine.VaryColor(color.data());
        EXPECT_EQ(color, c.out);
        EXPECT_EQ(script.bounds, c.bounds);
    }
}

// A cell whose rule finds nothing paints nothing, yet its colour becomes lastColor.
TEST(InfectionStage, AFailedGrowthStillSetsTheLastColour) {
    EngineRun run(3, 3);
    run.FillStates(192);
    run.SetOutput(1, 1, {5, 6, 7});
    run.SetState(1, 1, kRandomDirectionCode);
    run.engine.ComputeNeighbourOffsets(1, 1, false);
    EXPECT_FALSE(run.engine.GrowCell(1, 1));
    const uint8_t *last = run.buffers().lastColor;
    EXPECT_EQ((Color{last[0], last[1], last[2]}), (Color{5, 6, 7}));
    for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(run.Output(1 + kStepX[d], 1 + kStepY[d]), (Color{0, 0, 0}));
}

// The single colour of an item replaces the painted colour; variation on branches only leaves
// the main infection unvaried.
TEST(InfectionStage, SingleColourAndVariationOnBranchesOnly) {
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        EngineRun run(5, 5, seed);
        AutomataSettings &s = run.settings();
        s.useSingleColor[kRandomDirectionItem] = true;
        uint8_t *single = s.infectColor[kRandomDirectionItem];
        single[0] = 40, single[1] = 50, single[2] = 60;
        s.branchProbability = 100;
        s.branchCount = 2;
        s.varyProbability = 100;
        s.varyIntensity = 5;
        s.varyOnBranchOnly = true;
        run.SetState(2, 2, kRandomDirectionCode);
        run.engine.ComputeNeighbourOffsets(2, 2, false);
        // The main infection comes first: find it by replaying the rule's choice.
        run.engine.SeedRandom(seed);
        const int32_t main = run.engine.ChooseDirection(kRandomDirectionCode, run.buffers().sourcePixels, 2, 2);
        run.engine.SeedRandom(seed);
        ASSERT_TRUE(run.engine.GrowCell(2, 2));
        EXPECT_EQ(run.Output(2 + kStepX[main], 2 + kStepY[main]), (Color{40, 50, 60}));
        for (auto [d, state] : InfectedAround(run, 2, 2)) {
            const Color c = run.Output(2 + kStepX[d], 2 + kStepY[d]);
            EXPECT_LE(std::abs(c[0] - 40), 10) << "two variations at most";
            EXPECT_EQ(c[1] - c[0], 10);
        }
    }
}
