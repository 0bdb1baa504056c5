// The editor and the real module's tool window on the screen the tests run on: both inside the
// screen's available area (the tool window's title bar at least, on a screen lower than it),
// side by side when the screen is wide enough. CTest runs this on the offscreen platform's
// default screen and again on a 1600 x 1000 screen at QT_SCALE_FACTOR=1.5 (screen-1600x1000.json).
#include "EditorTestKit.h"
#include "WindowPlacement.h"

#include <QScreen>

#include <gtest/gtest.h>

#ifdef REAL_MODULE

namespace {

using editor_testing::EditorFixture;

class EditorScreen : public EditorFixture {
protected:
    QString ModulePath() const override { return QStringLiteral(REAL_MODULE); }
};

TEST_F(EditorScreen, WindowsOpenInsideTheScreenSideBySideWhenThereIsRoom) {
    const QRect available = editor->screen()->availableGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1 x %2, scale %3")
                     .arg(available.width())
                     .arg(available.height())
                     .arg(editor->devicePixelRatio())
                     .toStdString());
    EXPECT_TRUE(available.contains(editor->frameGeometry()));

    editor->OpenEffect();
    QWidget *tool = editor->ToolWindow();
    ASSERT_NE(tool, nullptr);
    const QRect toolFrame = tool->frameGeometry();
    const QRect editorFrame = editor->frameGeometry();
    EXPECT_TRUE(available.contains(editorFrame));
    if (toolFrame.height() <= available.height()) {
        EXPECT_TRUE(available.contains(toolFrame));
    } else {
        EXPECT_EQ(toolFrame.top(), available.top());
    }
    if (available.width() >= host::kMinEditorWidth + host::kWindowGap + toolFrame.width()) {
        EXPECT_FALSE(toolFrame.intersects(editorFrame)) << "the tool window covers the editor";
    }
}

}  // namespace

#endif
