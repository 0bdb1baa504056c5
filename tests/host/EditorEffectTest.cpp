// The tool window as the editor opens it: beside the picture where the screen has room, and
// reopened with the settings of the last run through the panel automation.
#include "EditorTestKit.h"
#include "LastSettings.h"
#include "PanelAutomation.h"

#include <QAction>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using editor_testing::EditorFixture;

class EditorEffect : public EditorFixture, public ::testing::WithParamInterface<const char *> {
protected:
    QString ModulePath() const override { return QString::fromUtf8(GetParam()); }
};

TEST_P(EditorEffect, TheToolWindowOpensBesideThePicture) {
    const QRect screen = editor->screen()->availableGeometry();
    struct Case {
        const char *name;
        QRect editor;
        bool right;  // the tool window goes right of the editor, else left
    };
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
            EXPECT_GT(placed.left(), editor->frameGeometry().right()) << c.name;
        } else {
            EXPECT_LT(placed.right(), editor->frameGeometry().left()) << c.name;
        }
        tool->close();
    }
}

TEST_P(EditorEffect, LastSettingsReopenTheToolWindowAsTheLastRunHadIt) {
    editor->OpenEffect();
    host::PanelAutomation panel(editor->ToolWindow());
    QString error;
    const char *changes[] = {"edItera=77",   "rbtSeedRandom=1",        "chkInactiveColor=1",
                             "listSack=0,2", "comboKernels=1",         "listSack.currentRow=1",
                             "Shape3=0",     "shpInfectColor=#102030", "listSack.currentRow=0"};
    for (const char *change : changes)
        ASSERT_TRUE(panel.Set(QString::fromLatin1(change), &error)) << change << ": " << error.toStdString();
    const QStringList before = host::CaptureSettings(editor->ToolWindow());
    ASSERT_TRUE(OpenEffectAndRun());
    EXPECT_EQ(editor->LastSettings(), before);

    editor->ToolWindow()->close();
    ASSERT_FALSE(editor->EffectWindowOpen());
    ASSERT_TRUE(editor->OpenEffectWithLastSettings());
    ASSERT_NE(editor->ToolWindow(), nullptr);
    EXPECT_EQ(host::CaptureSettings(editor->ToolWindow()), before);
    EXPECT_NE(before.indexOf(QStringLiteral("edItera=77")), -1);
    EXPECT_NE(before.indexOf(QStringLiteral("Shape3=0")), -1) << "the per-rule settings are part of it";
}

#ifdef REAL_MODULE
INSTANTIATE_TEST_SUITE_P(Modules, EditorEffect, ::testing::Values(FAKE_MODULE, REAL_MODULE));
#else
INSTANTIATE_TEST_SUITE_P(Modules, EditorEffect, ::testing::Values(FAKE_MODULE));
#endif

}  // namespace
