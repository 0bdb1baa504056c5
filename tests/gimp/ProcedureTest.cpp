// The settings parameter of plug-in-morvalen (preset syntax, several items a line, a look by name)
// and the record of its last values: what is taken, what is refused and why, and that what the
// plug-in keeps reads back as it was. Without GIMP.
#include "LastValues.h"
#include "ProcedureSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace effect = morvalen::effect;
using gimphost::LastValues;

namespace {

// A failed read is reported as a test failure, but the settings object is still returned so the
// comparison that follows also runs.
effect::Settings Read(const std::string &text) {
    effect::Settings settings;
    std::string error;
    EXPECT_TRUE(gimphost::ReadProcedureSettings(text, &settings, &error)) << text << "\n" << error;
    return settings;
}

// Builds the reference the way a read must: the look goes on default settings first, then each
// item in the given order.
effect::Settings Expected(const char *look, std::initializer_list<const char *> items) {
    effect::Settings settings;
    if (look != nullptr) {
        EXPECT_TRUE(effect::ApplyLook(settings, look));
    }
    for (const char *item : items) EXPECT_TRUE(settings.Set(item)) << item;
    return settings;
}

TEST(ProcedureSettings, TakePresetSyntaxSeveralItemsALineAndALookFirst) {
    // Empty text leaves default settings.
    EXPECT_EQ(Read(""), effect::Settings());
    // Items on one line are split on any run of spaces, and lines on newlines.
    EXPECT_EQ(Read("edItera=300\nchkContourFix=1  listSack=0,2"),
              Expected(nullptr, {"edItera=300", "chkContourFix=1", "listSack=0,2"}))
        << "the --set language as scripts have written it";
    // The look stands last but goes first: its own edItera does not undo the one above it.
    EXPECT_EQ(Read("# a softer impasto\n\nedMomentWindow=30 edItera=300   # wider strokes\r\nlook=impasto\n"),
              Expected("impasto", {"edMomentWindow=30", "edItera=300"}));
    // A look name followed by .preset is taken as the bare name.
    EXPECT_EQ(Read("look=stained-glass.preset"), Expected("stained-glass", {}));
    // Every look that Looks() lists can be read by its name.
    for (const effect::Look &look : effect::Looks())
        EXPECT_EQ(Read("look=" + std::string(look.name) + "\n"), Expected(std::string(look.name).c_str(), {}));
}

TEST(ProcedureSettings, RefuseNamingTheLineAndChangeNothing) {
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {"edItera=300\n\nnosuchcontrol=1",
         "settings line 3: the tool window has no control named nosuchcontrol (the procedure's help in Help > "
         "Procedure Browser lists them)"},
        {"edItera=300 edRadius=1001", "settings line 1: edRadius: 1001 is out of range (2 to 1000)"},
        {"look=oil", "settings line 1: no look named 'oil'; the looks are "},
        {"look=mosaic\nedItera=3\nlook=impasto", "settings line 3: a second look (the first is on line 1)"},
        {"look.summary=1", "settings line 1: look.summary is no setting; write look=NAME"},
        {"edItera=300\nedRadius=\"3", "settings line 2: setting 'edRadius=3' has a quote that is not closed"},
        {"edItera=300 oops", "settings line 1: setting 'oops' is not NAME=VALUE"},
        {std::string(gimphost::kMaxSettingsBytes + 1, ' '), "the settings text is 1048577 bytes long"},
    };
    // Each case starts from edItera=5 rather than from defaults, so a read that applied part of
    // the text before failing would show in the comparison.
    for (const auto &c : cases) {
        effect::Settings settings = Expected(nullptr, {"edItera=5"});
        const effect::Settings before = settings;
        std::string error;
        EXPECT_FALSE(gimphost::ReadProcedureSettings(c.text, &settings, &error)) << c.message;
        // The error must begin with the message; the look=oil message stops at "the looks are "
        // because the list of names follows. The size case shows the limit: kMaxSettingsBytes + 1
        // is 1048577, so kMaxSettingsBytes is 1048576.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(settings, before) << c.message;
    }
}

