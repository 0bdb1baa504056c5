// The library paints what morvalen-host --batch paints with the real module, byte for byte: the
// same picture (a crop of the sample photo), settings and seed, over every bundled look, every
// seeding style, every rule item, contours, a tile, branching, the colour modes and
// post-processing.
#include "TestPictures.h"

#include "morvalen/Effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves environ undeclared in its headers. It is declared here so that posix_spawn can pass
// this process's environment to the host program.
extern char **environ;

namespace effect = morvalen::effect;
using testing_support::RgbPicture;

namespace {

// The name serves as the gtest test name and the output file name; look and settings are applied
// in that order on both sides.
struct Case {
    std::string name;
    std::string look;      // a bundled look applied first, or none
    std::string settings;  // --set items, separated by blanks
    bool contours = false;
    bool tile = false;
};

// gtest calls PrintTo to show a parameter, so failures name the case instead of dumping the
// struct's bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// One case per bundled look, per seeding style and per rule item, then combinations picked by hand
// for contours, tiles, branching, colour modes and post-processing.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const effect::Look &look : effect::Looks()) {
        std::string name = "look_" + std::string(look.name);
        // gtest accepts only letters, digits and underscores in test names, so dashes in look
        // names become underscores.
        std::replace(name.begin(), name.end(), '-', '_');
        cases.push_back({name, std::string(look.name), ""});
    }
    const char *styles[] = {"rbtSeedRandom", "rbtSeedGrid",    "rbtSeedHigh",     "rbtSeedLow",  "rbtSeedBayer",
                            "rbtSeedJarvis", "rbtSeedContour", "rbtSeedHighPass", "rbtSeedRange"};
    for (const char *style : styles)
        cases.push_back({std::string("style_") + style, "", std::string(style) + "=1 listSack=0,2,5"});
    // Only the rule item equal to kTrackTileItem runs with a tile; the other items run without
    // one.
    for (int item = 0; item < morvalen::kRuleItemCount; ++item)
        cases.push_back({"rule_item_" + std::to_string(item), "", "rbtSeedRandom=1 listSack=" + std::to_string(item),
                         false, item == morvalen::kTrackTileItem});
    cases.push_back({"contour_seeds_and_fix", "",
                     "rbtSeedContour=1 chkContourFix=1 trackContourFixThreshold=90 listSack=2,3", true});
    cases.push_back({"contour_seeds_without_contours", "", "rbtSeedContour=1 chkContourFix=1 listSack=2"});
    cases.push_back({"tile_and_contours", "", "listSack=8,9 rbtSeedHigh=1", true, true});
    for (const char *mode : {"rbtLoopRandom", "rbtLoopBright", "rbtLoopDark"})
        cases.push_back({std::string("branching_") + mode, "",
                         std::string(mode) + "=1 trackBranchProb=90 edBranchNumber=3 listSack=2,4"});
    cases.push_back({"blend_and_variation", "",
                     "rbtAverTwo=1 trackAver=35 trackVaryProb=60 trackVaryIntensity=40 chkVaryOnBranch=1"});
    cases.push_back({"filter_preset", "", "rbtAverCustom=1 comboKernels=3"});
    cases.push_back(
        {"filter_custom", "",
         "rbtAverCustom=1 comboKernels=4 cxMaskEdit1=-2 cxMaskEdit5=9 cxMaskEdit9=\" 3\" custom33Div=7.5 custom33Bias=-4"});
    cases.push_back({"intensity_slope", "", "chkIntensitySlope=1 edLowerSlope=-1.25 edUpperSlope=2"});
    cases.push_back({"post_processing", "", "edItera=4 chkInactiveColor=1 chkEliminateIsolated=1 colorPicker=#203040"});
    cases.push_back(
        {"rule_items_own_settings", "",
         "listSack=0,1,2 listSack.currentRow=0 Shape1=0 Shape2=0 chkUseSingleColor=1 shpInfectColor=#ff8000 listSack.currentRow=1 Shape7=0 Shape8=0"});
    cases.push_back(
        {"strokes_blurred_fixed", "",
         "rbtSeedBayer=1 listSack=12 edMomentWindow=9 chkBlurMomentMask=1 edBlurKernel=5 chkFixedStroke=1 edFixedStroke=3"});
    cases.push_back(
        {"attract_repel_ranges", "",
         "rbtSeedRange=1 trackSeedRange=40:180 chkRangeOutsideFix=1 listSack=9,10,11 edAttrWindow=12 trackIntensityRange=30:220 edReduceDensity=3"});
    return cases;
}

