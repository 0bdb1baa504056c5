// Presets and looks through morvalen-host with the real module, run as a user runs them.
#include "HostFixtures.h"
#include "Preset.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_testing::ProgramRun;
using host_testing::RunHost;

namespace {

const QString kModule = QStringLiteral(REAL_MODULE);

// Appends --module so that every run in this file uses the same module, given by REAL_MODULE.
QStringList WithModule(QStringList arguments) { return arguments << QStringLiteral("--module") << kModule; }

// A value other than the default for every setting of the tool window; rule items each get their
// own semaphore, colour and "Use single color".
QStringList EveryControlChanged() {
    QStringList settings{QStringLiteral("edRadius=37"),
                         QStringLiteral("rbtSeedHighPass=1"),
                         QStringLiteral("chkDitherGrid=0"),
                         QStringLiteral("trackSeedRange=40:180"),
                         QStringLiteral("chkRangeOutsideFix=1"),
                         QStringLiteral("edReduceDensity=-5"),
                         QStringLiteral("chkContourFix=1"),
                         QStringLiteral("trackContourFixThreshold=120"),
                         QStringLiteral("listSack=0,5,12"),
                         QStringLiteral("trackIntensityRange=30:220"),
                         QStringLiteral("edAttrWindow=250"),
                         QStringLiteral("trackColorTolerance=77"),
                         QStringLiteral("edMomentWindow=33"),
                         QStringLiteral("chkBlurMomentMask=1"),
                         QStringLiteral("edBlurKernel=7"),
                         QStringLiteral("chkFixedStroke=1"),
                         QStringLiteral("edFixedStroke=9"),
                         QStringLiteral("trackBranchProb=35"),
                         QStringLiteral("edBranchNumber=3"),
                         QStringLiteral("rbtLoopDark=1"),
                         QStringLiteral("rbtAverCustom=1"),
                         QStringLiteral("trackAver=45"),
                         QStringLiteral("comboKernels=4"),
                         QStringLiteral("custom33Div=3.5"),
                         QStringLiteral("custom33Bias=-12.25"),
                         QStringLiteral("chkIntensitySlope=1"),
                         QStringLiteral("edLowerSlope=0.75"),
                         QStringLiteral("edUpperSlope=-0.25"),
                         QStringLiteral("trackVaryProb=15"),
                         QStringLiteral("trackVaryIntensity=60"),
                         QStringLiteral("chkVaryOnBranch=1"),
                         QStringLiteral("chkInactiveColor=1"),
                         QStringLiteral("chkEliminateIsolated=1"),
                         QStringLiteral("colorPicker=#123456"),
                         QStringLiteral("edItera=31")};
    // Even cells take their own number and odd cells its negative: cxMaskEdit1=-1, cxMaskEdit2=2,
    // and so on.
    for (int cell = 1; cell <= 9; ++cell)
        settings << QStringLiteral("cxMaskEdit%1=%2").arg(cell).arg(cell % 2 == 0 ? cell : -cell);
    // Each of the 13 items is selected in turn, then one of Shape1 to Shape8 (item % 8 + 1) is
    // closed and a colour is set. Item 1 gives #13f828, from 1*19 = 0x13, 255-7 = 0xf8 and 40 =
    // 0x28.
    for (int item = 0; item < 13; ++item) {
        settings << QStringLiteral("listSack.currentRow=%1").arg(item) << QStringLiteral("Shape%1=0").arg(item % 8 + 1)
                 << QStringLiteral("shpInfectColor=#%1%2%3")
                        .arg(item * 19, 2, 16, QLatin1Char('0'))
                        .arg(255 - item * 7, 2, 16, QLatin1Char('0'))
                        .arg(40, 2, 16);
        // Only even items set single colour, so the preset must keep this setting per item, not as
        // one value.
        if (item % 2 == 0) settings << QStringLiteral("chkUseSingleColor=1");
    }
    // The selection ends on row 7, and the preset must record it as its last line.
    return settings << QStringLiteral("listSack.currentRow=7");
}

// Each setting becomes its own --set pair, in the given order, which matters for the row
// selections.
QStringList SetOptions(const QStringList &settings) {
    QStringList arguments;
    for (const QString &setting : settings) arguments << QStringLiteral("--set") << setting;
    return arguments;
}

// The control names --list-controls shows, buttons left out.
QStringList ListedSettings(const QString &listing) {
    // A row is two spaces, a column of space or '*', a column of space or 'r', then the name and
    // the value. Rows whose value is "-" are dropped as buttons.
    static const QRegularExpression row(QStringLiteral("^  [ *][ r] (\\S+)\\s+(\\S+)"));
    QStringList names;
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const auto match = row.match(line);
        if (match.hasMatch() && match.captured(2) != QLatin1String("-")) names << match.captured(1);
    }
    return names;
}

