// The page's PNG reading and writing: every colour type, depth and interlacing read as libpng
// reads it (16-bit samples rounded as morvalen-host's reader rounds them), written back to the
// same pixels, and damaged files refused with a reason.
#include "PngFixtures.h"

#include "PngFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>

namespace web_testing {
// gtest finds a PrintTo overload by argument-dependent lookup in PngKind's namespace. That is why
// it lives in web_testing and prints only the kind's name when a parameterised test fails.
void PrintTo(const PngKind &kind, std::ostream *out) { *out << kind.name; }
}  // namespace web_testing

namespace {

namespace web = morvalen::web;
using web_testing::PngKind;

// Crosses every PNG colour type with each depth that type allows, each plain and Adam7-interlaced,
// with and without a tRNS chunk, then adds a few special sizes. The names become test names, so
// they must stay unique and use only letters, digits and underscores, as in
// "palette4_interlaced_trns".
std::vector<PngKind> Kinds() {
    std::vector<PngKind> kinds;
    const struct {
        const char *name;
        int colourType;
        std::vector<int> depths;
    } types[] = {{"gray", 0, {1, 2, 4, 8, 16}},
                 {"rgb", 2, {8, 16}},
                 {"palette", 3, {1, 2, 4, 8}},
                 {"grayalpha", 4, {8, 16}},
                 {"rgba", 6, {8, 16}}};
    for (const auto &type : types)
        for (const int depth : type.depths)
            for (const bool interlaced : {false, true})
                for (const bool transparency : {false, true}) {
                    // Types 4 and 6 already carry an alpha channel, and PNG allows no tRNS chunk
                    // with them, so those combinations are skipped.
                    if (transparency && (type.colourType == 4 || type.colourType == 6)) continue;
                    const std::string name = std::string(type.name) + std::to_string(depth) +
                                             (interlaced ? "_interlaced" : "") + (transparency ? "_trns" : "");
                    kinds.push_back({name, type.colourType, depth, interlaced, transparency});
                }
    // Interlaced pictures so small that some passes are empty; a 16-bit grey with most sample
    // values.
    kinds.push_back({"rgb8_interlaced_1x1", 2, 8, true, false, 1, 1});
    kinds.push_back({"rgba8_interlaced_3x2", 6, 8, true, false, 3, 2});
    kinds.push_back({"gray4_interlaced_9x1", 0, 4, true, false, 9, 1});
    // 1024 x 256 random 16-bit grey samples make 262144 draws over 65536 possible values.
    kinds.push_back({"gray16_wide", 0, 16, false, false, 1024, 256});
    return kinds;
}

class PageReading : public ::testing::TestWithParam<PngKind> {};

// Writes a random file of the kind and reads it with libpng as the reference. It then decodes the
// file with the page's reader and compares every sample. Last, it encodes the page's picture and
// reads that back with libpng, so reading and writing are both checked.
TEST_P(PageReading, ReadsAsLibpngAndWritesTheSamePixelsBack) {
    const PngKind &kind = GetParam();
    // The fixed seed makes every run build the same file, so a failure repeats.
    const std::vector<uint8_t> file = web_testing::WritePng(kind, 7);
    const web_testing::Reference reference = web_testing::ReadReference(file);
    // Stops before the sample loops if the reference does not describe a picture of the kind's
    // width.
    ASSERT_EQ(reference.width, kind.width);
    web::DecodedPicture picture;
    std::string error;
    ASSERT_TRUE(web_testing::DecodeAsPage(file, &picture, &error)) << error;
    ASSERT_EQ(picture.width, kind.width);
    ASSERT_EQ(picture.height, kind.height);

    // The page keeps a separate 16-bit alpha only for 16-bit files that have alpha, either as a
    // channel (types 4 and 6) or through a tRNS key. Then alpha16 holds one value per pixel, a
    // quarter of the rgba samples; otherwise it must stay empty.
    const bool deepAlpha = kind.depth == 16 && (kind.colourType >= 4 || kind.transparency);
    ASSERT_EQ(picture.alpha16.size(), deepAlpha ? reference.rgba.size() / 4 : 0u);
    bool translucent = false;
    for (std::size_t i = 0; i < reference.rgba.size(); ++i) {
        const uint16_t value = reference.rgba[i];
        // libpng widens samples of 8 bits or fewer by multiplying by 257 (0x80 becomes 0x8080), so
        // dividing by 257 gives the byte back exactly. 16-bit samples are instead narrowed the way
        // the host's reader does it.
        uint8_t expected = kind.depth == 16 ? web::HostSample16(value) : static_cast<uint8_t>(value / 257);
        // The host's reader makes a grey pixel of 8 bits or fewer that is the key transparent black.
        if (kind.colourType == 0 && kind.depth <= 8 && kind.transparency && reference.rgba[i | 3] == 0) expected = 0;
        ASSERT_EQ(picture.rgba[i], expected) << "sample " << i;
        // Only alpha samples, at indices 3 mod 4, go on to the translucency and deep-alpha checks.
        if (i % 4 != 3) continue;
        // The picture counts as translucent as soon as any reference alpha is below 0xFFFF.
        translucent |= value != 0xFFFF;
        if (deepAlpha) {
            ASSERT_EQ(picture.alpha16[i / 4], value) << "alpha of pixel " << i / 4;
        }
    }
    EXPECT_EQ(picture.translucent, translucent);

    const web_testing::Reference written = web_testing::ReadReference(web_testing::EncodeAsPage(picture));
    ASSERT_EQ(written.width, picture.width);
    for (std::size_t i = 0; i < written.rgba.size(); ++i) {
        // ReadReference reports every sample at 16 bits, so a stored byte b comes back as b x 257
        // (200 becomes 51400). Only deep alpha must come back as its original 16-bit value.
        const uint16_t expected =
            i % 4 == 3 && deepAlpha ? picture.alpha16[i / 4] : static_cast<uint16_t>(picture.rgba[i] * 257);
        ASSERT_EQ(written.rgba[i], expected) << "sample " << i << " of the written file";
    }
}

// The fourth argument names each instance after its kind, which is why those names must be valid
// test names.
INSTANTIATE_TEST_SUITE_P(EveryKind, PageReading, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<PngKind> &info) { return info.param.name; });

