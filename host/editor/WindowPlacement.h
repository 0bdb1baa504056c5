// Where the editor and the module's tool window go on the screen: inside the screen's available
// area, side by side when there is room. Rectangles are frame geometries (window manager's frame
// included) in the screen's logical coordinates, as QWidget::frameGeometry gives them.
#ifndef MORVALEN_HOST_WINDOW_PLACEMENT_H
#define MORVALEN_HOST_WINDOW_PLACEMENT_H

#include <QMargins>
#include <QRect>
#include <QSize>

namespace host {

inline constexpr int kWindowGap = 4;           // between the editor and the tool window
inline constexpr int kMinEditorWidth = 480;    // narrower, the editor is not shrunk to make room
inline constexpr QSize kEditorSize{900, 700};  // the editor's size where the screen has room
// A window manager's frame before a window is shown and its frame known.
inline constexpr QMargins kExpectedFrame{4, 30, 4, 4};
// The tool window's size before it first opens: the size the module gives its window. A module
// whose window has another size gets it placed by its own size once it opens.
inline constexpr QSize kExpectedToolWindow{425, 649};

// The editor's first frame on `available`: kEditorSize with its frame, made smaller to fit. With
// a tool window of `toolFrame` to come (empty: none), the two are laid side by side, the editor
// left, when the area is wide enough, shrinking the editor down to kMinEditorWidth if need be;
// else the editor is centred.
QRect FirstEditorFrame(const QRect &available, QSize editorFrame, QSize toolFrame);

struct ToolWindowPlace {
    QRect editor;  // the editor's frame: as it was, or narrowed and moved to make room
    QRect tool;    // the tool window's frame
};

// The tool window of `toolFrame` beside the editor at `editorFrame`: right of it where the area
// has room, else left of it; else, when narrowing the editor to no less than kMinEditorWidth
// makes room, the editor at the area's left edge and the tool window right of it; else at the
// area's edge on the side with more room, over the editor. Its top is level with the editor's
// and moved up as far as needed to keep it inside the area (to the area's top when it is
// taller).
ToolWindowPlace PlaceToolWindow(const QRect &available, const QRect &editorFrame, QSize toolFrame);

}  // namespace host

#endif
