// A direct decoder for the PNG files most photographs and this host's own results are: 8 bits a
// sample, red, green and blue, no transparency, not interlaced. It decodes into the host's
// three-byte layout (QImage::Format_BGR888) with nothing in between, and takes over from Qt's
// reader only where the result is the same picture Qt's reader gives (pixels, colour space,
// resolution, offset and texts); every other file is left to Qt's reader.
#ifndef MORVALEN_HOST_PNG_DECODING_H
#define MORVALEN_HOST_PNG_DECODING_H

#include <QByteArray>
#include <QImage>

namespace host {

// Whether this build has the direct decoder at all.
bool HasDirectPngDecoding();

// The whole picture, or a null one when the file is not of that kind or anything in it is amiss
// (a checksum, data that ends early, does not inflate, or a zlib stream that does not end with its
// checksum, all of which libpng refuses): Qt's reader and the damage checks then
// decide, as for every other file. A picture of more than `maxPixels` pixels is not allocated: that
// answer too is a null picture (Qt's reader may not be able to tell the size of a damaged file).
QImage DecodePngDirectly(const QByteArray &bytes, double maxPixels);

}  // namespace host

#endif