// ---- Files refused, and what is let pass ----

// A file made of its parts: the header, chunks before the pixel data, the raw rows (filter bytes
// included) deflated into one IDAT, and the end chunk.
std::vector<uint8_t> FileOf(int width, int height, int depth, int colourType, const std::vector<uint8_t> &before,
                            const std::vector<uint8_t> &raw, const std::vector<uint8_t> &after = {}) {
    // The eight-byte PNG signature.
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    // IHDR data is 13 bytes: width and height as 4-byte big-endian numbers, then depth, colour
    // type, and zeros for the compression, filter and interlace methods.
    for (const int value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(value >> shift));
    header.insert(header.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, 0});
    // compressBound gives the worst-case size. compress then lowers size to the bytes it actually
    // wrote, hence the resize. The zlib-format stream is what one IDAT holds.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> stream(size);
    compress(stream.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    stream.resize(size);
    // Chunks go in file order: IHDR, the chunks before the data, one IDAT, the chunks after it,
    // then IEND.
    for (const auto &part : {web_testing::Chunk("IHDR", header), before, web_testing::Chunk("IDAT", stream), after,
                             web_testing::Chunk("IEND", {})})
        file.insert(file.end(), part.begin(), part.end());
    return file;
}

// first is taken by value, so the caller's vector is left unchanged and the copy is returned
// extended.
std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The file with another size in its header (the checksum made to match).
std::vector<uint8_t> WithSize(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
    // After the 8-byte signature, the IHDR chunk's 4-byte length and 4-byte type place width at
    // bytes 16 to 19 and height at bytes 20 to 23, both big-endian.
    for (int i = 0; i < 4; ++i) {
        file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes starting at offset 12, and is
    // stored right after them at bytes 29 to 32.
    const auto crc = static_cast<uint32_t>(crc32(0, &file[12], 17));
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return file;
}

// Each case is decoded through DecodeAsPage. An empty reason means the file must be read;
// otherwise reading must fail with an error that contains the reason.
TEST(PageReading, RefusesDamagedFilesWithAReason) {
    // A 2 x 2 colour picture, rows filtered with None.
    const std::vector<uint8_t> rows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> good = FileOf(2, 2, 8, 2, {}, rows);
    const auto damaged = [&](std::size_t at) {
        std::vector<uint8_t> file = good;
        // Flips one bit inside a chunk's data without updating its CRC. Offset 20 is the header's
        // height. size - 20 lies in the deflated data, because IEND is the last 12 bytes and
        // IDAT's CRC the 4 before them.
        file[at] ^= 0x40;
        return file;
    };
    const auto chunk = [](const char(&type)[5]) { return web_testing::Chunk(type, {1, 2, 3}); };
    std::vector<uint8_t> badCrc = chunk("tEXt");
    // Breaks only this ancillary chunk's CRC; the "damaged ancillary chunk ignored" case requires
    // the file to be read anyway.
    badCrc.back() ^= 1;
    // Two entries, black and white, so index 2 lies past the palette's end.
    const std::vector<uint8_t> palette = web_testing::Chunk("PLTE", {0, 0, 0, 255, 255, 255});
    const struct {
        const char *name;
        std::vector<uint8_t> file;
        const char *reason;  // part of the message; empty when the file is to be read
    } cases[] = {
        {"good", good, ""},
        {"damaged ancillary chunk ignored", FileOf(2, 2, 8, 2, badCrc, rows), ""},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG"},
        {"empty", {}, "not a PNG"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 20), "truncated"},
        {"no end chunk", std::vector<uint8_t>(good.begin(), good.end() - 12), "truncated"},
        {"pixel data damaged", damaged(good.size() - 20), "checksum"},
        {"header damaged", damaged(20), "checksum"},
        {"unknown critical chunk", FileOf(2, 2, 8, 2, chunk("ABCD"), rows), "critical chunk"},
        {"pixel data split", FileOf(2, 2, 8, 2, Joined(web_testing::Chunk("IDAT", {}), chunk("tEXt")), rows), "split"},
        {"palette file without palette", FileOf(2, 2, 8, 3, {}, {0, 0, 1, 0, 1, 0}), "no palette"},
        {"index past the palette", FileOf(2, 2, 8, 3, palette, {0, 0, 1, 0, 2, 0}), "past the end of the palette"},
        {"unknown filter", FileOf(2, 2, 8, 2, {}, {0, 1, 2, 3, 4, 5, 6, 5, 7, 8, 9, 10, 11, 12}), "filter"},
        {"pixel data short", FileOf(2, 2, 8, 2, {}, {0, 1, 2, 3, 4, 5, 6}), "ends early"},
        {"depth PNG lacks", FileOf(2, 2, 4, 2, {}, rows), "colour type and depth"},
        {"no size", FileOf(0, 2, 8, 2, {}, rows), "size"},
        {"more pixels than any picture", WithSize(good, 100000, 100000), "more pixels"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web::DecodedPicture picture;
        std::string error;
        const bool read = web_testing::DecodeAsPage(c.file, &picture, &error);
        // An empty reason marks a file that must be read.
        if (*c.reason == '\0') {
            EXPECT_TRUE(read) << error;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Writes a 1x1 RGB file with gAMA, sRGB and tEXt before the pixel data. ReadPngLayout must keep
// exactly the first two, as byte spans of the file. The page's encoder, given those kept bytes,
// must write both chunks again.
TEST(PageWriting, KeepsTheColourChunksOfTheFileItCameFrom) {
    const std::vector<uint8_t> gamma = web_testing::Chunk("gAMA", {0, 0, 0xB1, 0x8F});
    const std::vector<uint8_t> srgb = web_testing::Chunk("sRGB", {0});
    std::vector<uint8_t> colour = gamma;
    colour.insert(colour.end(), srgb.begin(), srgb.end());
    const std::vector<uint8_t> text = web_testing::Chunk("tEXt", {'a', 0, 'b'});
    std::vector<uint8_t> extra = colour;
    extra.insert(extra.end(), text.begin(), text.end());
    const std::vector<uint8_t> file = web_testing::WritePngRgb8(1, 1, {9, 8, 7}, extra);

    web::PngLayout layout;
    std::string error;
    ASSERT_TRUE(web::ReadPngLayout(file, &layout, &error)) << error;
    std::vector<uint8_t> kept;
    for (const auto &span : layout.kept) kept.insert(kept.end(), &file[span.offset], &file[span.offset] + span.size);
    EXPECT_EQ(kept, colour);  // the text is no colour chunk

    web::DecodedPicture picture;
    ASSERT_TRUE(web_testing::DecodeAsPage(file, &picture, &error)) << error;
    const std::vector<uint8_t> written = web_testing::EncodeAsPage(picture, kept);
    ASSERT_TRUE(web::ReadPngLayout(written, &layout, &error)) << error;
    // The file written from the kept bytes must again hold exactly two kept chunks.
    ASSERT_EQ(layout.kept.size(), 2u);
    // Comparing the whole gAMA+sRGB run from the first kept span requires the two chunks to be
    // written next to each other, in their original order.
    EXPECT_TRUE(std::equal(colour.begin(), colour.end(), &written[layout.kept[0].offset]));
}

}  // namespace
