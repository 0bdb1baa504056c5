// Serving the tool window from GIMP's image.
#include "ToolSession.h"

namespace gimphost {

bool RunToolWindow(gint32 /*drawable*/, const QString & /*settings*/, QString *error) {
    *error = QStringLiteral("the tool window cannot be shown over GIMP yet; call the procedure with settings instead");
    return false;
}

}  // namespace gimphost
