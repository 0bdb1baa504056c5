// Presets in the editor: File > "Load preset..." and "Save preset...", and Edit > "Copy as
// command line" giving a batch command that paints what the editor painted.
#include "EditorTestKit.h"
#include "PanelAutomation.h"
#include "PanelSettings.h"
#include "Preset.h"
#include "SaveNames.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

// The parameter is a module path, so each test runs once for every module listed in the
// instantiation at the end.
class EditorPreset : public EditorFixture, public ::testing::WithParamInterface<const char *> {
protected:
    QString ModulePath() const override { return QString::fromUtf8(GetParam()); }

    // Applies name=value changes in order; an ASSERT here leaves only this helper, so the calling
    // test goes on, and the message names the failing change.
    void Change(std::initializer_list<const char *> changes) {
        host::PanelAutomation panel(editor->ToolWindow());
        QString error;
        for (const char *change : changes)
            ASSERT_TRUE(panel.Set(QString::fromLatin1(change), &error)) << change << ": " << error.toStdString();
    }
    QList<host::PanelSetting> Settings() const { return host::ReadSettings(editor->ToolWindow()); }
};

TEST_P(EditorPreset, SaveThenLoadGivesBackTheSettings) {
    editor->OpenEffect();
    ASSERT_NE(editor->ToolWindow(), nullptr);
    const QList<host::PanelSetting> defaults = Settings();
    Change({"edItera=77", "rbtSeedRandom=1", "chkInactiveColor=1", "listSack=0,2", "comboKernels=1",
            "listSack.currentRow=1", "Shape3=0", "shpInfectColor=#102030", "listSack.currentRow=0"});
    const QList<host::PanelSetting> changed = Settings();
    const QString path = dir.filePath(QStringLiteral("look.preset"));
    ASSERT_TRUE(editor->SavePreset(path));

    // Back to the defaults, then the preset.
    host::Preset reset;
    QString error;
    ASSERT_TRUE(host::ParsePreset(host::PresetText(defaults, changed), QStringLiteral("reset"), &reset, &error));
    host::PanelAutomation panel(editor->ToolWindow());
    ASSERT_TRUE(host::ApplyPreset(panel, reset, &error)) << error.toStdString();
    // Asserted so that the final check proves the load itself, not a reset that failed.
    ASSERT_EQ(Settings(), defaults);
    ASSERT_TRUE(editor->LoadPreset(path));
    EXPECT_EQ(Settings(), changed);
}

TEST_P(EditorPreset, ABadPresetIsReportedAndChangesNothing) {
    editor->OpenEffect();
    ASSERT_NE(editor->ToolWindow(), nullptr);
    Change({"edItera=77"});
    const QList<host::PanelSetting> before = Settings();
    const QString path = dir.filePath(QStringLiteral("bad.preset"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The fourth line names a control that does not exist; the two valid lines before it let
        // the test show that nothing was applied before the error.
        file.write("# the first line is sound\nedItera=12\nchkInactiveColor=1\nedNoSuchControl=3\n");
    }
    // Arms an Ok answer for the next message box, which is where LoadPreset reports the error.
    DialogAnswer answer = DialogAnswer::Next(QMessageBox::Ok);
    EXPECT_FALSE(editor->LoadPreset(path));
    EXPECT_TRUE(answer.Seen());
    // The report gives the file name and the line number of the bad line.
    EXPECT_TRUE(answer.Text().contains(QStringLiteral("bad.preset:4"))) << answer.Text().toStdString();
    EXPECT_EQ(answer.Parent(), editor->ToolWindow());
    EXPECT_EQ(Settings(), before);
}

// Pasted into a shell as it is, the copied command paints what the editor painted. It names the
// program by its full path unless PATH finds that very program.
TEST_P(EditorPreset, TheCommandLinePaintsWhatTheEditorPainted) {
    editor->SetProgramPath(QStringLiteral(HOST_PROGRAM));
    editor->OpenEffect();
    ASSERT_NE(editor->ToolWindow(), nullptr);
    Change({"edItera=40", "chkInactiveColor=1", "listSack.currentRow=1", "shpInfectColor=#102030",
            "listSack.currentRow=0"});
    QString error;
    ASSERT_TRUE(host::PanelAutomation(editor->ToolWindow()).SetSeed(7, &error)) << error.toStdString();
    // PATH is prepended with the host program's folder, so the command may use the bare program
    // name; once PATH is restored, the second call must give the full path.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QFileInfo(QStringLiteral(HOST_PROGRAM)).path()) + ":" + path);
    EXPECT_TRUE(editor->BatchCommandLine().startsWith(QStringLiteral("morvalen-host --batch ")));
    qputenv("PATH", path);
    const QString command = editor->BatchCommandLine();
    EXPECT_TRUE(command.contains(QStringLiteral(" --set edItera=40 "))) << command.toStdString();
    // A value holding '#' is quoted, so the shell does not read the rest of the line as a comment.
    EXPECT_TRUE(command.contains(QStringLiteral(" --set 'shpInfectColor=#102030' "))) << command.toStdString();
    EXPECT_TRUE(command.contains(QStringLiteral(" --seed 7 "))) << command.toStdString();
    ASSERT_TRUE(command.startsWith(QStringLiteral(HOST_PROGRAM " --batch "))) << command.toStdString();

    ASSERT_TRUE(OpenEffectAndRun());
    const QString output = host::ProposedSaveName(picturePath);
    // Any earlier output is removed, so a stale file cannot pass the comparison.
    QFile::remove(output);
    QProcess shell;
    // The command runs through /bin/sh as a pasted line would, with the module path added as a
    // further option.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("%1 --module '%2'").arg(command, ModulePath())});
    ASSERT_TRUE(shell.waitForFinished(120000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(output).convertToFormat(QImage::Format_RGB32), Current());
}

#ifdef REAL_MODULE
// With REAL_MODULE defined, every test runs against both modules; otherwise it runs against
// FAKE_MODULE only.
INSTANTIATE_TEST_SUITE_P(Modules, EditorPreset, ::testing::Values(FAKE_MODULE, REAL_MODULE));
#else
INSTANTIATE_TEST_SUITE_P(Modules, EditorPreset, ::testing::Values(FAKE_MODULE));
#endif

}  // namespace
