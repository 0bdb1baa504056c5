// The tool window as the editor opens it: beside the picture where the screen has room, and
// reopened with the settings of the last run through the panel automation.
#include "EditorTestKit.h"
#include "PanelAutomation.h"
#include "PanelSettings.h"

#include <QAction>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using editor_testing::EditorFixture;

// Every test of this suite runs once per module path in the instantiation below; ModulePath hands
// the fixture the test parameter in place of a fixed path.
class EditorEffect : public EditorFixture, public ::testing::WithParamInterface<const char *> {
protected:
    QString ModulePath() const override { return QString::fromUtf8(GetParam()); }
};

TEST_P(EditorEffect, TheToolWindowOpensBesideThePicture) {
    // Both editor placements are built from the available area of the editor's screen, so the
    // cases hold whatever the display size.
    const QRect screen = editor->screen()->availableGeometry();
    struct Case {
        const char *name;
        QRect editor;
        bool right;  // the tool window goes right of the editor, else left
    };
    // The first editor sits at the screen's left edge, leaving room to its right; the second ends
    // at screen.right(), so no tool window fits right of it and it has to go left.
    const Case cases[] = {
        {"room on the right", QRect(screen.left(), screen.top(), 300, 250), true},
        {"room on the left only", QRect(screen.right() - 300, screen.top(), 300, 250), false},
    };
    for (const Case &c : cases) {
        editor->setGeometry(c.editor);
        editor->OpenEffect();
        QWidget *tool = editor->ToolWindow();
        ASSERT_NE(tool, nullptr);
        const QRect placed = tool->frameGeometry();
        if (c.right) {
            // Strict comparisons against the frame geometries require the two windows not to
            // overlap, frames included.
            EXPECT_GT(placed.left(), editor->frameGeometry().right()) << c.name;
        } else {
            EXPECT_LT(placed.right(), editor->frameGeometry().left()) << c.name;
        }
        // The tool window is closed before the next case, so its placement is checked afresh for
        // the new editor geometry.
        tool->close();
    }
}

TEST_P(EditorEffect, LastSettingsReopenTheToolWindowAsTheLastRunHadIt) {
    editor->OpenEffect();
    host::PanelAutomation panel(editor->ToolWindow());
    QString error;
    // The list row is set to 1 and then back to 0, so the settings read afterwards hold row 0 as
    // the final state.
    const char *changes[] = {"edItera=77",   "rbtSeedRandom=1",        "chkInactiveColor=1",
                             "listSack=0,2", "comboKernels=1",         "listSack.currentRow=1",
                             "Shape3=0",     "shpInfectColor=#102030", "listSack.currentRow=0"};
    for (const char *change : changes)
        ASSERT_TRUE(panel.Set(QString::fromLatin1(change), &error)) << change << ": " << error.toStdString();
    const QList<host::PanelSetting> before = host::ReadSettings(editor->ToolWindow());
    // The action's title follows the loaded module, so the fake module's title is tried first and
    // the real one's second.
    QAction *last = FindAction(QStringLiteral("Fake Effect (last settings)"));
    if (!last) last = FindAction(QStringLiteral("Image Morvalen v2.0 (last settings)"));
    ASSERT_NE(last, nullptr);
    // Before any run there are no last-run settings, so the action stays disabled.
    EXPECT_FALSE(last->isEnabled()) << "no run yet";
    ASSERT_TRUE(OpenEffectAndRun());
    // The run's settings are recorded, and Shape3=0 among them shows they include the per-rule
    // values set above.
    ASSERT_TRUE(editor->LastRunSettings().has_value());
    EXPECT_TRUE(editor->LastRunSettings()->contains(QStringLiteral("Shape3=0")))
        << "the per-rule settings are part of it";
    EXPECT_TRUE(last->isEnabled());

    // Changed after the run: the last settings take the window back to the run's.
    ASSERT_TRUE(panel.Set(QStringLiteral("edItera=5"), &error)) << error.toStdString();
    ASSERT_TRUE(panel.Set(QStringLiteral("chkInactiveColor=0"), &error)) << error.toStdString();
    // Two controls were changed after the run; triggering the action must bring every setting back
    // to the state read before the run.
    last->trigger();
    EXPECT_EQ(host::ReadSettings(editor->ToolWindow()), before);

    editor->ToolWindow()->close();
    ASSERT_FALSE(editor->EffectWindowOpen());
    // With the window closed, opening it with the last settings must give the same settings as
    // restoring them in the open window.
    ASSERT_TRUE(editor->OpenEffectWithLastSettings());
    ASSERT_NE(editor->ToolWindow(), nullptr);
    EXPECT_EQ(host::ReadSettings(editor->ToolWindow()), before);
}

#ifdef REAL_MODULE
// When REAL_MODULE is defined the suite runs against both modules, otherwise against the fake one
// alone.
INSTANTIATE_TEST_SUITE_P(Modules, EditorEffect, ::testing::Values(FAKE_MODULE, REAL_MODULE));
#else
INSTANTIATE_TEST_SUITE_P(Modules, EditorEffect, ::testing::Values(FAKE_MODULE));
#endif

}  // namespace
