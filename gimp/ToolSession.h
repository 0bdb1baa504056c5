// The module's tool window over GIMP: "Run" paints the image's active drawable (the selection's
// part of it), the canvas shows the seeded picture and then the result, every run is one undo
// step, the window's "Undo" puts back the pixels from before the last run, and closing the
// window ends the session.
#ifndef MORVALEN_GIMP_TOOL_SESSION_H
#define MORVALEN_GIMP_TOOL_SESSION_H

#include <libgimp/gimp.h>

#include <QString>

namespace gimphost {

// Shows the tool window with `settings` applied (a setting it does not take is skipped) and
// serves it until it closes; `kept` is then the window's last settings, for the next call.
// False and `error` when the module cannot be opened.
bool RunToolWindow(gint32 drawable, const QString &settings, QString *kept, QString *error);

}  // namespace gimphost

#endif
