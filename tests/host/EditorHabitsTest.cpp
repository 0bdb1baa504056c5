// What users of image editors expect by habit: recent files (kept across restarts), a picture
// file dropped on the window, a zoomed picture dragged about with the middle button or
// Space+drag, and the guide from the Help menu.
#include "EditorTestKit.h"
#include "EffectModule.h"
#include "PictureView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

class EditorHabits : public EditorFixture {
protected:
    // The entries of File > Open Recent as the menu shows them when it opens.
    QStringList RecentEntries() const {
        // The menu is popped up before its actions are read, so the list is the one the menu shows
        // when it opens; actions with no data are left out, leaving only file entries.
        QMenu *recent = FindAction(QStringLiteral("Open Recent"))->menu();
        recent->popup(editor->mapToGlobal(QPoint(10, 10)));
        QStringList entries;
        for (QAction *action : recent->actions())
            if (action->data().isValid()) entries << QFileInfo(action->data().toString()).fileName();
        // Hiding the popup keeps the menu from staying open over the editor for the following
        // steps.
        recent->hide();
        return entries;
    }
    // Reads the menu's actions without opening it and returns nullptr when no entry has that file
    // name; here it is only called after RecentEntries has opened the menu.
    QAction *RecentEntry(const QString &name) const {
        for (QAction *action : FindAction(QStringLiteral("Open Recent"))->menu()->actions())
            if (QFileInfo(action->data().toString()).fileName() == name) return action;
        return nullptr;
    }
};

TEST_F(EditorHabits, RecentFilesOpenAgainAndOutliveARestart) {
    const QString other = WritePicture(QStringLiteral("other.png"), 7, 5);
    ASSERT_TRUE(editor->OpenPicture(other));
    // Entries run from most recent first: other.png was opened after the fixture's coffee.png.
    EXPECT_EQ(RecentEntries(), (QStringList{QStringLiteral("other.png"), QStringLiteral("coffee.png")}));
    RecentEntry(QStringLiteral("coffee.png"))->trigger();
    // Reopening through the menu loads coffee.png again, whose size is 12 by 8, and makes it the
    // most recent entry.
    EXPECT_EQ(editor->Session().Picture().size(), QSize(12, 8));

    // After a restart the list is there; a file that has gone is told and leaves it.
    editor->close();
    // The window is destroyed and rebuilt with a freshly loaded module, a 100 megapixel limit and
    // default write options, so the list that follows can only come from what outlived the old
    // window.
    editor.reset();
    QString error;
    auto module = host::EffectModule::Load(ModulePath(), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    editor = std::make_unique<host::MainWindow>(std::move(module), 100.0, host::WriteOptions{});
    editor->show();
    // The order after the restart puts coffee.png first because it was the last file opened before
    // the window closed.
    EXPECT_EQ(RecentEntries(), (QStringList{QStringLiteral("coffee.png"), QStringLiteral("other.png")}));
    ASSERT_TRUE(QFile::remove(other));
    // Answers with Ok the message box that tells of the missing file; Seen below shows it
    // appeared.
    DialogAnswer told = DialogAnswer::Next(QMessageBox::Ok);
    RecentEntry(QStringLiteral("other.png"))->trigger();
    EXPECT_TRUE(told.Seen());
    // The missing file is dropped from the list and coffee.png stays.
    EXPECT_EQ(RecentEntries(), QStringList{QStringLiteral("coffee.png")});
}

TEST_F(EditorHabits, APictureDroppedOnTheWindowOpens) {
    const QString other = WritePicture(QStringLiteral("other.png"), 7, 5);
    const QPoint at = editor->View()->geometry().center();
    // Each case is offered as a drag: plain text, a web address and a local picture file, and only
    // the local file is to be taken.
    struct Case {
        const char *name;
        QList<QUrl> urls;
        bool taken;
    } cases[] = {
        {"text, no file", {}, false},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.png"))}, false},
        {"a picture file", {QUrl::fromLocalFile(other)}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (c.urls.isEmpty())
            data.setText(QStringLiteral("coffee"));
        else
            data.setUrls(c.urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        // A drag refused at entry is never dropped, so the drop and opening are checked for the
        // local file only.
        if (!c.taken) continue;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The opening is awaited by polling for up to 2000 ms rather than checked at once after
        // the drop.
        QTRY_COMPARE_WITH_TIMEOUT(editor->Session().Picture().size(), QSize(7, 5), 2000);
    }
}

// The picture at 400 %, dragged 50 pixels left and 30 up, shows what lay 50 right and 30 down.
TEST_F(EditorHabits, AZoomedPictureIsDraggedWithTheMiddleButtonOrSpace) {
    ASSERT_TRUE(editor->OpenPicture(WritePicture(QStringLiteral("large.png"), 400, 300)));
    for (const bool space : {false, true}) {
        SCOPED_TRACE(space ? "Space and the left button" : "the middle button");
        host::PictureView *view = editor->View();
        // At 400 % the 400 by 300 picture is 1600 by 1200, and centring both scroll bars leaves
        // room to scroll 50 and 30 in either direction.
        view->SetScale(4.0);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        QWidget *canvas = view->Canvas();
        // The press goes to the canvas, so the viewport's centre is mapped into canvas
        // coordinates.
        const QPoint from = canvas->mapFrom(view->viewport(), view->viewport()->rect().center());
        const Qt::MouseButton button = space ? Qt::LeftButton : Qt::MiddleButton;
        // The editor is made the active window and the view given focus so the Space key reaches
        // the view.
        ASSERT_TRUE(Activate(editor.get()));
        view->setFocus();
        if (space) QTest::keyPress(view, Qt::Key_Space);
        QTest::mousePress(canvas, button, Qt::NoModifier, from);
        QTest::mouseMove(canvas, from + QPoint(-50, -30));
        // The canvas moved under the pointer: the release comes where the pointer is now.
        QTest::mouseRelease(canvas, button, Qt::NoModifier, canvas->mapFromGlobal(QCursor::pos()));
        if (space) QTest::keyRelease(view, Qt::Key_Space);
        // Moving the pointer 50 left and 30 up scrolls right and down by the same amounts, as in
        // the example above the test.
        EXPECT_EQ(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
                  scroll + QPoint(50, 30));
        // The same drag must only scroll, leaving the view unsplit.
        EXPECT_FALSE(view->Split()) << "the drag moved a divider";
    }
}

TEST_F(EditorHabits, HelpShowsTheGuide) {
    ASSERT_TRUE(Activate(editor.get()));
    // F1 on the active editor opens the guide as a dialog child named guideWindow, found by that
    // name below.
    QTest::keyClick(editor.get(), Qt::Key_F1);
    auto *guide = editor->findChild<QDialog *>(QStringLiteral("guideWindow"));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    auto *text = guide->findChild<QTextBrowser *>(QStringLiteral("guideText"));
    ASSERT_NE(text, nullptr);
    // The text browser inside the guide must show the guide's own text, checked through one known
    // phrase.
    EXPECT_TRUE(text->toPlainText().contains(QLatin1String("morvalen-host: the reference host")));
    guide->close();
}

}  // namespace
