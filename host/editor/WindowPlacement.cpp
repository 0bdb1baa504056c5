// Placing the editor and the tool window.
#include "WindowPlacement.h"

#include <algorithm>

namespace host {

namespace {

// `top` moved just enough to keep a window `height` tall inside `available` (to its top when it
// cannot be).
int KeptInside(int top, int height, const QRect &available) {
    // The max keeps clamp's upper bound at or above its lower one when the window is taller than
    // the area; e.g. top 0, bottom 799, height 900 gives max(0, -100) = 0, so the top becomes 0.
    return std::clamp(top, available.top(), std::max(available.top(), available.bottom() + 1 - height));
}

}  // namespace

QRect FirstEditorFrame(const QRect &available, QSize editorFrame, QSize toolFrame) {
    QSize size = editorFrame.boundedTo(available.size());
    const int besideWidth = available.width() - kWindowGap - toolFrame.width();
    // Side by side only when a tool window is coming and the width beside it holds the smaller of
    // kMinEditorWidth and the editor's width; e.g. 1920 wide with a 433-wide tool window leaves
    // 1483.
    const bool sideBySide = !toolFrame.isEmpty() && besideWidth >= std::min(kMinEditorWidth, size.width());
    int left = available.left() + (available.width() - size.width()) / 2;
    if (sideBySide) {
        size.setWidth(std::min(size.width(), besideWidth));
        // Centred in the strip left of the tool window, not in the whole area.
        left = available.left() + (besideWidth - size.width()) / 2;
    }
    const int top = available.top() + (available.height() - size.height()) / 2;
    return QRect(QPoint(left, top), size);
}

ToolWindowPlace PlaceToolWindow(const QRect &available, const QRect &editorFrame, QSize toolFrame) {
    ToolWindowPlace place{editorFrame, QRect(QPoint(), toolFrame)};
    const int right = editorFrame.right() + 1 + kWindowGap;
    const int left = editorFrame.left() - kWindowGap - toolFrame.width();
    const int besideWidth = available.width() - kWindowGap - toolFrame.width();
    int x = 0;
    // available.right() + 1 is the area's exclusive right edge; the tool window fits when its own
    // edge goes no further.
    if (right + toolFrame.width() <= available.right() + 1) {
        x = right;
    } else if (left >= available.left()) {
        x = left;
    } else if (besideWidth >= kMinEditorWidth) {
        place.editor = QRect(available.left(), editorFrame.top(), std::min(editorFrame.width(), besideWidth),
                             editorFrame.height());
        x = place.editor.right() + 1 + kWindowGap;
    } else {
        // Neither side has room: the tool window takes the area's edge on the wider side and
        // covers part of the editor.
        const bool rightWider = available.right() - editorFrame.right() >= editorFrame.left() - available.left();
        x = rightWider ? available.right() + 1 - toolFrame.width() : available.left();
    }
    place.tool.moveTopLeft(QPoint(x, KeptInside(editorFrame.top(), toolFrame.height(), available)));
    return place;
}

}  // namespace host
