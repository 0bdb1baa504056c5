// The page paints what morvalen-host --batch paints: each kind of PNG read as the page reads it,
// painted by the effect library as the page's worker paints, written as the page writes it, and
// compared pixel by pixel (alpha at 16 bits where the file had them) with the host's result with
// the real module. Once with settings that leave most pixels as read (few seeds, one sweep), so
// that any difference in reading shows, and once with a look.
#include "PngFixtures.h"

#include "PageSettings.h"
#include "TestPictures.h"
#include "morvalen/Effect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here for posix_spawn, which passes the test's own environment on to the host program.
extern char **environ;

namespace {

namespace effect = morvalen::effect;
namespace web = morvalen::web;
using web_testing::PngKind;

// One parameter of the suite: the name gives the test's name and the files' names, so each name
// must be unique and use only letters, digits and underscores.
struct Case {
    std::string name;
    std::vector<uint8_t> file;
};

// Makes gtest print a failing case by its name rather than by its file's bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// Each case is written in memory before any test runs, because ValuesIn calls this when the suite
// is instantiated.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The sample photo must be at least 237 pixels wide and 184 tall for the crop below, which
    // takes 87 by 64 pixels from column 150 and row 120.
    const testing_support::RgbPicture photo =
        testing_support::LoadPicture(testing_support::SamplesDir() + "/chelsea.png");
    std::vector<uint8_t> crop;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 87; ++x)
            for (int c = 0; c < 3; ++c) crop.push_back(photo.rgb[((y + 120) * photo.width + x + 150) * 3 + c]);
    cases.push_back({"photo_rgb8", web_testing::WritePngRgb8(87, 64, crop)});
    // The reference reader does not apply gamma, so any change either side makes to pixels because
    // of this chunk shows as a difference.
    const std::vector<uint8_t> gamma = web_testing::Chunk("gAMA", {0, 0, 0x75, 0x30});
    cases.push_back({"photo_with_gamma", web_testing::WritePngRgb8(87, 64, crop, gamma)});
    // Orientation 6 (a quarter turn clockwise), which the host's reader leaves unapplied in PNG files.
    const std::vector<uint8_t> exif = web_testing::Chunk(
        "eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0});
    cases.push_back({"photo_with_exif_orientation", web_testing::WritePngRgb8(87, 64, crop, exif)});
    // Every 16-bit value, in red.
    std::vector<uint16_t> every;
    // 65536 pixels fill 256 by 256. Red runs through every value, green the reverse, blue is v
    // times 7919 cut to 16 bits, alpha opaque; v = 2 gives (2, 65533, 15838, 65535).
    for (uint32_t v = 0; v < 65536; ++v)
        every.insert(every.end(), {static_cast<uint16_t>(v), static_cast<uint16_t>(65535 - v),
                                   static_cast<uint16_t>(v * 7919), 65535});
    cases.push_back({"rgb16_every_value", web_testing::WritePng16(256, 256, every, false)});

    const PngKind kinds[] = {
        {"rgba8", 6, 8, false, false, 40, 30},         {"rgba16", 6, 16, false, false, 40, 30},
        {"rgb8_key", 2, 8, false, true, 40, 30},       {"grayalpha8", 4, 8, false, false, 40, 30},
        {"grayalpha16", 4, 16, false, false, 40, 30},  {"gray16", 0, 16, false, false, 40, 30},
        {"gray16_key", 0, 16, false, true, 40, 30},    {"gray1_key", 0, 1, false, true, 40, 30},
        {"gray2", 0, 2, false, false, 40, 30},         {"gray8_key", 0, 8, false, true, 40, 30},
        {"palette4_alpha", 3, 4, false, true, 40, 30}, {"rgb8_interlaced", 2, 8, true, false, 41, 29},
    };
    // Every kind uses seed 11, so its samples are the same on each run.
    for (const PngKind &kind : kinds) cases.push_back({kind.name, web_testing::WritePng(kind, 11)});
    return cases;
}

