// What the editor keeps: the tool window reopens with the settings it closed with, in the session
// and after a restart, from a real settings file in the test's configuration folder; a settings
// file the editor cannot take is reported without a dialog, ignored, and replaced.
#include "EditorSettings.h"
#include "EditorTestKit.h"
#include "EffectModule.h"
#include "PanelAutomation.h"
#include "PanelSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

class EditorSettingsKit : public EditorFixture {
protected:
    QString SettingsFile() const { return QDir(ConfigFolder()).filePath(QStringLiteral("morvalen-host/editor.json")); }

    // Ctrl+E from the editor's keyboard, as a user opens the tool window.
    QWidget *OpenByKey() {
        if (!Activate(editor.get())) return nullptr;
        QTest::keyClick(editor.get(), Qt::Key_E, Qt::ControlModifier);
        return editor->ToolWindow();
    }

    // Quits and starts the editor again with the same configuration folder.
    void Restart() {
        editor->close();
        ASSERT_FALSE(editor->isVisible());
        editor.reset();
        QString error;
        auto module = host::EffectModule::Load(ModulePath(), &error);
        ASSERT_NE(module, nullptr) << error.toStdString();
        editor = std::make_unique<host::MainWindow>(std::move(module), 100.0, host::WriteOptions{});
        editor->show();
        ASSERT_TRUE(editor->OpenPicture(picturePath));
    }

    // Effects > "... (last settings)", whichever module it names.
    QAction *LastSettingsAction() const {
        QAction *fake = FindAction(QStringLiteral("Fake Effect (last settings)"));
        return fake ? fake : FindAction(QStringLiteral("Image Morvalen v2.0 (last settings)"));
    }
};

class EditorSettings : public EditorSettingsKit, public ::testing::WithParamInterface<const char *> {
protected:
    QString ModulePath() const override { return QString::fromUtf8(GetParam()); }
};

TEST_P(EditorSettings, TheToolWindowReopensAsItClosedInTheSessionAndAfterARestart) {
    QWidget *tool = OpenByKey();
    ASSERT_NE(tool, nullptr);
    const QList<host::PanelSetting> defaults = host::ReadSettings(tool);
    host::PanelAutomation panel(tool);
    QString error;
    for (const char *change : {"edItera=77", "rbtSeedRandom=1", "listSack=0,2", "listSack.currentRow=1", "Shape3=0"})
        ASSERT_TRUE(panel.Set(QString::fromLatin1(change), &error)) << change << ": " << error.toStdString();
    const QList<host::PanelSetting> changed = host::ReadSettings(tool);
    ASSERT_NE(changed, defaults);

    // Changed, never run, and closed as a user closes it.
    tool->close();
    ASSERT_FALSE(editor->EffectWindowOpen());
    tool = OpenByKey();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(host::ReadSettings(tool), changed) << "in the session";

    // Run once, so that the last settings are kept too, then quit with the window open.
    ASSERT_TRUE(OpenEffectAndRun());
    DialogAnswer discard = DialogAnswer::Next(QMessageBox::Discard);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(QFile::exists(SettingsFile()));
    QAction *last = LastSettingsAction();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isEnabled()) << "the last run is remembered after a restart";
    tool = OpenByKey();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(host::ReadSettings(tool), changed) << "after a restart";
}

struct DamageCase {
    const char *name;
    QByteArray content;  // empty: a folder stands where the file goes
};

class EditorSettingsDamaged : public EditorSettingsKit, public ::testing::WithParamInterface<DamageCase> {};

// The editor starts as usual, says once what is wrong with the file (in the status bar, without a
// dialog that would stop it), starts from its defaults and puts a sound file in its place.
TEST_P(EditorSettingsDamaged, IsReportedOnceAndIgnored) {
    const DamageCase &damage = GetParam();
    editor->close();
    editor.reset();
    QFile::remove(SettingsFile());  // the one the fixture's editor wrote as it closed
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsFile()).path()));
    if (damage.content.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(SettingsFile()));
    } else {
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damage.content);
    }

    DialogAnswer none = DialogAnswer::Next(QMessageBox::Ok);
    QString error;
    auto module = host::EffectModule::Load(ModulePath(), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    editor = std::make_unique<host::MainWindow>(std::move(module), 100.0, host::WriteOptions{});
    editor->show();
    const QString told = editor->statusBar()->currentMessage();
    EXPECT_TRUE(told.contains(SettingsFile())) << told.toStdString();
    ASSERT_TRUE(editor->OpenPicture(picturePath));
    EXPECT_FALSE(editor->LastRunSettings().has_value());

    QWidget *tool = OpenByKey();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->findChild<QSpinBox *>(QStringLiteral("edItera"))->value(), 1000) << "the defaults";
    QString refused;
    ASSERT_TRUE(host::PanelAutomation(tool).Set(QStringLiteral("edItera=55"), &refused)) << refused.toStdString();
    tool->close();
    EXPECT_FALSE(none.Seen()) << "a dialog came up";
    if (damage.content.isEmpty()) return;  // nothing can be written where the folder is

    // The file is replaced by one that the next start takes.
    QString problem;
    const host::EditorState kept = host::ReadEditorSettings(SettingsFile(), &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_TRUE(kept.toolWindow.contains(QStringLiteral("edItera=55")));
}

INSTANTIATE_TEST_SUITE_P(Damage, EditorSettingsDamaged,
                         ::testing::Values(DamageCase{"NotJson", "{\"toolWindow\": [\"edItera=77\""},
                                           DamageCase{"WrongKind", "{\"toolWindow\": \"edItera=77\"}"},
                                           DamageCase{"QualityOutOfRange", "{\"quality\": 101}"},
                                           DamageCase{"RefusedSetting", "{\"toolWindow\": [\"edItera=0\"]}"},
                                           DamageCase{"NotAnAssignment", "{\"lastRun\": [\"edItera\"]}"},
                                           DamageCase{"BinaryJunk", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)},
                                           DamageCase{"AFolder", QByteArray()}),
                         [](const auto &info) { return std::string(info.param.name); });

#ifdef REAL_MODULE
INSTANTIATE_TEST_SUITE_P(Modules, EditorSettings, ::testing::Values(FAKE_MODULE, REAL_MODULE));
#else
INSTANTIATE_TEST_SUITE_P(Modules, EditorSettings, ::testing::Values(FAKE_MODULE));
#endif

}  // namespace
