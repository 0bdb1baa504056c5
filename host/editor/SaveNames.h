// Names and choices of the editor's Save and Save As.
#ifndef MORVALEN_HOST_SAVE_NAMES_H
#define MORVALEN_HOST_SAVE_NAMES_H

#include <QString>

namespace host {

// The name Save As proposes for a result of the picture at `original`: beside it, "-painted"
// added to its base name, in its format when this host writes that, else PNG. A name that
// carries the mark already is proposed as it is ("coffee-painted.png" stays). Empty for an
// empty `original`.
QString ProposedSaveName(const QString &original);

// Whether a write to `path` takes a quality setting (JPEG and WebP).
bool TakesQuality(const QString &path);

}  // namespace host

#endif
