// The editor window with the stand-in module: opening a picture, running the effect from the
// Effects menu's window, undo and redo, and closing.
#include "EffectModule.h"
#include "HostFixtures.h"
#include "MainWindow.h"
#include "PanelAutomation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Matches the same way as EditorFixture::FindAction, but takes the window as a parameter because
// these tests build their editor without the fixture.
QAction *FindAction(QWidget *window, const QString &text) {
    for (QAction *action : window->findChildren<QAction *>())
        if (action->text().remove(QLatin1Char('&')) == text) return action;
    return nullptr;
}

TEST(EditorWindow, RunsTheEffectFromItsMenuWithUndoAndRedo) {
    QTemporaryDir dir;
    const QImage picture = host_testing::NoisePicture(12, 8, 9);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("in.png"))));
    QString error;
    auto module = host::EffectModule::Load(QStringLiteral(FAKE_MODULE), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();

    // The braces give default WriteOptions. The editor lives on the stack, so it is destroyed when
    // the test ends, even after a failed ASSERT returns early.
    host::MainWindow editor(std::move(module), 100.0, {});
    editor.show();
    ASSERT_TRUE(editor.OpenPicture(dir.filePath(QStringLiteral("in.png"))));
    EXPECT_TRUE(editor.windowTitle().startsWith(QStringLiteral("in.png")));
    QAction *effect = FindAction(&editor, QStringLiteral("Fake Effect..."));
    ASSERT_NE(effect, nullptr) << "the Effects menu names the module";

    // The top-level widgets that existed before the trigger are handed to FindToolWindow along
    // with the trigger's result.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    effect->trigger();
    QWidget *tool = host::PanelAutomation::FindToolWindow(before);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(editor.EffectWindowOpen());
    tool->findChild<QAbstractButton *>(QStringLiteral("btnRun"))->click();

    QImage inverted = picture.convertToFormat(QImage::Format_RGB32);
    inverted.invertPixels();
    EXPECT_EQ(editor.Session().Picture().convertToFormat(QImage::Format_RGB32), inverted);
    EXPECT_TRUE(editor.isWindowModified());
    QAction *undo = FindAction(&editor, QStringLiteral("Undo"));
    QAction *redo = FindAction(&editor, QStringLiteral("Redo"));
    ASSERT_TRUE(undo != nullptr && redo != nullptr);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(editor.Session().Picture().convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
    // Undoing back to the opened picture must clear the modified flag, not merely restore the
    // pixels.
    EXPECT_FALSE(editor.isWindowModified()) << "back at the saved picture";
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(editor.Session().Picture().convertToFormat(QImage::Format_RGB32), inverted);

    tool->close();  // the user closes the tool window: the editor notes it
    EXPECT_FALSE(editor.EffectWindowOpen());
    undo->trigger();  // nothing is left to ask before closing
    editor.close();
}

TEST(EditorWindow, RefusesUnreadablePicturesAndKeepsTheCurrentOne) {
    QString error;
    auto module = host::EffectModule::Load(QStringLiteral(FAKE_MODULE), &error);
    ASSERT_NE(module, nullptr);
    host::MainWindow editor(std::move(module), 100.0, {});
    QTemporaryDir dir;
    ASSERT_TRUE(host_testing::NoisePicture(5, 5, 1).save(dir.filePath(QStringLiteral("ok.png"))));
    ASSERT_TRUE(editor.OpenPicture(dir.filePath(QStringLiteral("ok.png"))));
    // The refusal shows a message box; answer it at once.
    QTimer::singleShot(0, [] {
        if (QWidget *box = QApplication::activeModalWidget()) box->close();
    });
    EXPECT_FALSE(editor.OpenPicture(dir.filePath(QStringLiteral("missing.png"))));
    // The 5 x 5 size shows that the earlier picture survived the failed open.
    EXPECT_EQ(editor.Session().Picture().size(), QSize(5, 5));
}

}  // namespace