// Each test gets a new temporary folder, so files such as a.preset never carry over between tests.
class LooksProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(LooksProgram, PresetRoundTripGivesBackEverySetting) {
    const QStringList changed = EveryControlChanged();
    const ProgramRun save =
        RunHost(WithModule(SetOptions(changed) << QStringLiteral("--save-preset") << Path(QStringLiteral("a.preset"))));
    ASSERT_EQ(save.exitCode, 0) << save.err.toStdString();
    const QString text = QString::fromUtf8(host_testing::ReadFile(Path(QStringLiteral("a.preset"))));
    // PresetAssignments gives the preset's NAME=VALUE lines in order, which later checks depend
    // on.
    const QStringList saved = host::PresetAssignments(text);

    // Every setting the window lists was changed above and is in the preset.
    const ProgramRun listing = RunHost(WithModule({QStringLiteral("--list-controls")}));
    ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
    const QStringList listed = ListedSettings(listing.out);
    // The module's window must list more than 60 settings, so an empty or cut-short listing fails
    // here.
    ASSERT_GT(listed.size(), 60);
    for (const QString &name : listed) {
        if (name.startsWith(QLatin1String("rbt"))) continue;  // one radio button per group can differ
        EXPECT_FALSE(
            saved.filter(QRegularExpression(QStringLiteral("^%1=").arg(QRegularExpression::escape(name)))).isEmpty())
            << qPrintable(name);
    }
    // The row selections are skipped: only the last of them, checked below, is kept as a value.
    for (const QString &setting : changed) {
        if (setting.startsWith(QLatin1String("listSack.currentRow"))) continue;
        EXPECT_TRUE(saved.contains(setting)) << qPrintable(setting) << "\n" << qPrintable(text);
    }
    // There are 13 colour lines, one per item selected above.
    EXPECT_EQ(saved.filter(QStringLiteral("shpInfectColor=")).size(), 13);
    EXPECT_EQ(saved.last(), QStringLiteral("listSack.currentRow=7"));

    // Loading it gives back the same settings, and the same picture as the --set options.
    const ProgramRun again = RunHost(WithModule({QStringLiteral("--preset"), Path(QStringLiteral("a.preset")),
                                                 QStringLiteral("--save-preset"), Path(QStringLiteral("b.preset"))}));
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(host_testing::ReadFile(Path(QStringLiteral("b.preset"))),
              host_testing::ReadFile(Path(QStringLiteral("a.preset"))));
    const QString sample = host_testing::SamplePath(QStringLiteral("coffee.png"));
    // The same seed and sample are used for both runs, so any difference in the outputs comes from
    // the settings.
    const QStringList run{QStringLiteral("--batch"), sample, QStringLiteral("--seed"), QStringLiteral("3"),
                          QStringLiteral("-q")};
    const ProgramRun bySet =
        RunHost(WithModule(run + SetOptions(changed) << QStringLiteral("-o") << Path(QStringLiteral("set.png"))));
    const ProgramRun byPreset =
        RunHost(WithModule(run + QStringList{QStringLiteral("--preset"), Path(QStringLiteral("a.preset")),
                                             QStringLiteral("-o"), Path(QStringLiteral("preset.png"))}));
    ASSERT_EQ(bySet.exitCode, 0) << bySet.err.toStdString();
    ASSERT_EQ(byPreset.exitCode, 0) << byPreset.err.toStdString();
    // Settings given through --set and the same settings loaded from the preset must give equal
    // pictures.
    EXPECT_EQ(QImage(Path(QStringLiteral("set.png"))), QImage(Path(QStringLiteral("preset.png"))));
}

