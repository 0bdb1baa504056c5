// The host's side of a module's run: the current picture with its undo history, the host's
// settings a module can ask for (contours on or off, a background tile) and the answers to the
// module's requests.
//
// Requests 1 to 4 answer working images made afresh at request 1 from the current picture; they
// stay alive and unchanged in address until the next request 1, request 0 (the window closed),
// the end of the session or ReleaseRunImages(), so a module may use them for its whole click. After request 25 the
// output image becomes the current picture, and the picture before the run goes on the undo history. Without history, a
// run borrows the picture when nothing else shares its pixels: turned bottom-up they are the colour source, and the
// result goes back into them. Picture() is then null from request 1 until request 25 or the end of the run, when the
// picture comes back as it was if no result did.
#ifndef MORVALEN_HOST_HOST_SESSION_H
#define MORVALEN_HOST_HOST_SESSION_H

#include "HostWorkImage.h"
#include "morvalen/HostProtocol.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace host {

class HostSession {
public:
    // What the session tells the rest of the host; each may be empty.
    struct Listener {
        std::function<void(int32_t request)> requestServed;  // after every request, run images in place
        std::function<void()> pictureChanged;                // the current picture or its history changed
        std::function<void()> windowClosed;                  // request 0
    };

    HostSession();
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    // The request function to hand to PPI_Execute with Context() as its context.
    static intptr_t Callback(intptr_t hostContext, int32_t request, intptr_t a, intptr_t b) noexcept;
    intptr_t Context() { return reinterpret_cast<intptr_t>(this); }
    // One request, as the callback serves it. Never throws; 0 when it cannot answer.
    intptr_t Answer(int32_t request, intptr_t a) noexcept;

    void SetListener(Listener listener) { listener_ = std::move(listener); }
    const Listener &CurrentListener() const { return listener_; }

    // The current picture, in a host format (HostWorkImage.h); a new picture clears the undo history.
    const QImage &Picture() const { return picture_; }
    void SetPicture(const QImage &picture);

    // Without history (the headless job) a finished run writes into the picture's own pixels and
    // nothing is kept for undo.
    void SetKeepHistory(bool keep) { keepHistory_ = keep; }
    bool KeepsHistory() const { return keepHistory_; }

    // Puts `picture` in place of the current one and returns the one it replaced, leaving the undo
    // history alone and telling no one: for runs made aside from the document (recording the
    // growth), which put the document's picture back when they are done.
    QImage ExchangePicture(QImage picture);

    bool CanUndo() const { return !undo_.empty(); }
    // The picture the run that made the current picture started from (every step of the history
    // is a run); null when the current picture is no run's result.
    QImage PictureBeforeLastRun() const { return undo_.empty() ? QImage() : undo_.back(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();

    void SetContours(bool on) { contours_ = on; }
    bool Contours() const { return contours_; }
    // The tile as grey; a null picture removes it.
    void SetTile(const QImage &tile);
    bool HasTile() const { return tile_ != nullptr; }

    // The output image of the current run as a picture (for repainting during a run); null
    // when no run is under way.
    QImage RunOutput() const;
    void ReleaseRunImages();

    // How many runs handed their output back (request 25) since the session began.
    int CompletedRuns() const { return completedRuns_; }
    // Time spent serving requests, the host's own share of a run.
    std::chrono::nanoseconds ServingTime() const { return servingTime_; }
    void ResetServingTime() { servingTime_ = {}; }

private:
    struct RunImages {
        QImage lent;               // the picture whose pixels the source borrows (first: it outlives the images)
        bool pictureLent = false;  // `lent` is the current picture, bottom-up, until the result is back
        std::unique_ptr<HostWorkImage> output, source, nextCell, cell, contour;
        QImage pictureBefore;
    };

    intptr_t Serve(int32_t request, intptr_t a);
    void StartRun();
    void FinishRun();
    bool CanLendPicture() const;
    // Drops the run's images; a borrowed picture comes back first when no result took its place.
    void EndRun();
    void PushHistory(std::deque<QImage> &history, const QImage &picture);

    static constexpr std::size_t kHistoryDepth = 10;

    QImage picture_;
    std::deque<QImage> undo_, redo_;
    bool contours_ = false;
    bool keepHistory_ = true;
    std::unique_ptr<HostWorkImage> tile_;
    std::unique_ptr<RunImages> run_;
    uint32_t dominantColor_ = 0;
    int completedRuns_ = 0;
    std::chrono::nanoseconds servingTime_{};
    Listener listener_;
};

}  // namespace host

#endif
