// Serving a module's requests from the current picture.
#include "HostSession.h"

#include "PictureAnalysis.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace host {

namespace {

// A picture's rows as blue, green, red bytes; pictures here are always in a host format.
ColorRows RowsOf(const QImage &picture) {
    return {picture.constBits(), picture.bytesPerLine(), picture.width(), picture.height(),
            picture.format() == QImage::Format_RGB32 ? 4 : 3};
}

// Turns the rows of a three-byte picture upside down in place, clearing their padding.
void FlipRows(QImage *picture) noexcept {
    uchar *const pixels = picture->bits();
    const qsizetype stride = picture->bytesPerLine();
    const qsizetype rowBytes = static_cast<qsizetype>(picture->width()) * 3;
    for (int top = 0, bottom = picture->height() - 1; top <= bottom; ++top, --bottom) {
        uchar *upper = pixels + top * stride;
        uchar *lower = pixels + bottom * stride;
        std::fill(upper + rowBytes, upper + stride, uchar{0});
        std::fill(lower + rowBytes, lower + stride, uchar{0});
        if (top != bottom) std::swap_ranges(upper, upper + rowBytes, lower);
    }
}

// For the row pairs [first, end) of a three-byte picture whose rows lie `stride` bytes apart (a working
// image's stride): the output's storage rows get the picture's rows bottom-up, the picture's rows are
// turned upside down in place the same way, and the padding of both is cleared. Each pair is read once.
void TurnOverInto(uint8_t *picture, int32_t stride, int32_t width, int32_t height, int32_t first, int32_t end,
                  HostWorkImage &output) noexcept {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3,
                      padding = static_cast<std::size_t>(stride) - rowBytes;
    for (int32_t top = first; top < end; ++top) {
        const int32_t bottom = height - 1 - top;
        uint8_t *upper = picture + static_cast<std::ptrdiff_t>(top) * stride;
        uint8_t *lower = picture + static_cast<std::ptrdiff_t>(bottom) * stride;
        uint8_t *outUpper = output.StorageRow(top), *outLower = output.StorageRow(bottom);
        std::memcpy(outLower, upper, rowBytes);
        std::memset(outLower + rowBytes, 0, padding);
        std::memcpy(outUpper, lower, rowBytes);
        std::memset(outUpper + rowBytes, 0, padding);
        std::memcpy(upper, outUpper, static_cast<std::size_t>(stride));
        if (top != bottom) std::memcpy(lower, outLower, static_cast<std::size_t>(stride));
    }
}

}  // namespace

HostSession::HostSession() = default;
HostSession::~HostSession() = default;

intptr_t HostSession::Callback(intptr_t hostContext, int32_t request, intptr_t a, intptr_t /*b*/) noexcept {
    if (hostContext == 0) return 0;
    return reinterpret_cast<HostSession *>(hostContext)->Answer(request, a);
}

intptr_t HostSession::Answer(int32_t request, intptr_t a) noexcept {
    const auto start = std::chrono::steady_clock::now();
    intptr_t answer = 0;
    try {
        answer = Serve(request, a);
    } catch (const std::exception &error) {
        // A picture too large for memory: the module gets "none" and ends its click.
        std::fprintf(stderr, "morvalen-host: cannot answer request %d: %s\n", static_cast<int>(request), error.what());
        EndRun();
        answer = 0;
    }
    servingTime_ += std::chrono::steady_clock::now() - start;
    try {
        if (listener_.requestServed) listener_.requestServed(request);
    } catch (...) {
        // The listener only repaints; the module must not see an exception.
    }
    return answer;
}

intptr_t HostSession::Serve(int32_t request, intptr_t /*a*/) {
    switch (request) {
        case RequestWindowClosed:
            // No run can follow from a closed window: its pictures are no longer needed.
            EndRun();
            if (listener_.windowClosed) listener_.windowClosed();
            return 0;
        case RequestOutputImage: StartRun(); return run_ ? reinterpret_cast<intptr_t>(run_->output->Answer()) : 0;
        case RequestSourceImage:
        case RequestNextCellImage:
        case RequestCellImage: {
            if (!run_) StartRun();
            if (!run_) return 0;
            HostWorkImage &image = request == RequestSourceImage     ? *run_->source
                                   : request == RequestNextCellImage ? *run_->nextCell
                                                                     : *run_->cell;
            return reinterpret_cast<intptr_t>(image.Answer());
        }
        case RequestContourImage:
            if (!contours_ || !run_) return 0;
            if (!run_->contour) run_->contour = SobelEdgeMap(*run_->source);
            return reinterpret_cast<intptr_t>(run_->contour->Answer());
        case RequestBackgroundTile: return reinterpret_cast<intptr_t>(static_cast<HostBitmap *>(tile_.get()));
        case RequestDominantColor:
            // The count does not depend on the rows' order: a borrowed picture counts as it is.
            dominantColor_ = DominantColor(RowsOf(run_ && run_->pictureLent ? run_->lent : picture_));
            return reinterpret_cast<intptr_t>(&dominantColor_);
        case RequestUndo: Undo(); return 0;
        case RequestRunDone: FinishRun(); return 0;
        default:  // 5, 21 and codes this host does not know: nothing to hand over
            return 0;
    }
}

bool HostSession::CanLendPicture() const {
    // Unshared, so that writing into it surprises nobody; rows as a working image lays them out.
    return !keepHistory_ && undo_.empty() && redo_.empty() && picture_.format() == QImage::Format_BGR888 &&
           picture_.isDetached() &&
           picture_.bytesPerLine() == HostWorkImage::StrideFor(picture_.width(), HostWorkImage::Kind::Color);
}

