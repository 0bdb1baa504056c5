// An interactive call of plug-in-morvalen: the effect module's tool window over the image, on
// Qt, until the user closes it. No Qt type crosses this header: the rest of the plug-in has none.
#ifndef MORVALEN_GIMP_TOOL_WINDOW_CALL_H
#define MORVALEN_GIMP_TOOL_WINDOW_CALL_H

#include <libgimp/gimp.h>

#include <string>

namespace gimphost {

// Shows the tool window for `image` opened on `settings` (the settings parameter's syntax; what
// the window does not take is named in a message) and serves it until it closes; `kept` is then
// the window's last settings. False and `error`, without a window, when there is no display to
// show it on or no module to load.
bool RunToolWindow(gint32 image, const std::string &settings, std::string *kept, std::string *error);

}  // namespace gimphost

#endif
