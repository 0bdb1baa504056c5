// Where the tool window goes over GIMP: transient for the image's window (the module makes it so
// from the host window it is handed), above that window only rather than above every program,
// and beside the image rather than over it.
#ifndef MORVALEN_GIMP_WINDOW_PLACEMENT_H
#define MORVALEN_GIMP_WINDOW_PLACEMENT_H

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace gimphost {

// The top-left corner for a window of `tool` size (its frame included) beside `host` on `screen`:
// right of the host window when it fits there, else left of it, else inside the host window at
// its left edge, where GIMP keeps its toolbox and the tool options rather than the picture or the
// Layers dock; always on the screen.
QPoint PlaceBeside(const QRect &host, const QRect &screen, const QSize &tool);

// The module asks for "stay on top", which above every program is too much for a window that is
// transient for GIMP's: the window manager keeps it above GIMP already. Takes the request back
// from the native window each time the module shows the window.
void StayAboveHostOnly(QWidget *toolWindow);

}  // namespace gimphost

#endif
