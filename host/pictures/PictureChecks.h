// Looks at the structure of picture files whose Qt readers accept data that ends early or is
// corrupt without a word: BMP (pixel rows or run-length data past the end of the file), GIF
// (blocks cut short, image data that is undefined or too short for the first image), TIFF
// (directories, strips or tiles past the end of the file), TGA (pixels reaching into the
// footer), XBM (fewer pixel bytes than the picture needs), and the end marks that the PNG, JPEG,
// XBM and XPM readers do not insist on. Every other format is left to its reader, whose failures
// already say so.
#ifndef MORVALEN_HOST_PICTURE_CHECKS_H
#define MORVALEN_HOST_PICTURE_CHECKS_H

#include <QByteArray>
#include <QString>

namespace host {

// What is wrong with `bytes` read as `format` (a Qt format name, "bmp", "gif", ...); empty when
// nothing is found or the format is not one of those above. Never reads outside `bytes`.
QString FindStructuralDamage(const QByteArray &format, const QByteArray &bytes);

}  // namespace host

#endif
