// Where the editor and the tool window go: inside the screen's available area, side by side when
// there is room, over a table of screens (a 1600 x 1000 screen at scale 1 and 1.5 among them).
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect &rect, std::ostream *out) {
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}
QT_END_NAMESPACE

namespace {

using host::kEditorSize;
using host::kExpectedFrame;
using host::kExpectedToolWindow;
using host::kMinEditorWidth;

const QSize kEditorFrame = kEditorSize.grownBy(kExpectedFrame);
const QSize kToolFrame = kExpectedToolWindow.grownBy(kExpectedFrame);

struct Screen {
    const char *name;
    QRect available;  // in logical pixels
};

const Screen kScreens[] = {
    {"1920x1080 with a panel", QRect(0, 27, 1920, 1053)},
    {"1600x1000", QRect(0, 0, 1600, 1000)},
    {"1600x1000 at scale 1.5", QRect(0, 0, 1067, 667)},
    {"1366x768", QRect(0, 0, 1366, 768)},
    {"1024x768", QRect(0, 0, 1024, 768)},
    {"800x600", QRect(0, 0, 800, 600)},
    {"second screen", QRect(1920, 0, 1280, 1024)},
};

bool Fits(QSize size, const QRect &available) {
    return size.width() <= available.width() && size.height() <= available.height();
}

TEST(WindowPlacement, TheEditorOpensInsideTheScreenWithRoomForTheToolWindow) {
    for (const Screen &screen : kScreens) {
        SCOPED_TRACE(screen.name);
        const QRect &available = screen.available;
        const QRect alone = host::FirstEditorFrame(available, kEditorFrame, QSize());
        EXPECT_TRUE(available.contains(alone));
        EXPECT_EQ(alone.size(), kEditorFrame.boundedTo(available.size()));

        const QRect editor = host::FirstEditorFrame(available, kEditorFrame, kToolFrame);
        EXPECT_TRUE(available.contains(editor));
        const host::ToolWindowPlace place = host::PlaceToolWindow(available, editor, kToolFrame);
        EXPECT_EQ(place.editor, editor) << "the first place leaves what room there is";
        if (Fits(kToolFrame, available)) {
            EXPECT_TRUE(available.contains(place.tool));
        } else {
            EXPECT_EQ(place.tool.top(), available.top()) << "the title bar stays on the screen";
        }
        const bool room = available.width() >= kMinEditorWidth + host::kWindowGap + kToolFrame.width();
        EXPECT_EQ(!place.tool.intersects(editor), room);
    }
}

// The editor where the user put it: the tool window goes beside it, the editor made narrower
// when only that makes room, and over it at the screen's edge when nothing does.
TEST(WindowPlacement, TheToolWindowGoesBesideTheEditorWhereverItIs) {
    const QRect available(0, 0, 1600, 1000);
    const struct {
        const char *name;
        QRect editor;
        QRect placedEditor;
        QPoint tool;
    } cases[] = {
        {"room on the right", QRect(100, 50, 800, 600), QRect(100, 50, 800, 600), QPoint(904, 50)},
        {"room on the left only", QRect(900, 50, 600, 600), QRect(900, 50, 600, 600), QPoint(900 - 4 - 433, 50)},
        {"centred and wide: narrowed", QRect(200, 50, 1200, 600), QRect(0, 50, 1163, 600), QPoint(1167, 50)},
        {"low on the screen: raised", QRect(100, 500, 800, 400), QRect(100, 500, 800, 400), QPoint(904, 1000 - 683)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const host::ToolWindowPlace place = host::PlaceToolWindow(available, c.editor, kToolFrame);
        EXPECT_EQ(place.editor, c.placedEditor);
        EXPECT_EQ(place.tool, QRect(c.tool, kToolFrame));
    }
    // Too narrow a screen to narrow the editor: at the edge with more room, over the editor.
    const QRect narrow(0, 0, 800, 600);
    const host::ToolWindowPlace over = host::PlaceToolWindow(narrow, QRect(50, 0, 700, 500), kToolFrame);
    EXPECT_EQ(over.editor, QRect(50, 0, 700, 500));
    EXPECT_EQ(over.tool.right(), narrow.right());
    EXPECT_EQ(over.tool.top(), 0);
}

}  // namespace
