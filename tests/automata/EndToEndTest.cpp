// The complete effect on a real photo: every seeding style with every rule item, panel defaults
// otherwise, a fixed seed. The stages succeed, the final states are valid, and the picture
// changes only where cells were infected or post-processing painted.
#include "PanelDefaults.h"
#include "TestPictures.h"

#include "morvalen/IplImageUnit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvalen;

namespace {

using testing_support::MakeImage;

// Holds one photo run: the loaded picture, its untouched BGR copy (original), the images the
// engine reads and writes, and the guide pictures built from the photo.
struct PhotoRun {
    testing_support::RgbPicture photo;
    imaging::OwnedImage original, output, source, cells, nextCells, contour, tile;
    int32_t width = 0, height = 0;

    // If the sample is missing, every image stays null and the test stops at its empty-photo
    // assertion.
    PhotoRun() : photo(testing_support::LoadPicture(testing_support::SamplesDir() + "/chelsea.png")) {
        if (photo.empty()) return;
        width = photo.width;
        height = photo.height;
        original = testing_support::ToColorImage(photo);
        output = imaging::CloneImage(original.get());
        source = imaging::CloneImage(original.get());
        cells = MakeImage(width, height, kGrayImage);
        nextCells = MakeImage(width, height, kGrayImage);
        // An edge map as the host's contour picture, and a background of 16x16 gradient tiles.
        contour = MakeImage(width, height, kGrayImage);
        auto grey = MakeImage(width, height, kGrayImage);
        imaging::ColorToGray(original.get(), grey.get());
        imaging::HighPass3x3(grey.get(), contour.get());
        // The tile value is 16 * (x % 16) + y % 16. At (17, 3) it is 19, and its maximum of 255 at
        // (15, 15) fits a byte.
        tile = MakeImage(width, height, kGrayImage);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                tile->imageData[y * tile->widthStep + x] = static_cast<uint8_t>(16 * (x % 16) + y % 16);
    }

    // Restores output and source from original and clears cells, so each rule item starts from the
    // same picture.
    void Reset() {
        imaging::CopyImage(original.get(), output.get());
        imaging::CopyImage(original.get(), source.get());
        imaging::SetImage(cells.get(), 0);
    }
};

// A function-local static, so the photo is loaded and the guide pictures are built once for all
// parameter instances.
PhotoRun &Photo() {
    static PhotoRun run;
    return run;
}

class EndToEnd : public testing::TestWithParam<int32_t> {};

TEST_P(EndToEnd, EveryRuleItemPaintsOnlyWhereCellsWent) {
    PhotoRun &p = Photo();
    ASSERT_FALSE(p.photo.empty()) << "samples/chelsea.png missing";
    const int32_t style = GetParam();
    // Every rule item runs with its own seed, 100 * style + item, which stays distinct while there
    // are fewer than 100 items.
    for (int32_t item = 0; item < kRuleItemCount; ++item) {
        SCOPED_TRACE(testing::Message() << "style " << style << ", rule item " << item);
        p.Reset();
        CellAutomata engine;
        engine.SeedRandom(static_cast<uint64_t>(100 * style + item));
        std::vector<uint8_t> sack;
        engine_test::ApplyPanelDefaults(engine, sack);
        engine_test::UseRuleItem(engine, sack, item);
        AutomataSettings &s = engine.settings;
        s.seedStyle = style;
        s.maxIterations = 200;
        // Every other rule item also exercises the optional paths of the pipeline.
        const bool extras = item % 2 == 1;
        s.contourFix = extras;
        s.fixOutsideRange = extras;
        s.replaceUninfected = extras;
        s.eliminateIsolated = extras;
        s.colorMode = ToSetting(extras ? ColorMode::Blend : ColorMode::Copy);
        s.varyProbability = extras ? 30 : 0;
        s.intensitySlope = extras;
        // The inactive colour is written in the working image's blue, green, red order; the check
        // below reads it back in that order.
        s.inactiveColor[0] = 1, s.inactiveColor[1] = 2, s.inactiveColor[2] = 3;

        engine.Prepare(p.output.get(), p.source.get(), p.cells.get(), p.nextCells.get(), p.contour.get(), p.tile.get());
        ASSERT_TRUE(engine.Seed(nullptr));
        ASSERT_TRUE(engine.Infect(nullptr));
        ASSERT_TRUE(engine.PostProcess(nullptr));

        int32_t infected = 0, changed = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t state = p.nextCells->imageData[y * p.nextCells->widthStep + x];
                // A valid final state is either a rule code or 192, the state the infection tests
                // show for cells that have acted.
                ASSERT_TRUE(state <= kLastRuleCode || state == 192) << int(state) << " at (" << x << ", " << y << ")";
                const uint8_t *before = p.original->imageData + y * p.original->widthStep + 3 * x;
                const uint8_t *after = p.output->imageData + y * p.output->widthStep + 3 * x;
                const bool differs = std::memcmp(before, after, 3) != 0;
                changed += differs;
                // An infected cell may or may not change. An unreached one must hold the inactive
                // colour when replaceUninfected is set, and must be untouched otherwise.
                if (state != 0) {
                    ++infected;
                } else if (s.replaceUninfected) {
                    ASSERT_TRUE(after[0] == 1 && after[1] == 2 && after[2] == 3) << "(" << x << ", " << y << ")";
                } else {
                    ASSERT_FALSE(differs) << "unreached pixel changed at (" << x << ", " << y << ")";
                }
            }
        EXPECT_GT(infected, 0);
        EXPECT_GT(changed, 0);
    }
}

// Range excludes its upper bound, so the + 1 makes IntensityRange the last style tested.
INSTANTIATE_TEST_SUITE_P(SeedingStyles, EndToEnd,
                         testing::Range(ToSetting(SeedStyle::Random), ToSetting(SeedStyle::IntensityRange) + 1));

}  // namespace
