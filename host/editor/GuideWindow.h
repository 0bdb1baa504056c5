// Help > "morvalen-host Guide": the editor's guide (SharedFiles.h) in a window of its own, with
// its pictures; links between the guide's pages stay in the window, links to the web open in the
// user's browser.
#ifndef MORVALEN_HOST_GUIDE_WINDOW_H
#define MORVALEN_HOST_GUIDE_WINDOW_H

#include <QString>

class QWidget;

namespace host {

// Shows the guide at `path` in a window that belongs to `parent` (made once, shown again after).
// False when there is no guide to show.
bool ShowGuide(QWidget *parent, const QString &path);

}  // namespace host

#endif
