// PNG encoding of 8-bit colour pictures on every core: the rows are cut into bands that threads
// filter and deflate independently, each band ending on a byte boundary with a sync flush, so
// that the bands join into one valid zlib stream (its checksum combined from theirs), one IDAT
// chunk each. The result decodes to exactly the picture's pixels.
#ifndef MORVALEN_HOST_PNG_ENCODER_H
#define MORVALEN_HOST_PNG_ENCODER_H

#include <QByteArray>
#include <QImage>

#include <functional>
#include <vector>

namespace host {

// Whether EncodePng takes pictures of this format: RGB32, ARGB32 (written with alpha), RGB888
// and BGR888. Other formats go to Qt's writer.
bool PngEncoderTakes(const QImage &picture);

// The file as consecutive pieces (signature and header chunks, one piece per band, the end
// chunk), at zlib `level` 0..9, over at most `threads` threads (0: one per core). Keeps the
// picture's resolution, offset, colour space (as an ICC profile) and texts, as Qt's writer does.
// Empty when the format is not taken or memory runs out.
std::vector<QByteArray> EncodePng(const QImage &picture, int level, unsigned threads = 0);

// The same pieces handed to `write` one by one in file order, on the calling thread, as soon as
// each is ready, while the threads deflate the bands after it; a band's piece is let go once
// handed over. False when the format is not taken, memory runs out or `write` returns false; no
// piece is handed over after that.
bool EncodePngTo(const QImage &picture, int level, const std::function<bool(const QByteArray &piece)> &write,
                 unsigned threads = 0);

}  // namespace host

#endif
