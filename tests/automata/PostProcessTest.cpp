// Post-processing: never-infected pixels, and with the second option lone infected ones, take
// the inactive colour; a pixel on the border always counts itself among its neighbours.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace morvalen;

using engine_test::Color;
using engine_test::EngineRun;

TEST(PostProcessing, PaintsUninfectedAndIsolatedPixels) {
    // Final states, storage order: a lone interior cell at (1, 1), a lone corner cell at (0, 3),
    // a blocked pair at (3, 2) and (4, 2).
    const std::vector<std::vector<uint8_t>> states = {
        {0, 0, 0, 0, 0},
        {0, 192, 0, 0, 0},
        {0, 0, 0, 192, 17},
        {17, 0, 0, 0, 0},
    };
    const std::set<std::pair<int32_t, int32_t>> lone = {{1, 1}};
    struct Case {
        std::string name;
        bool replace, eliminate;
    };
    for (const Case &c : {Case{"off", false, false}, Case{"isolated alone does nothing", false, true},
                          Case{"uninfected", true, false}, Case{"uninfected and isolated", true, true}}) {
        SCOPED_TRACE(c.name);
        EngineRun run(5, 4);
        run.Paint({1, 2, 3});
        // The states are read from the next-cell grid; the cell grid may hold the stroke mask by
        // now, here the opposite of the states.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                run.SetState(x, y, states[y][x]);
                *run.GrayAt(run.cells.get(), x, y) = states[y][x] == 0 ? 255 : 0;
            }
        AutomataSettings &s = run.settings();
        s.replaceUninfected = c.replace;
        s.eliminateIsolated = c.eliminate;
        s.inactiveColor[0] = 200, s.inactiveColor[1] = 150, s.inactiveColor[2] = 100;
        int32_t calls = 0;
        ASSERT_TRUE(run.engine.PostProcess([&calls] { ++calls; }));
        EXPECT_EQ(calls, c.replace ? 4 : 0);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const bool painted = c.replace && (states[y][x] == 0 || (c.eliminate && lone.count({x, y}) > 0));
                EXPECT_EQ(run.Output(x, y), (painted ? Color{200, 150, 100} : Color{1, 2, 3}))
                    << "(" << x << ", " << y << ")";
            }
    }
}
