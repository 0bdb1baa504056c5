/*
 * Decodes an animated WebP with libwebp's animation decoder into one full-canvas image per frame,
 * each already blended over the earlier ones by the decoder. Decoding stops at the first frame
 * that fails, and the frames decoded up to that point are still returned.
 */
#include "AnimationDecoding.h"

#include <webp/demux.h>

#include <memory>

namespace host_testing {

QList<QImage> DecodeAnimation(const QByteArray &file) {
    QList<QImage> frames;
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return frames;
    // BGRA bytes in memory are the layout of QImage::Format_ARGB32 on a little-endian host, so the
    // frame buffer can be wrapped without swapping channels.
    options.color_mode = MODE_BGRA;
    const WebPData data{reinterpret_cast<const uint8_t *>(file.constData()), static_cast<size_t>(file.size())};
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder *)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                          WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) return frames;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t *pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) break;
        // The QImage only wraps the decoder's own buffer, and the decoder reuses that buffer on
        // the next call. The conversion below therefore makes an owned RGB32 copy, dropping alpha,
        // before the loop moves on.
        const QImage frame(pixels, static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height),
                           QImage::Format_ARGB32);
        frames << frame.convertToFormat(QImage::Format_RGB32);
    }
    return frames;
}

}  // namespace host_testing