TEST(ProcedureSettings, AWindowOpensOnWhatItCanTakeAndNamesTheRest) {
    std::vector<std::string> skipped;
    // Unlike ReadProcedureSettings, the lenient read drops what it cannot take, keeps going and
    // collects one message for each dropped item.
    const effect::Settings settings = gimphost::ReadProcedureSettingsLeniently(
        "edItera=300 nosuchcontrol=1\nedRadius=\"3\nlook=impasto\nchkContourFix=1", &skipped);
    // The look still goes first, and only the items that could be read follow it.
    EXPECT_EQ(settings, Expected("impasto", {"edItera=300", "chkContourFix=1"}));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].rfind("settings line 2: setting 'edRadius=3' has a quote", 0), 0u) << skipped[0];
    EXPECT_EQ(skipped[1].rfind("settings line 1: the tool window has no control named nosuchcontrol", 0), 0u)
        << skipped[1];
}

TEST(ProcedureSettings, TheKeptTextGivesTheSettingsBack) {
    // listSack.currentRow is set twice here; the kept text only has to read back equal to these
    // settings.
    const effect::Settings settings =
        Expected("pointillism", {"rbtSeedJarvis=1", "listSack=3,10", "listSack.currentRow=3", "Shape2=0",
                                 "shpInfectColor=#ff8000", "cxMaskEdit5=-2", "listSack.currentRow=4"});
    EXPECT_EQ(Read(gimphost::ProcedureSettingsText(settings)), settings);
    // Default settings must also give a text that reads back as defaults.
    EXPECT_EQ(Read(gimphost::ProcedureSettingsText(effect::Settings())), effect::Settings());
}

TEST(LastValues, ARecordGivesBackItsValues) {
    // The cases span the seed range the decoder accepts, -1 to 2147483647, along with empty text,
    // an embedded NUL byte and text of exactly kMaxSettingsBytes.
    const LastValues cases[] = {
        {-1, ""},
        {0, "edItera=300"},
        {2147483647, "# comment\nlook=impasto\n\nedItera=300 \"name=a b\"\n"},
        {7, std::string("a\0b", 3)},
        {7, std::string(gimphost::kMaxSettingsBytes, 'x')},
    };
    for (const LastValues &values : cases) {
        const std::string record = gimphost::EncodeLastValues(values);
        // Every record starts with kLastValuesHeader, which is how the decoder tells its own
        // records apart.
        EXPECT_EQ(record.rfind(gimphost::kLastValuesHeader, 0), 0u);
        EXPECT_EQ(gimphost::DecodeLastValues(record), values) << values.seed;
    }
}

TEST(LastValues, ARecordThisVersionDidNotWriteIsNotRead) {
    // What the plug-in stored before the record had a header: a 32-bit seed and 16384 bytes of text.
    std::string fixedRecord(4 + 16384, '\0');
    // Seed 7 goes in the first byte and the text right after the 4 seed bytes; the rest of the
    // record stays NUL.
    fixedRecord[0] = 7;
    fixedRecord.replace(4, 11, "edItera=300");
    const std::string header(gimphost::kLastValuesHeader);
    // Each record is refused: a missing or cut header, another header, no newline after the seed,
    // no seed line, a seed with a sign, a leading zero, a trailing space, outside -1 to 2147483647
    // or empty, and text over kMaxSettingsBytes.
    const std::string cases[] = {
        "",
        fixedRecord,
        std::string(100000, 'A'),
        "morvalen-gimp last values 2\nseed=7\nedItera=300",
        header.substr(0, header.size() - 1),
        header + "seed=7",
        header + "edItera=300\n",
        header + "seed=+7\n",
        header + "seed=07\n",
        header + "seed=7 \n",
        header + "seed=-2\n",
        header + "seed=2147483648\n",
        header + "seed=\n",
        header + "seed=7\n" + std::string(gimphost::kMaxSettingsBytes + 1, 'x'),
    };
    for (const std::string &record : cases)
        EXPECT_EQ(gimphost::DecodeLastValues(record), std::nullopt) << record.substr(0, 60);
}

}  // namespace
