// PNG files as the page reads them, with any input, as a visitor's dropped file would bring it:
// nothing crashes or reads outside the file; pixel data inflated short of its size is refused or
// decoded without reading past it; a decoded picture has the size its header says; and the file
// the page writes of it reads back as the same pixels.
#include "PngFile.h"

#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace web = morvalen::web;

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Larger pictures add nothing the small ones do not find, and only slow the fuzzer down.
constexpr uint64_t kMaxInflated = uint64_t{1} << 22;

// The zlib stream of the pixel data inflated into `inflated`: the bytes it filled.
std::size_t Inflate(std::span<const uint8_t> stream, std::vector<uint8_t> &inflated) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = inflated.data();
    z.avail_out = static_cast<uInt>(inflated.size());
    inflate(&z, Z_FINISH);
    const std::size_t filled = inflated.size() - z.avail_out;
    inflateEnd(&z);
    return filled;
}

bool Decode(std::span<const uint8_t> file, web::PngLayout *layout, web::DecodedPicture *picture) {
    std::string error;
    if (!web::ReadPngLayout(file, layout, &error)) {
        Require(!error.empty());
        return false;
    }
    Require(layout->header.width > 0 && layout->header.height > 0);
    std::vector<uint8_t> stream;
    for (const web::FileSpan &span : layout->data) {
        Require(uint64_t{span.offset} + span.size <= file.size());
        stream.insert(stream.end(), file.begin() + span.offset, file.begin() + span.offset + span.size);
    }
    for (const web::FileSpan &span : layout->kept) Require(uint64_t{span.offset} + span.size <= file.size());
    if (layout->inflatedSize > kMaxInflated) return false;
    // Exactly as large as the data inflates to, so that a read past it is caught.
    std::vector<uint8_t> inflated(layout->inflatedSize);
    const std::size_t filled = Inflate(stream, inflated);
    inflated.resize(filled);
    if (!web::DecodePngPixels(*layout, inflated, picture, &error)) {
        Require(!error.empty());
        return false;
    }
    Require(picture->width == layout->header.width && picture->height == layout->header.height);
    Require(picture->rgba.size() == 4 * static_cast<std::size_t>(picture->width) * picture->height);
    Require(picture->alpha16.empty() || picture->alpha16.size() * 4 == picture->rgba.size());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    web::PngLayout layout;
    web::DecodedPicture picture;
    if (!Decode(std::span<const uint8_t>(data, size), &layout, &picture)) return 0;

    // The result as the page writes it, with the chunks it keeps, reads back as the same pixels.
    std::vector<uint8_t> kept;
    for (const web::FileSpan &span : layout.kept)
        kept.insert(kept.end(), data + span.offset, data + span.offset + span.size);
    const web::PngOutput output = web::OutputFor(picture);
    const std::vector<uint8_t> rows = web::FilteredRows(picture, output);
    uLongf streamSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> stream(streamSize);
    Require(compress(stream.data(), &streamSize, rows.data(), static_cast<uLong>(rows.size())) == Z_OK);
    stream.resize(streamSize);
    const std::vector<uint8_t> file = web::PngFileAround(picture.width, picture.height, output, kept, stream);
    web::PngLayout againLayout;
    web::DecodedPicture again;
    Require(Decode(file, &againLayout, &again));
    Require(again.alpha16 == picture.alpha16);
    if (output == web::PngOutput::Rgb8) {
        for (std::size_t i = 0; i < picture.rgba.size(); ++i)
            Require(i % 4 == 3 ? again.rgba[i] == 255 : again.rgba[i] == picture.rgba[i]);
    } else {
        Require(again.rgba == picture.rgba);
    }
    return 0;
}