TEST_F(LooksProgram, RefusesABadPresetWithItsLineBeforeAnythingRuns) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"# fine so far\nedItera=10\nedNothing=1\n", "bad.preset:3: the tool window has no control named edNothing"},
        {"edItera=10\n\nedRadius=1001\n", "bad.preset:3: edRadius: 1001 is out of range (2 to 1000)"},
        {"trackSeedRange=10:300\n", "bad.preset:1: trackSeedRange: 300 is out of range"},
        {"listSack.currentRow=4\nShape9=0\n", "bad.preset:2: the tool window has no control named Shape9"},
        {"edItera=10 edRadius=3\n", "bad.preset:1: one NAME=VALUE per line"},
    };
    const QString output = Path(QStringLiteral("out.png"));
    for (const auto &c : cases) {
        ASSERT_TRUE(host_testing::WriteFile(Path(QStringLiteral("bad.preset")), QByteArray(c.text)));
        const ProgramRun run = RunHost(
            WithModule({QStringLiteral("--batch"), host_testing::SamplePath(QStringLiteral("coffee.png")),
                        QStringLiteral("-o"), output, QStringLiteral("--preset"), Path(QStringLiteral("bad.preset"))}));
        EXPECT_EQ(run.exitCode, 2) << c.text;
        // The message starts with the preset's full path, so the expected text is joined to the
        // temporary folder.
        EXPECT_TRUE(run.err.contains(QDir(dir.path()).filePath(QString::fromUtf8(c.message)))) << c.text << "\n"
                                                                                               << run.err.toStdString();
        // None of the runs may start seeding or write the output, because the preset is refused
        // first.
        EXPECT_FALSE(run.err.contains(QLatin1String("Seeding"))) << "nothing ran";
        EXPECT_FALSE(QFile::exists(output));
    }
    // The name is neither a file nor a bundled look. It is refused even with --list-controls,
    // which otherwise runs nothing.
    const ProgramRun missing = RunHost(
        WithModule({QStringLiteral("--list-controls"), QStringLiteral("--preset"), QStringLiteral("no-such-look")}));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(
        missing.err.contains(QLatin1String("no-such-look: no such preset file, and no bundled look of that name")))
        << missing.err.toStdString();
}

