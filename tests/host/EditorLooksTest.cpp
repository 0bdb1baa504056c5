// Effects > Looks with the real module: every bundled look by name with a thumbnail of the
// picture; a look starts from the tool window's defaults, and a preset loaded after it adds to
// it; the preset dialogs start among the bundled looks, then where the last preset was.
#include "EditorTestKit.h"
#include "LastSettings.h"
#include "LooksMenu.h"
#include "PanelAutomation.h"
#include "PanelSettings.h"

#include "morvalen/EffectControls.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSpinBox>

#include <gtest/gtest.h>

#ifdef REAL_MODULE

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;
namespace effect = morvalen::effect;

// Runs the editor with the real module and adds helpers to reach the Looks menu, one of its looks
// by name, and the value of a spin box in the tool window.
class EditorLooks : public EditorFixture {
protected:
    QString ModulePath() const override { return QStringLiteral(REAL_MODULE); }

    host::LooksMenu *Menu() const { return editor->findChild<host::LooksMenu *>(); }

    // Compares each action's text with every '&' removed, so a mnemonic marker in the text does
    // not stop a match; gives null when no action has that name.
    QAction *LookAction(const QString &name) const {
        for (QAction *action : Menu()->actions())
            if (action->text().remove(QLatin1Char('&')) == name) return action;
        return nullptr;
    }

    // Gives -1 when the tool window has no spin box with that object name, so a missing control
    // fails the comparison instead of dereferencing null.
    int Value(const char *spinBox) const {
        auto *spin = editor->ToolWindow()->findChild<QSpinBox *>(QString::fromLatin1(spinBox));
        return spin ? spin->value() : -1;
    }
};

TEST_F(EditorLooks, TheMenuShowsEveryLookWithAThumbnailOfThePicture) {
    ASSERT_TRUE(editor->OpenPicture(WritePicture(QStringLiteral("photo.png"), 120, 90)));
    host::LooksMenu *menu = Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isEnabled());
    // The menu is shown before its actions are read, so the check sees the actions as a user would
    // meet them.
    menu->popup(editor->mapToGlobal(QPoint(10, 10)));  // as the Effects menu opens it
    QStringList names, shown;
    for (const effect::Look &look : effect::Looks()) names << QString::fromUtf8(look.name.data(), look.name.size());
    QList<QImage> thumbnails;
    for (QAction *action : menu->actions()) {
        shown << action->text();
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        EXPECT_FALSE(action->toolTip().isEmpty()) << action->text().toStdString();
        thumbnails << action->icon().pixmap(host::LooksMenu::kThumbnailSize).toImage();
    }
    menu->hide();
    // The comparison is order-sensitive: the menu must list the looks in the same order as
    // effect::Looks() and with the same names.
    EXPECT_EQ(shown, names);
    ASSERT_GE(thumbnails.size(), 2);
    // Only the first and last thumbnails are compared, which needs at least two of them; hence the
    // size check just above.
    EXPECT_NE(thumbnails.first(), thumbnails.last()) << "every look painted alike";
}

TEST_F(EditorLooks, ALookStartsFromTheDefaultsAndAPresetAddsToIt) {
    editor->OpenEffect();
    QWidget *tool = editor->ToolWindow();
    ASSERT_NE(tool, nullptr);
    // The defaults are read before anything changes, so SettingsItems below reports only what
    // differs from them.
    const QList<host::PanelSetting> defaults = host::ReadSettings(tool);
    host::PanelAutomation panel(tool);
    QString error;
    // These settings are moved away from the defaults first, so the test can tell that triggering
    // the look does not build on them.
    for (const char *setting : {"edRadius=400", "edItera=5", "listSack=11"})
        ASSERT_TRUE(panel.Set(QString::fromLatin1(setting), &error)) << error.toStdString();

    QAction *impasto = LookAction(QStringLiteral("impasto"));
    ASSERT_NE(impasto, nullptr);
    impasto->trigger();
    // The expected items come from the effect library alone: the look is applied to fresh
    // Settings, written as preset text against fresh Settings, and split into its assignments.
    effect::Settings look;
    ASSERT_TRUE(effect::ApplyLook(look, "impasto"));
    QStringList expected;
    for (const std::string &item : effect::PresetAssignments(effect::PresetText(look, effect::Settings())))
        expected << QString::fromStdString(item);
    EXPECT_EQ(host::SettingsItems(tool, defaults), expected);
    EXPECT_EQ(Value("edRadius"), 10) << "the seed window of before the look survived it";

    // A preset stacks on what the window holds.
    const QString preset = dir.filePath(QStringLiteral("longer.preset"));
    QFile file(preset);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("edItera=250\n");
    file.close();
    ASSERT_TRUE(editor->LoadPreset(preset));
    EXPECT_EQ(Value("edItera"), 250);
    // The preset's single line is added to the look's items rather than replacing them; both lists
    // are sorted because only their content is checked, not the order of the items.
    expected << QStringLiteral("edItera=250");
    QStringList stacked = host::SettingsItems(tool, defaults);
    stacked.sort();
    expected.sort();
    EXPECT_EQ(stacked, expected);
}

TEST_F(EditorLooks, PresetDialogsStartAmongTheLooksThenWhereTheLastPresetWas) {
    QAction *load = FindAction(QStringLiteral("Load preset..."));
    ASSERT_NE(load, nullptr);
    QString opened;
    // Notes the folder any file dialog opens in and closes every dialog, so trigger() returns.
    const auto folderOf = [&opened](QWidget *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog)) opened = files->directory().absolutePath();
        dialog->close();
    };
    DialogAnswer first({folderOf});
    load->trigger();
    ASSERT_TRUE(first.Seen());
    // The first dialog must open in a folder that holds the bundled impasto.preset.
    EXPECT_TRUE(QFile::exists(QDir(opened).filePath(QStringLiteral("impasto.preset")))) << opened.toStdString();

    const QString mine = dir.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(mine));
    // Saving a preset into a new folder makes that folder the start of the next Load dialog.
    ASSERT_TRUE(editor->SavePreset(QDir(mine).filePath(QStringLiteral("a.preset"))));
    DialogAnswer second({folderOf});
    load->trigger();
    ASSERT_TRUE(second.Seen());
    EXPECT_EQ(opened, QDir(mine).absolutePath());
}

}  // namespace

#endif
