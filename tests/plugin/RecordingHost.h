// A host in memory for the module's tests: working pictures of one size, an optional contour and
// background tile, and a callback that records every request and answers it from them.
#ifndef MORVALEN_TESTS_RECORDING_HOST_H
#define MORVALEN_TESTS_RECORDING_HOST_H

#include "TestPictures.h"
#include "morvalen/HostProtocol.h"
#include "morvalen/IplImageUnit.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Rows bottom-up in one block: ScanLine(height - 1) is the lowest address. Claim() makes it
// report another size than its rows have, as a careless host's bitmap would; rows it does not
// have are null. Stretch() makes it claim more rows than it has and lie about the last one: its
// address is where the last row of a block that tall would lie, below the rows it has.
class TestBitmap final : public HostBitmap {
public:
    TestBitmap(int32_t width, int32_t height, int32_t bytesPerPixel = 1)
        : width_(width),
          height_(height),
          stride_((width * bytesPerPixel + 3) / 4 * 4),
          pixels_(static_cast<size_t>(stride_) * (height > 0 ? height : 0)),
          claimedWidth_(width),
          claimedHeight_(height) {}

    uint8_t *ScanLine(int32_t row) override {
        if (stretched_ && row == claimedHeight_ - 1 && row >= height_)
            return reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(ScanLine(0)) -
                                               static_cast<uintptr_t>(stride_) * static_cast<uintptr_t>(row));
        if (row < 0 || row >= height_) return nullptr;
        return pixels_.data() + static_cast<size_t>(height_ - 1 - row) * stride_;
    }
    void Unused() override {}
    int32_t GetHeight() override { return claimedHeight_; }
    int32_t GetWidth() override { return claimedWidth_; }

    void Claim(int32_t width, int32_t height) {
        claimedWidth_ = width;
        claimedHeight_ = height;
    }
    void Stretch(int32_t height) {
        claimedHeight_ = height;
        stretched_ = true;
    }

    // Byte (x, y), rows counted in storage order (row 0 at the lowest address).
    uint8_t &At(int32_t x, int32_t y) { return pixels_[static_cast<size_t>(y) * stride_ + x]; }

private:
    int32_t width_, height_, stride_;
    std::vector<uint8_t> pixels_;
    int32_t claimedWidth_, claimedHeight_;
    bool stretched_ = false;
};

struct RecordingHost {
    RecordingHost(int32_t width, int32_t height) : width(width), height(height), outputBitmap(width, height, 3) {
        output = testing_support::MakeImage(width, height, morvalen::kColorImage);
        source = testing_support::MakeImage(width, height, morvalen::kColorImage);
        cell = testing_support::MakeImage(width, height, morvalen::kGrayImage, 77);
        nextCell = testing_support::MakeImage(width, height, morvalen::kGrayImage);
        contour = testing_support::MakeImage(width, height, morvalen::kGrayImage);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t bgr[3] = {static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                                        static_cast<uint8_t>((x + y) % 256)};
                morvalen::imaging::PutPixel(output.get(), x, y, bgr);
                morvalen::imaging::PutPixel(source.get(), x, y, bgr);
                const uint8_t edge = (x == width / 2) ? 255 : 0;
                morvalen::imaging::PutPixel(contour.get(), x, y, &edge);
            }
        }
        answers[0] = {&outputBitmap, output.get()};
        answers[1] = {nullptr, source.get()};
        answers[2] = {nullptr, nextCell.get()};
        answers[3] = {nullptr, cell.get()};
        answers[5] = {nullptr, contour.get()};
    }

    static intptr_t Callback(intptr_t context, int32_t request, intptr_t a, intptr_t b) {
        return reinterpret_cast<RecordingHost *>(context)->Answer(request, a, b);
    }

    intptr_t context() { return reinterpret_cast<intptr_t>(this); }

    intptr_t Answer(int32_t request, intptr_t a, intptr_t) {
        requests.emplace_back(request, a);
        if (onRequest) onRequest(request);
        if (request == nullAnswer) return 0;
        switch (request) {
            case RequestOutputImage:
            case RequestSourceImage:
            case RequestNextCellImage:
            case RequestCellImage: return reinterpret_cast<intptr_t>(&answers[request - 1]);
            case RequestContourImage: return withContour ? reinterpret_cast<intptr_t>(&answers[5]) : 0;
            case RequestBackgroundTile: return tile ? reinterpret_cast<intptr_t>(&*tile) : 0;
            case RequestDominantColor: return reinterpret_cast<intptr_t>(&dominantColor);
            default: return 0;
        }
    }

    std::vector<int32_t> RequestCodes() const {
        std::vector<int32_t> codes;
        for (const auto &request : requests) codes.push_back(request.first);
        return codes;
    }

    int32_t width, height;
    morvalen::imaging::OwnedImage output, source, cell, nextCell, contour;
    TestBitmap outputBitmap;
    HostImage answers[7] = {};
    std::optional<TestBitmap> tile;
    bool withContour = false;
    int32_t nullAnswer = -1;  // the request answered with null, none by default
    uint32_t dominantColor = 0x00336699;
    std::vector<std::pair<int32_t, intptr_t>> requests;
    std::function<void(int32_t)> onRequest;  // runs before the answer
};

#endif