void HostSession::StartRun() {
    EndRun();  // the previous run's images go before the new ones take their memory
    if (picture_.isNull()) return;
    auto run = std::make_unique<RunImages>();
    const int32_t width = picture_.width(), height = picture_.height();
    const bool lend = CanLendPicture();
    run->output = lend ? std::make_unique<HostWorkImage>(width, height, HostWorkImage::Kind::Color,
                                                         HostWorkImage::Fill::Overwritten)
                       : MakeColorImage(picture_);
    run->nextCell = std::make_unique<HostWorkImage>(width, height, HostWorkImage::Kind::Gray);
    run->cell = std::make_unique<HostWorkImage>(width, height, HostWorkImage::Kind::Gray);
    if (lend) {
        // One picture less in memory: the source is the picture itself rather than a copy.
        run->source = std::make_unique<HostWorkImage>(picture_.bits(), width, height, HostWorkImage::Kind::Color);
        run->lent = std::exchange(picture_, QImage());
        run->pictureLent = true;
    } else {
        run->source = std::make_unique<HostWorkImage>(width, height, HostWorkImage::Kind::Color,
                                                      HostWorkImage::Fill::Overwritten);
        run->pictureBefore = picture_;
    }
    // Every image's memory mapped in, and the colour rows put in place, on every core while the module waits:
    // the output (and a copy of it as the source), or the borrowed picture turned bottom-up and copied out.
    HostWorkImage &output = *run->output, &nextCell = *run->nextCell, &cell = *run->cell;
    uint8_t *const lent = run->pictureLent ? run->lent.bits() : nullptr;
    HostWorkImage *const source = run->pictureLent ? nullptr : run->source.get();
    const int32_t stride = output.Stride();
    const int64_t pairs = (height + 1) / 2;  // rows y and height - 1 - y, the middle row alone
    SplitAcrossCores(pairs, 2 * (2 * int64_t{stride} + nextCell.Stride() + cell.Stride()),
                     [&](int64_t firstPair, int64_t endPair) {
                         const auto first = static_cast<int32_t>(firstPair), end = static_cast<int32_t>(endPair);
                         nextCell.Prefault(2 * first, 2 * end);
                         cell.Prefault(2 * first, 2 * end);
                         if (source != nullptr) {
                             source->Prefault(2 * first, 2 * end);
                             const int32_t rows = std::min(2 * end, height) - 2 * first;
                             std::memcpy(source->StorageRow(2 * first), output.StorageRow(2 * first),
                                         static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
                             return;
                         }
                         output.Prefault(first, end);
                         output.Prefault(height - end, height - first);
                         TurnOverInto(lent, stride, width, height, first, end, output);
                     });
    run_ = std::move(run);
}

void HostSession::EndRun() {
    if (run_ && run_->pictureLent && picture_.isNull()) {
        FlipRows(&run_->lent);
        picture_ = std::exchange(run_->lent, QImage());
    }
    run_.reset();
}

void HostSession::FinishRun() {
    if (!run_) return;
    if (run_->pictureLent && picture_.isNull()) {
        // The result goes into the borrowed pixels; the run still holds them for its source.
        run_->pictureLent = false;
        picture_ = std::exchange(run_->lent, QImage());
        CopyInto(*run_->output, &picture_);
        run_->lent = picture_;
        ++completedRuns_;
        if (listener_.pictureChanged) listener_.pictureChanged();
        return;
    }
    if (!keepHistory_) {
        run_->pictureBefore = QImage();  // the picture is then the only holder of its pixels
        if (CopyInto(*run_->output, &picture_)) {
            ++completedRuns_;
            if (listener_.pictureChanged) listener_.pictureChanged();
            return;
        }
    }
    QImage result = ToPicture(*run_->output);
    if (result.isNull()) return;
    // The effect changes pixels, not what the file said about them: colour profile and resolution stay.
    result.setColorSpace(picture_.colorSpace());
    result.setDotsPerMeterX(picture_.dotsPerMeterX());
    result.setDotsPerMeterY(picture_.dotsPerMeterY());
    if (keepHistory_) {
        PushHistory(undo_, run_->pictureBefore);
        redo_.clear();
    }
    picture_ = std::move(result);
    ++completedRuns_;
    if (listener_.pictureChanged) listener_.pictureChanged();
}

QImage HostSession::RunOutput() const { return run_ ? ToPicture(*run_->output) : QImage(); }

void HostSession::ReleaseRunImages() { EndRun(); }

void HostSession::SetPicture(const QImage &picture) {
    picture_ = ToDocumentFormat(picture);
    undo_.clear();
    redo_.clear();
    if (listener_.pictureChanged) listener_.pictureChanged();
}

void HostSession::PushHistory(std::deque<QImage> &history, const QImage &picture) {
    history.push_back(picture);
    if (history.size() > kHistoryDepth) history.pop_front();
}

void HostSession::Undo() {
    if (undo_.empty()) return;
    PushHistory(redo_, picture_);
    picture_ = undo_.back();
    undo_.pop_back();
    if (listener_.pictureChanged) listener_.pictureChanged();
}

void HostSession::Redo() {
    if (redo_.empty()) return;
    PushHistory(undo_, picture_);
    picture_ = redo_.back();
    redo_.pop_back();
    if (listener_.pictureChanged) listener_.pictureChanged();
}

QImage HostSession::ExchangePicture(QImage picture) {
    picture = ToDocumentFormat(picture);
    picture_.swap(picture);
    return picture;
}

void HostSession::SetTile(const QImage &tile) { tile_ = tile.isNull() ? nullptr : MakeGrayImage(tile); }

}  // namespace host
