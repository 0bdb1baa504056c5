// Reading and writing picture files for the host: the formats Qt's image plug-ins provide, a
// pixel budget checked before anything large is decoded, and writes that replace the target only
// once the whole file is written.
#ifndef MORVALEN_HOST_PICTURE_FILES_H
#define MORVALEN_HOST_PICTURE_FILES_H

#include <QImage>
#include <QString>
#include <QStringList>

namespace host {

inline constexpr double kDefaultMaxMegapixels = 100.0;
// zlib level 1: at 12 megapixels the default level 6 alone costs seconds for a few percent less.
inline constexpr int kDefaultPngLevel = 1;
inline constexpr int kDefaultQuality = 90;

struct WriteOptions {
    int pngLevel = kDefaultPngLevel;  // zlib level 0 (none) to 9 (smallest)
    int quality = kDefaultQuality;    // JPEG and WebP, 0 to 100
};

// Reads a picture, applying the orientation the file asks for. Returns a null image and sets
// `error` for a missing, empty, unreadable, truncated or corrupt file, or one with more than
// `maxMegapixels` million pixels.
QImage ReadPicture(const QString &path, double maxMegapixels, QString *error);

// The format written for a file name, from its suffix ("png", "jpg", ...); empty when this host
// cannot write that suffix.
QString WriteFormatFor(const QString &path);

// The suffixes this host writes, among png, jpg, jpeg, bmp, tif, tiff and webp.
QStringList WritableSuffixes();
// The suffixes Qt reads here, for file dialogs.
QStringList ReadableSuffixes();

// Writes the picture atomically (a temporary file renamed at the end). False and `error` when the
// format is unknown or the file cannot be written; the target is then unchanged.
bool WritePicture(const QImage &picture, const QString &path, const WriteOptions &options, QString *error);

}  // namespace host

#endif
