// Presets: the text --save-preset writes gives back the settings, refusals name the file and
// line, the file reader takes regular files of a preset's size only (and never waits on a fifo),
// and the bundled looks are the files of presets/.
#include "morvalen/EffectControls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace effect = morvalen::effect;

namespace {

// Parses the text as a preset from "p.preset" and applies it to default Settings. Failures are
// only recorded with EXPECT, so the settings still come back and the caller's own comparison fails
// as well.
effect::Settings Applied(const std::string &text) {
    effect::Preset preset;
    effect::Settings settings;
    std::string error;
    EXPECT_TRUE(effect::ParsePreset(text, "p.preset", &preset, &error)) << error;
    EXPECT_TRUE(effect::ApplyPreset(settings, preset, &error)) << error;
    return settings;
}

// The input sets listSack.currentRow three times with per-item items in between. The written text
// must keep that order so that Shape2, shpInfectColor and chkUseSingleColor land on rows 3 and 12
// again when read back.
TEST(Presets, TheTextOfSettingsGivesThemBack) {
    effect::Settings changed;
    std::string error;
    ASSERT_TRUE(effect::ApplySettingsText(changed,
                                          "rbtSeedJarvis=1 listSack=3,10 custom33Bias=-0.25 cxMaskEdit2= "
                                          "\"cxMaskEdit3=-1\" listSack.currentRow=3 Shape2=0 shpInfectColor=#ff8000 "
                                          "listSack.currentRow=12 chkUseSingleColor=1 listSack.currentRow=4",
                                          &error))
        << error;
    // Each string becomes one comment line with "# " in front of it; the empty second string gives
    // the bare "#" line seen in the expected text.
    const std::string comment[] = {"A look", ""};
    const std::string text = effect::PresetText(changed, effect::Settings(), comment);
    // The order here is not the order of the input: custom33Bias comes after the cxMaskEdit items.
    // The empty cxMaskEdit2 value is written as "" and the quoted "cxMaskEdit3=-1" loses its
    // quotes.
    EXPECT_EQ(text,
              "# A look\n#\nrbtSeedJarvis=1\nlistSack=3,10\ncxMaskEdit2=\"\"\ncxMaskEdit3=-1\ncustom33Bias=-0.25\n"
              "listSack.currentRow=3\nShape2=0\nshpInfectColor=#ff8000\nlistSack.currentRow=12\nchkUseSingleColor=1\n"
              "listSack.currentRow=4\n");
    // Round trip: reading the written text back must give exactly the settings that produced it.
    EXPECT_EQ(Applied(text), changed);
    // With nothing changed from the baseline, the text is a single newline.
    EXPECT_EQ(effect::PresetText(effect::Settings(), effect::Settings()), "\n") << "the defaults need no line";

    // A chosen kernel loads its own cells: cells set back to the defaults after it must be written.
    effect::Settings kernel;
    // cxMaskEdit5 and custom33Bias are set after the kernel choice. If only values that differ
    // from the defaults were written, these two items would drop out, and reapplying
    // comboKernels=1 would leave the kernel's own cells, so this round trip would fail.
    ASSERT_TRUE(effect::ApplySettingsText(kernel, "comboKernels=1 cxMaskEdit5=1 custom33Bias=0", &error)) << error;
    EXPECT_EQ(Applied(effect::PresetText(kernel, effect::Settings())), kernel);
}

// A case may be refused by ParsePreset or by ApplyPreset. Either is accepted, but the error must
// begin with the message, which gives the source name and line number.
TEST(Presets, RefusalsNameTheSourceAndLine) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"# fine so far\nedItera=10\nedNothing=1\n",
         "p.preset:3: the tool window has no control named edNothing (--list-controls shows them)"},
        {"edItera=10\n\nedRadius=1001\n", "p.preset:3: edRadius: 1001 is out of range (2 to 1000)"},
        {"edItera=10 edRadius=3\n", "p.preset:1: one NAME=VALUE per line, not 2"},
        {"colorPicker=#ff00ff # a comment\ncolorPicker=\"#ff00f\n", "p.preset:2: setting 'colorPicker=#ff00f"},
        {"listSack.currentRow=4\r\nShape9=0\r\n", "p.preset:2: the tool window has no control named Shape9"},
    };
    for (const auto &c : cases) {
        effect::Preset preset;
        effect::Settings settings;
        std::string error;
        // When parsing passes, the refusal must come from applying. The settings must then still
        // be the defaults, even though the lines before the refused one were valid.
        if (effect::ParsePreset(c.text, "p.preset", &preset, &error)) {
            EXPECT_FALSE(effect::ApplyPreset(settings, preset, &error)) << c.text;
            EXPECT_EQ(settings, effect::Settings()) << "the lines before the refused one are taken back";
        }
        // rfind(message, 0) == 0 is a prefix test, so the wording after the expected start (such
        // as a quote's closing detail) is not checked.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << "\n" << error;
    }
}

