// Preset texts: what a line may hold, where a refusal points, and that written values read back.
#include "Preset.h"

#include <gtest/gtest.h>

using host::PanelSetting;
using host::ParsePreset;
using host::Preset;

namespace {

// Lists each parsed line as "line:assignment" with its source line number, so the text and its
// position are compared together.
QStringList Assignments(const Preset &preset) {
    QStringList items;
    for (const host::PresetLine &line : preset.lines)
        items << QStringLiteral("%1:%2").arg(line.line).arg(line.assignment);
    return items;
}

TEST(PresetText, ReadsOneSettingPerLineAroundComments) {
    const QString text = QStringLiteral(
        "# a look\n"
        "\n"
        "  rbtSeedJarvis=1   # trailing comment\n"
        "colorPicker=#ff00ff\n"
        "cxMaskEdit1=\"-1 #\"\n"
        "\t#indented comment\n"
        "listSack=0,2\t# two rules\n");
    Preset preset;
    QString error;
    ASSERT_TRUE(ParsePreset(text, QStringLiteral("look.preset"), &preset, &error)) << qPrintable(error);
    EXPECT_EQ(Assignments(preset),
              (QStringList{QStringLiteral("3:rbtSeedJarvis=1"), QStringLiteral("4:colorPicker=#ff00ff"),
                           QStringLiteral("5:cxMaskEdit1=-1 #"), QStringLiteral("7:listSack=0,2")}));
}

TEST(PresetText, RefusesMalformedLinesWithFileAndLine) {
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"edItera=5\nedRadius\n", "p.preset:2: setting 'edRadius' is not NAME=VALUE"},
        {"edItera=5 edRadius=3\n", "p.preset:1: one NAME=VALUE per line"},
        {"\n\ncxMaskEdit1=\"1\n", "p.preset:3: setting 'cxMaskEdit1=1' has a quote that is not closed"},
        {"=3\n", "p.preset:1:"},
    };
    for (const auto &c : cases) {
        Preset preset;
        QString error;
        EXPECT_FALSE(ParsePreset(QString::fromUtf8(c.text), QStringLiteral("p.preset"), &preset, &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.message))) << c.text << " -> " << qPrintable(error);
    }
}

TEST(PresetText, WritesOnlyWhatDiffersWithEachRuleItemAfterItsSelection) {
    const QList<PanelSetting> defaults{{-1, QStringLiteral("edItera"), QStringLiteral("1000")},
                                       {-1, QStringLiteral("rbtSeedGrid"), QStringLiteral("1")},
                                       {0, QStringLiteral("Shape1"), QStringLiteral("1")},
                                       {1, QStringLiteral("Shape1"), QStringLiteral("1")},
                                       {-1, QStringLiteral("listSack.currentRow"), QStringLiteral("2")}};
    const QList<PanelSetting> settings{{-1, QStringLiteral("edItera"), QStringLiteral("1000")},
                                       {-1, QStringLiteral("rbtSeedBayer"), QStringLiteral("1")},
                                       {-1, QStringLiteral("cxMaskEdit1"), QStringLiteral("a \"b\" #c")},
                                       {-1, QStringLiteral("cxMaskEdit2"), QString()},
                                       {0, QStringLiteral("Shape1"), QStringLiteral("1")},
                                       {1, QStringLiteral("Shape1"), QStringLiteral("0")},
                                       {-1, QStringLiteral("listSack.currentRow"), QStringLiteral("2")}};
    // The first number of each setting is a rule item, -1 for the panel itself; the list given
    // last becomes the comment lines that open the text.
    const QString text = host::PresetText(settings, defaults, {QStringLiteral("title")});
    // Settings equal to their default, like edItera, and defaults missing from settings, like
    // rbtSeedGrid, give no line. Values holding quotes or '#', and empty values, are quoted with
    // inner quotes escaped. Rule item 1's differing Shape1 follows a line selecting row 1, and
    // listSack.currentRow=2 is written again last although it matches its default.
    EXPECT_EQ(text, QStringLiteral("# title\nrbtSeedBayer=1\ncxMaskEdit1=\"a \\\"b\\\" #c\"\ncxMaskEdit2=\"\"\n"
                                   "listSack.currentRow=1\nShape1=0\nlistSack.currentRow=2\n"));
    // Reading the text back unquotes and unescapes each value and skips the title comment.
    EXPECT_EQ(host::PresetAssignments(text),
              (QStringList{QStringLiteral("rbtSeedBayer=1"), QStringLiteral("cxMaskEdit1=a \"b\" #c"),
                           QStringLiteral("cxMaskEdit2="), QStringLiteral("listSack.currentRow=1"),
                           QStringLiteral("Shape1=0"), QStringLiteral("listSack.currentRow=2")}));
    // With nothing differing and no title lines, the text is a single newline.
    EXPECT_EQ(host::PresetText(defaults, defaults), QStringLiteral("\n")) << "the defaults need no line";
}

}  // namespace
