// The editor with the stand-in module, as a user meets it: no result lost without a question,
// the editor's dialogs in front of the always-on-top tool window, and Undo, Redo and Run from
// either window's keyboard.
#include "EditorTestKit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

class EditorSafety : public EditorFixture {};

TEST_F(EditorSafety, OpeningAnotherPictureAsksBeforeAnUnsavedResultIsLost) {
    ASSERT_TRUE(OpenEffectAndRun());
    const QImage result = editor->Session().Picture();
    const QString other = WritePicture(QStringLiteral("other.png"), 7, 5);

    DialogAnswer declined = DialogAnswer::Next(QMessageBox::No);
    EXPECT_FALSE(editor->OpenPicture(other));
    EXPECT_TRUE(declined.Seen()) << "no question was asked";
    EXPECT_EQ(editor->Session().Picture(), result) << "the result was replaced";
    EXPECT_TRUE(editor->Session().CanUndo()) << "the undo history was cleared";
    EXPECT_TRUE(editor->isWindowModified());

    DialogAnswer accepted = DialogAnswer::Next(QMessageBox::Yes);
    EXPECT_TRUE(editor->OpenPicture(other));
    EXPECT_TRUE(accepted.Seen());
    EXPECT_EQ(editor->Session().Picture().size(), QSize(7, 5));
    EXPECT_FALSE(editor->isWindowModified());

    // Nothing unsaved: no question.
    DialogAnswer none = DialogAnswer::Next(QMessageBox::No);
    EXPECT_TRUE(editor->OpenPicture(picturePath));
    EXPECT_FALSE(none.Seen());
}

TEST_F(EditorSafety, DialogsComeUpInFrontOfTheToolWindowAndTakeInput) {
    ASSERT_TRUE(OpenEffectAndRun());
    QWidget *tool = editor->ToolWindow();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->isVisible());
    ASSERT_TRUE(tool->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Quit with an unsaved result: the question belongs to the tool window (a window manager keeps
    // it above its parent), is the modal window and is answered from the keyboard.
    DialogAnswer quit = DialogAnswer::NextByKey(Qt::Key_Escape);
    editor->close();
    ASSERT_TRUE(quit.Seen());
    EXPECT_EQ(quit.Parent(), tool);
    EXPECT_TRUE(quit.WasModal());
    EXPECT_TRUE(editor->isVisible()) << "Escape answers No";

    // An error box the same way.
    DialogAnswer error = DialogAnswer::NextByKey(Qt::Key_Return);
    EXPECT_FALSE(editor->OpenPicture(dir.filePath(QStringLiteral("missing.png"))));
    ASSERT_TRUE(error.Seen());
    EXPECT_EQ(error.Parent(), tool);

    // With the tool window hidden the editor is the parent again.
    tool->hide();
    DialogAnswer hidden = DialogAnswer::NextByKey(Qt::Key_Return);
    EXPECT_FALSE(editor->OpenPicture(dir.filePath(QStringLiteral("missing.png"))));
    ASSERT_TRUE(hidden.Seen());
    EXPECT_EQ(hidden.Parent(), editor.get());
}

TEST_F(EditorSafety, UndoRedoAndRunWorkFromEitherWindow) {
    ASSERT_TRUE(OpenEffectAndRun());
    QWidget *tool = editor->ToolWindow();
    const QImage original = Original();
    const QImage inverted = Inverted(original);
    for (const bool fromTool : {false, true}) {
        SCOPED_TRACE(fromTool ? "from the tool window" : "from the editor");
        QWidget *target = fromTool ? tool : static_cast<QWidget *>(editor.get());
        ASSERT_TRUE(Activate(target));
        EXPECT_EQ(Current(), inverted);
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Current(), original) << "Ctrl+Z did not undo";
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Current(), inverted) << "Ctrl+Shift+Z did not redo";
        QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(Current(), original) << "Ctrl+R did not run the effect again";
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Current(), inverted);
    }
}

}  // namespace