TEST(Presets, SettingsLinesTakeCommentsAndSeveralItemsALine) {
    effect::Preset preset;
    std::string error;
    ASSERT_TRUE(effect::ParseSettingsLines("# a look\n\nedItera=10 edRadius=3 # two\r\n  colorPicker=#ff00ff\n", "text",
                                           &preset, &error))
        << error;
    const std::vector<std::pair<int32_t, std::string>> expected{
        {3, "edItera=10"}, {3, "edRadius=3"}, {4, "colorPicker=#ff00ff"}};
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const effect::PresetLine &line : preset.lines) lines.emplace_back(line.line, line.assignment);
    EXPECT_EQ(lines, expected);

    EXPECT_FALSE(effect::ParseSettingsLines("edItera=10\nedRadius=\"3\nedItera=4\"", "text", &preset, &error))
        << "a quote does not run on to the next line";
    EXPECT_EQ(error.rfind("text:2: setting 'edRadius=3", 0), 0u) << error;
    // A bare word with no "=" is refused, and here the whole message is checked, not just its
    // start.
    EXPECT_FALSE(effect::ParseSettingsLines("edItera=10 oops", "text", &preset, &error));
    EXPECT_EQ(error, "text:1: setting 'oops' is not NAME=VALUE");
}

// U+00A0 and U+3000 split items like ASCII blanks, but inside quotes they are kept and the quotes
// are removed. JoinSettings must quote such a value again so that splitting its output gives the
// same items.
TEST(Presets, BlanksOfAnyScriptSeparateItemsAndQuotedValuesKeepThem) {
    std::vector<std::string> items;
    ASSERT_TRUE(effect::SplitSettings("edItera=4\u00a0edRadius=5\u3000name=\"a\u00a0b\"", &items));
    EXPECT_EQ(items, (std::vector<std::string>{"edItera=4", "edRadius=5", "name=a\u00a0b"}));
    std::vector<std::string> back;
    ASSERT_TRUE(effect::SplitSettings(effect::JoinSettings(items), &back));
    EXPECT_EQ(back, items);
}

// Each test gets a folder under the system temp directory, named by the process id; TearDown
// removes it with everything in it.
class PresetFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("morvalen-presets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Path(const char *name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

TEST_F(PresetFile, ReadsRegularFilesOfAPresetsSizeOnly) {
    std::ofstream(Path("look.preset")) << "# a look\nedItera=12\n";
    // A fifo with no writer: ReadPresetFile must refuse it by its file type, because opening it to
    // read would block.
    ASSERT_EQ(::mkfifo(Path("fifo.preset").c_str(), 0600), 0);
    // A comment of the largest size taken, and a sparse file one byte larger.
    std::ofstream(Path("limit.preset")) << "# " << std::string(effect::kMaxPresetFileBytes - 3, 'x') << "\n";
    std::ofstream(Path("large.preset")).close();
    // resize_file extends the empty file to one byte over the limit without writing the bytes, so
    // the size refusal is tested cheaply.
    std::filesystem::resize_file(Path("large.preset"), effect::kMaxPresetFileBytes + 1);

    effect::Preset preset;
    std::string error;
    ASSERT_TRUE(effect::ReadPresetFile(Path("look.preset"), &preset, &error)) << error;
    ASSERT_EQ(preset.lines.size(), 1u);
    EXPECT_EQ(preset.lines[0].line, 2);
    EXPECT_EQ(preset.lines[0].assignment, "edItera=12");
    EXPECT_EQ(preset.source, Path("look.preset"));

    const struct {
        std::string path;
        const char *why;
    } refused[] = {
        {Path("fifo.preset"), "not a regular file (a fifo)"},  // with no writer: reading it would wait for ever
        {"/dev/zero", "not a regular file (a device)"},        // reading it would never end
        {Path("large.preset"), "larger than 1 MB"},
        {folder.string(), "is a folder"},
        {Path("missing.preset"), "No such file or directory"},
    };
    // Each message is the path, then ": cannot read the preset: ", then the reason. For the
    // missing file the reason is the system's own error text.
    for (const auto &r : refused) {
        EXPECT_FALSE(effect::ReadPresetFile(r.path, &preset, &error)) << r.path;
        EXPECT_EQ(error.rfind(r.path + ": cannot read the preset: " + r.why, 0), 0u) << error;
    }
    // The file at exactly the limit is read. Being all comment, it leaves preset with no lines, so
    // none remain from the look.preset read above.
    EXPECT_TRUE(effect::ReadPresetFile(Path("limit.preset"), &preset, &error)) << error;
    EXPECT_TRUE(preset.lines.empty());
}

// Every .preset file in PRESETS_DIR must be a look, found by its stem or by its file name. Its
// text must equal the file byte for byte, and its settings must differ from the defaults. The
// final count check means no look exists without a file.
TEST(Looks, AreTheFilesOfPresetsAndEachChangesTheSettings) {
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(PRESETS_DIR)) {
        if (entry.path().extension() != ".preset") continue;
        ++files;
        const std::string name = entry.path().stem().string();
        const effect::Look *look = effect::FindLook(name);
        ASSERT_NE(look, nullptr) << name;
        EXPECT_EQ(effect::FindLook(name + ".preset"), look);
        std::ifstream file(entry.path());
        EXPECT_EQ(look->text, std::string(std::istreambuf_iterator<char>(file), {})) << name;
        EXPECT_FALSE(look->summary.empty()) << name;
        // The summary must start two characters after the first '#', that is, right after "# " on
        // the first comment line.
        EXPECT_EQ(look->text.find(look->summary), look->text.find('#') + 2) << "the first line of the comment";
        EXPECT_NE(Applied(std::string(look->text)), effect::Settings()) << name;
    }
    EXPECT_EQ(effect::Looks().size(), files);
    EXPECT_EQ(effect::FindLook("no-such-look"), nullptr);
    // A name with folder parts is not a look, even one that leads back to a bundled file.
    EXPECT_EQ(effect::FindLook("../presets/mosaic"), nullptr);
}

}  // namespace
