// Edge map and dominant colour of the host's pictures, by the effect library.
#include "PictureAnalysis.h"

#include "morvalen/Effect.h"

namespace host {

namespace effect = morvalen::effect;

std::unique_ptr<HostWorkImage> SobelEdgeMap(const HostWorkImage &color) {
    // The edge map gets the picture's width and height with one channel; the source is read as
    // three bytes per pixel from row 0 with its own stride.
    auto edges = std::make_unique<HostWorkImage>(color.Width(), color.Height(), HostWorkImage::Kind::Gray);
    effect::ContourMap({color.StorageRow(0), color.Width(), color.Height(), color.Stride(), 3},
                       {edges->StorageRow(0), edges->Width(), edges->Height(), edges->Stride(), 1},
                       effect::ChannelOrder::Bgr);
    return edges;
}

uint32_t DominantColor(const ColorRows &pixels) {
    // The fields are passed in the library's order (first row, width, height, stride, bytes per
    // pixel), so a 4-byte pixel's extra byte is stepped over.
    return effect::DominantColor({pixels.first, pixels.width, pixels.height, pixels.stride, pixels.pixelBytes},
                                 effect::ChannelOrder::Bgr);
}

}  // namespace host