TEST_F(LooksProgram, ListingShowsPagesRangesAndWhatAPresetSets) {
    ASSERT_TRUE(
        host_testing::WriteFile(Path(QStringLiteral("p.preset")), "trackAver=33\nlistSack.currentRow=5\nShape2=0\n"));
    const ProgramRun run = RunHost(
        WithModule({QStringLiteral("--list-controls"), QStringLiteral("--preset"), Path(QStringLiteral("p.preset"))}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // The lambda returns the first line whose name column matches, with its spaces squeezed. It
    // returns an empty string when nothing matches.
    const auto line = [&](const char *name) {
        const QRegularExpression pattern(QStringLiteral("^  [ *][ r] %1 ").arg(QLatin1String(name)));
        for (const QString &l : lines)
            if (pattern.match(l).hasMatch()) return l.simplified();
        return QString();
    };
    // Of the rows checked, only trackAver and Shape2, the two the preset sets, carry the '*'.
    // Their values are the preset's.
    EXPECT_EQ(line("trackAver"), QStringLiteral("* trackAver 33 0 to 100 Blend output and input pixel %:"));
    EXPECT_EQ(line("trackSeedRange"), QStringLiteral("trackSeedRange 50:200 LOW:HIGH, 0 to 255 9. Range random"));
    EXPECT_EQ(line("Shape2"), QStringLiteral("*r Shape2 0 0 closed, 1 open growth semaphore towards up"));
    EXPECT_EQ(line("Shape1"), QStringLiteral("r Shape1 1 0 closed, 1 open growth semaphore towards upper-left"));
    EXPECT_EQ(line("edItera"), QStringLiteral("edItera 1000 1 to 99999 Max iterations:"));
    EXPECT_EQ(line("shpInfectColor"), QStringLiteral("r shpInfectColor #ffffff #RRGGBB hint: Click to change color"));
    // The selected row is shown as the preset's assignment together with the item's text.
    EXPECT_TRUE(run.out.contains(QLatin1String("listSack.currentRow=5 (Infect high)")));
    EXPECT_LT(run.out.indexOf(QLatin1String("Page \"Seeding style\"")),
              run.out.indexOf(QLatin1String("Page \"Automata rules\"")));
    // These names belong to controls or labels inside the window's widgets, and none of them may
    // be listed.
    for (const char *inner :
         {" slider ", " decButton ", " incButton ", " ScrollLeftButton ", " colorDialog ", " labRadius "})
        EXPECT_FALSE(run.out.contains(QLatin1String(inner))) << inner;
}

}  // namespace

namespace {

TEST_F(LooksProgram, BundledLooksAreFoundByNameAndEachApplies) {
    const ProgramRun looks = RunHost({QStringLiteral("--list-looks")});
    ASSERT_EQ(looks.exitCode, 0) << looks.err.toStdString();
    // Every bundled look is a .preset file in PRESETS_DIR. At least eight are expected.
    const QStringList files = QDir(QStringLiteral(PRESETS_DIR)).entryList({QStringLiteral("*.preset")}, QDir::Files);
    ASSERT_GE(files.size(), 8);
    for (const QString &file : files) {
        // chopped(7) drops ".preset", leaving the name that --list-looks shows and --preset
        // accepts.
        const QString name = file.chopped(7);
        EXPECT_TRUE(looks.out.contains(
            QRegularExpression(QStringLiteral("^%1 +\\S").arg(name), QRegularExpression::MultilineOption)))
            << qPrintable(name);
        // Every line of every look is taken by the real window, and the look sets something.
        const ProgramRun listing =
            RunHost(WithModule({QStringLiteral("--list-controls"), QStringLiteral("--preset"), name}));
        EXPECT_EQ(listing.exitCode, 0) << qPrintable(name) << "\n" << listing.err.toStdString();
        // A listing line that starts with "  *" means the look set at least one control.
        EXPECT_TRUE(listing.out.contains(QLatin1String("\n  *"))) << qPrintable(name);
    }
    // By name, the look is the file in presets/.
    const QString sample = host_testing::SamplePath(QStringLiteral("chelsea.png"));
    const QStringList run{QStringLiteral("--batch"), sample, QStringLiteral("--seed"), QStringLiteral("5"),
                          QStringLiteral("-q")};
    // The look is run three ways with the same seed: by name, by path, and with no look at all.
    const ProgramRun byName =
        RunHost(WithModule(run + QStringList{QStringLiteral("--preset"), QStringLiteral("mosaic"), QStringLiteral("-o"),
                                             Path(QStringLiteral("a.png"))}));
    const ProgramRun byFile =
        RunHost(WithModule(run + QStringList{QStringLiteral("--preset"), QStringLiteral(PRESETS_DIR "/mosaic.preset"),
                                             QStringLiteral("-o"), Path(QStringLiteral("b.png"))}));
    const ProgramRun plain =
        RunHost(WithModule(run + QStringList{QStringLiteral("-o"), Path(QStringLiteral("c.png"))}));
    ASSERT_EQ(byName.exitCode, 0) << byName.err.toStdString();
    ASSERT_EQ(byFile.exitCode, 0) << byFile.err.toStdString();
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(QImage(Path(QStringLiteral("a.png"))), QImage(Path(QStringLiteral("b.png"))));
    // The look must change the picture, which rules out a look that sets nothing.
    EXPECT_NE(QImage(Path(QStringLiteral("a.png"))), QImage(Path(QStringLiteral("c.png"))));
}

}  // namespace
