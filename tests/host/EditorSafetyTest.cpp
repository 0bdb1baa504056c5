// The editor with the stand-in module, as a user meets it: no result lost without a question,
// the editor's dialogs in front of the always-on-top tool window, and Undo, Redo and Run from
// either window's keyboard.
#include "EditorTestKit.h"
#include "PictureView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

class EditorSafety : public EditorFixture {};

struct UnsavedCase {
    const char *name;
    std::vector<QMessageBox::StandardButton> answers;  // the question's, then any that follow
    bool opened;                                       // the other picture replaced the result
    bool saved;                                        // the result is in the picture's file
};

class EditorUnsaved : public EditorFixture, public ::testing::WithParamInterface<UnsavedCase> {};

// Save, Discard or Cancel, as every document editor asks; Save goes through File > Save, which
// asks before it replaces the original picture, and a save that does not happen keeps the result.
TEST_P(EditorUnsaved, OpeningAnotherPictureAsksFirst) {
    ASSERT_TRUE(OpenEffectAndRun());
    const QImage result = editor->Session().Picture();
    const QImage resultPixels = Current();
    const QString other = WritePicture(QStringLiteral("other.png"), 7, 5);

    std::vector<DialogAnswer::Act> acts;
    for (const QMessageBox::StandardButton button : GetParam().answers) acts.push_back(DialogAnswer::Click(button));
    DialogAnswer answer(acts);
    EXPECT_EQ(editor->OpenPicture(other), GetParam().opened);
    ASSERT_EQ(answer.Answered(), static_cast<int>(GetParam().answers.size()));
    EXPECT_TRUE(answer.Text().contains(QLatin1String("coffee.png"))) << answer.Text().toStdString();
    EXPECT_EQ(QImage(picturePath).convertToFormat(QImage::Format_RGB32) == resultPixels, GetParam().saved);
    if (GetParam().opened) {
        EXPECT_EQ(editor->Session().Picture().size(), QSize(7, 5));
        EXPECT_FALSE(editor->isWindowModified());
    } else {
        EXPECT_EQ(editor->Session().Picture(), result) << "the result was replaced";
        EXPECT_TRUE(editor->Session().CanUndo()) << "the undo history was cleared";
        EXPECT_TRUE(editor->isWindowModified());
    }

    // Nothing unsaved: no question.
    DialogAnswer none = DialogAnswer::Next(QMessageBox::Cancel);
    if (!GetParam().opened) editor->Session().Undo();
    if (!editor->isWindowModified()) {
        EXPECT_TRUE(editor->OpenPicture(picturePath));
        EXPECT_FALSE(none.Seen());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EditorUnsaved,
    ::testing::Values(UnsavedCase{"Cancel", {QMessageBox::Cancel}, false, false},
                      UnsavedCase{"Discard", {QMessageBox::Discard}, true, false},
                      UnsavedCase{"Save", {QMessageBox::Save, QMessageBox::Yes}, true, true},
                      UnsavedCase{"SaveNotOverTheOriginal", {QMessageBox::Save, QMessageBox::No}, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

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
    EXPECT_TRUE(editor->isVisible()) << "Escape answers Cancel";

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

// The tool window has the focus after every Run, often in one of its number fields: the
// editor's keys reach the editor from there, and the field does not take Undo for its own text.
TEST_F(EditorSafety, TheEditorsKeysWorkFromAFieldOfTheToolWindow) {
    ASSERT_TRUE(OpenEffectAndRun());
    QWidget *tool = editor->ToolWindow();
    const QImage original = Original();
    const QImage inverted = Inverted(original);
    host::PictureView *view = editor->View();
    for (const char *name : {"edItera", "cxMaskEdit1"}) {
        SCOPED_TRACE(name);
        auto *field = tool->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(Activate(tool));
        field->setFocus();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == field || focus->parentWidget() == field);
        const int itera = tool->findChild<QSpinBox *>(QStringLiteral("edItera"))->value();

        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Current(), original) << "Ctrl+Z did not undo the run";
        QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(Current(), inverted) << "Ctrl+Y did not redo it";
        EXPECT_EQ(tool->findChild<QSpinBox *>(QStringLiteral("edItera"))->value(), itera);

        QTest::keyPress(focus, Qt::Key_Backslash);
        EXPECT_TRUE(view->ShowsOriginal()) << "holding \\ does not show the original";
        QTest::keyRelease(focus, Qt::Key_Backslash);
        EXPECT_FALSE(view->ShowsOriginal());
        if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
            EXPECT_FALSE(edit->text().contains(QLatin1Char('\\')));
        }

        QTest::keyClick(focus, Qt::Key_Backslash, Qt::ControlModifier);
        EXPECT_TRUE(view->Split()) << "Ctrl+\\ does not compare";
        QTest::keyClick(focus, Qt::Key_Backslash, Qt::ControlModifier);
        EXPECT_FALSE(view->Split());

        view->SetFit(true);
        QTest::keyClick(focus, Qt::Key_1, Qt::ControlModifier);
        EXPECT_FALSE(view->Fit()) << "Ctrl+1 does not show the actual size";
        EXPECT_EQ(view->Scale(), 1.0);
        QTest::keyClick(focus, Qt::Key_0, Qt::ControlModifier);
        EXPECT_TRUE(view->Fit()) << "Ctrl+0 does not fit";
    }
}

}  // namespace