// A folder of this process's own, removed when the process ends.
struct TemporaryFolder {
    // The process id in the name keeps concurrent runs of the suite from sharing or deleting each
    // other's folder.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvalen-same-pixels-" + std::to_string(::getpid()));
    TemporaryFolder() { std::filesystem::create_directories(path); }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

// The folder of this run's pictures, made once: a crop of the sample photo with an odd width,
// and a tile.
const std::filesystem::path &Folder() {
    // Function-local statics: the folder and both pictures are made on the first call only, and
    // the TemporaryFolder destructor removes them when the process exits.
    static const TemporaryFolder temporary;
    static const std::filesystem::path folder = [] {
        const std::filesystem::path &path = temporary.path;
        const RgbPicture photo = testing_support::LoadPicture(testing_support::SamplesDir() + "/chelsea.png");
        // A width of 87 gives 261-byte rows, which are not a multiple of four, so row strides are
        // exercised without padding.
        RgbPicture crop{87, 64, {}};
        RgbPicture tile{13, 9, {}};
        for (RgbPicture *p : {&crop, &tile})
            for (int32_t y = 0; y < p->height; ++y)
                for (int32_t x = 0; x < p->width; ++x)
                    for (int c = 0; c < 3; ++c)
                        p->rgb.push_back(photo.rgb[((y + (p == &crop ? 120 : 40)) * photo.width + x + 150) * 3 + c]);
        testing_support::SavePng((path / "crop.png").string(), crop);
        testing_support::SavePng((path / "tile.png").string(), tile);
        return path;
    }();
    return folder;
}

// Runs a program to its end; its exit code, or -1.
int RunProgram(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    // posix_spawn needs an argv array that ends with a null pointer.
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so argv[0] must be a usable path to the program.
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    // A child killed by a signal gives -1, the same as a failed spawn or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SamePixels : public ::testing::TestWithParam<Case> {};

TEST_P(SamePixels, AsMorvalenHostBatch) {
    const Case &c = GetParam();
    const std::filesystem::path folder = Folder();
    const std::string input = (folder / "crop.png").string(), tilePath = (folder / "tile.png").string();
    const std::string output = (folder / (c.name + ".png")).string();
    // The same seed goes to the host and to Paint, so both runs draw the same random sequence.
    constexpr uint64_t kSeed = 4242;

    std::vector<std::string> items;
    std::string error;
    // Each item is passed to the host as its own --set argument, so quoted values reach it already
    // split.
    ASSERT_TRUE(effect::SplitSettings(c.settings, &items, &error)) << error;
    std::vector<std::string> arguments{HOST_PROGRAM, "--module", REAL_MODULE,           "--batch", input,        "-o",
                                       output,       "--seed",   std::to_string(kSeed), "--quiet", "--overwrite"};
    // The host gets the look by name through --preset; below, the library applies the same look's
    // text before the --set items, in the host's order.
    if (!c.look.empty()) arguments.insert(arguments.end(), {"--preset", c.look});
    for (const std::string &item : items) arguments.insert(arguments.end(), {"--set", item});
    if (c.contours) arguments.push_back("--contours");
    if (c.tile) arguments.insert(arguments.end(), {"--tile", tilePath});
    ASSERT_EQ(RunProgram(arguments), 0);
    const RgbPicture host = testing_support::LoadPicture(output);

    effect::Settings settings;
    if (!c.look.empty()) {
        effect::Preset preset;
        ASSERT_TRUE(effect::ParsePreset(effect::FindLook(c.look)->text, c.look, &preset, &error)) << error;
        ASSERT_TRUE(effect::ApplyPreset(settings, preset, &error)) << error;
    }
    ASSERT_TRUE(effect::ApplySettingsText(settings, c.settings, &error)) << error;
    // Paint writes into painted's buffer in place: stride width * 3, with three channels.
    RgbPicture painted = testing_support::LoadPicture(input);
    const RgbPicture tile = testing_support::LoadPicture(tilePath);
    effect::PaintOptions options;
    options.seed = kSeed;
    options.contours = c.contours;
    // The view points into tile.rgb, which stays alive until Paint returns.
    if (c.tile) options.tile = effect::ConstPictureView(tile.rgb.data(), tile.width, tile.height, tile.width * 3, 3);
    const effect::PaintResult result =
        effect::Paint({painted.rgb.data(), painted.width, painted.height, painted.width * 3, 3}, settings, options);
    ASSERT_EQ(result.status, effect::PaintStatus::Painted) << result.message;
    ASSERT_EQ(host.width, painted.width);
    ASSERT_EQ(host.height, painted.height);
    // EXPECT_TRUE on == reports only the case name, instead of printing both whole pixel vectors
    // as EXPECT_EQ would.
    EXPECT_TRUE(host.rgb == painted.rgb) << c.name << ": the pixels differ";
    // Without this check, both sides leaving the picture unchanged would pass the comparison
    // above.
    EXPECT_NE(painted.rgb, testing_support::LoadPicture(input).rgb) << c.name << ": nothing was painted";
}

INSTANTIATE_TEST_SUITE_P(EveryCase, SamePixels, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