struct TemporaryFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("morvalen-web-same-" + std::to_string(::getpid()));
    TemporaryFolder() { std::filesystem::create_directories(path); }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

int RunProgram(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // argv[0] is taken as a path and not searched for; -1 when the spawn or the wait fails.
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    // A child killed by a signal also counts as -1, so only a clean exit of 0 passes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The page's painting of a file: read, painted with the look and items, written.
std::vector<uint8_t> PaintAsPage(const std::vector<uint8_t> &file, const std::string &look, const std::string &items,
                                 uint64_t seed) {
    web::PngLayout layout;
    std::string error;
    EXPECT_TRUE(web::ReadPngLayout(file, &layout, &error)) << error;
    std::vector<uint8_t> kept;
    // The chunks the page keeps, copied whole from the file by their spans, so that the written
    // file carries them as the page's does.
    for (const auto &span : layout.kept) kept.insert(kept.end(), &file[span.offset], &file[span.offset] + span.size);
    web::DecodedPicture picture;
    EXPECT_TRUE(web_testing::DecodeAsPage(file, &picture, &error)) << error;
    effect::Settings settings;
    EXPECT_TRUE(web::PageSettings(look, items, &settings, &error)) << error;
    effect::PaintOptions options;
    options.seed = seed;
    options.contours = true;
    effect::Painter painter;
    const effect::PaintResult result =
        painter.Paint({picture.rgba.data(), picture.width, picture.height, picture.width * 4, 4}, settings, options);
    EXPECT_EQ(result.status, effect::PaintStatus::Painted) << result.message;
    return web_testing::EncodeAsPage(picture, kept);
}

class SameAsHost : public ::testing::TestWithParam<Case> {};

TEST_P(SameAsHost, ReadPaintedAndWritten) {
    // Static, so one folder serves every case and is removed only when the program ends.
    static const TemporaryFolder folder;
    const Case &c = GetParam();
    const std::string input = (folder.path / (c.name + ".png")).string();
    ASSERT_TRUE(web_testing::WriteFile(input, c.file));
    const struct {
        const char *name;
        const char *look;
        const char *items;
    } runs[] = {{"few_seeds_one_sweep", "", "rbtSeedRandom=1 edRadius=1000 edItera=1"},
                {"impasto", "impasto", "edMomentWindow=10"}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        // The host and the page get the same seed, so their random choices can match.
        constexpr uint64_t kSeed = 77;
        const std::string output = (folder.path / (c.name + "-" + run.name + ".png")).string();
        std::vector<std::string> arguments{
            HOST_PROGRAM, "--module", REAL_MODULE,           "--batch", input,         "-o",
            output,       "--seed",   std::to_string(kSeed), "--quiet", "--overwrite", "--contours"};
        // An empty look adds no --preset, just as PageSettings skips the look when it is empty.
        if (*run.look != '\0') arguments.insert(arguments.end(), {"--preset", run.look});
        std::vector<std::string> items;
        // Items are split as the page splits them, each becoming its own --set argument.
        ASSERT_TRUE(effect::SplitSettings(run.items, &items));
        for (const std::string &item : items) arguments.insert(arguments.end(), {"--set", item});
        ASSERT_EQ(RunProgram(arguments), 0);

        // Both files go through the same reference decoder, so the two sides are compared as
        // 16-bit RGBA whatever their colour types.
        const web_testing::Reference host = web_testing::ReadReference(web_testing::ReadFile(output));
        const web_testing::Reference page = web_testing::ReadReference(PaintAsPage(c.file, run.look, run.items, kSeed));
        ASSERT_EQ(page.width, host.width);
        ASSERT_EQ(page.height, host.height);
        std::size_t differing = 0, first = 0;
        for (std::size_t i = 0; i < host.rgba.size(); ++i)
            if (host.rgba[i] != page.rgba[i] && differing++ == 0) first = i;
        EXPECT_EQ(differing, 0u) << "first at sample " << first << ": host " << host.rgba[first] << ", page "
                                 << page.rgba[first];
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SameAsHost, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
