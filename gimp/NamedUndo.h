// Undo steps with a name of the plug-in's choosing. GIMP names every undo step a plug-in makes
// after the procedure it is running, and libgimp offers no other way to name one; so a change
// that needs its own name ("Image Morvalen v2.0 (stopped)") runs inside a temporary procedure of
// this plug-in whose label is that name, which the plug-in calls through the PDB. The temporary
// procedures last as long as the plug-in's process.
#ifndef MORVALEN_GIMP_NAMED_UNDO_H
#define MORVALEN_GIMP_NAMED_UNDO_H

#include <functional>
#include <string>

namespace gimphost {

// Runs `change` so that the undo steps it makes carry `name`; its result, or false when GIMP did
// not run it.
bool WithUndoName(const std::string &name, const std::function<bool()> &change);

}  // namespace gimphost

#endif
