// Files the editor ships with and finds at run time: the bundled looks as preset files and the
// guide. An installed program finds them under its prefix (share/morvalen/presets,
// share/doc/morvalen); a program run from its build tree finds those of the source tree.
#ifndef MORVALEN_HOST_SHARED_FILES_H
#define MORVALEN_HOST_SHARED_FILES_H

#include <QString>

namespace host {

// The folder of the bundled looks as preset files; empty when there is none.
QString BundledPresetsFolder();

// The editor's guide (host-guide.md, with its pictures beside it); empty when there is none.
QString GuideFile();

}  // namespace host

#endif
