// Serving the tool window from GIMP's image.
#include "ToolSession.h"

#include "GimpEffect.h"
#include "SettingsText.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace gimphost {

namespace {

class ToolSession {
public:
    explicit ToolSession(gint32 drawable) : image_(gimp_item_get_image(drawable)), drawable_(drawable) {}

    bool Open(const QString &settings, QString *error) {
        if (!effect_.Open(error, &ToolSession::Callback, reinterpret_cast<intptr_t>(this))) return false;
        // The last call's settings as a start; one the window does not take is left as it is.
        QStringList items;
        QString skipped;
        if (host::SplitSettings(settings, &items, &skipped))
            for (const QString &item : items) effect_.Panel().Set(item, &skipped);
        return true;
    }

    // Serves the window until it closes.
    void Wait() {
        QWidget *window = effect_.Panel().Window();
        if (window == nullptr) return;
        window->show();
        window->raise();
        window->activateWindow();
        QEventLoop loop;
        closed_ = [&loop]() { loop.quit(); };
        // Also when the window goes some other way than by its close request.
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &loop, &QEventLoop::quit);
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        closed_ = nullptr;
        if (effect_.Panel().HasWindow()) Keep();
    }

    QString Kept() const { return settings_; }

private:
    void Keep() { settings_ = host::JoinSettings(effect_.Panel().Settings()); }

    struct KeptPixels {
        std::unique_ptr<DrawableRegion> region;
        std::vector<guint8> pixels;
    };

    static intptr_t Callback(intptr_t context, int32_t request, intptr_t a, intptr_t /*b*/) noexcept {
        if (context == 0) return 0;
        try {
            return reinterpret_cast<ToolSession *>(context)->Serve(request, a);
        } catch (const std::exception &problem) {
            std::fprintf(stderr, "morvalen-gimp: cannot answer request %d: %s\n", static_cast<int>(request),
                         problem.what());
            return 0;
        }
    }

    // The drawable a run paints: the image's active one when the effect can paint it.
    gint32 Target() const {
        const gint32 active = gimp_image_get_active_drawable(image_);
        if (active != -1 && gimp_item_is_drawable(active) &&
            (gimp_drawable_is_rgb(active) || gimp_drawable_is_gray(active)))
            return active;
        return gimp_item_is_valid(drawable_) ? drawable_ : -1;
    }

    // The session's picture from the target's region now; false when there is nothing to paint.
    bool Refresh() {
        const gint32 target = Target();
        if (target == -1) return false;
        effect_.Attach(target);
        return effect_.LoadPicture();
    }

    intptr_t Serve(int32_t request, intptr_t a) {
        host::HostSession &session = effect_.Session();
        switch (request) {
            case RequestOutputImage:
                // A run starts: the picture and the pixels to put back come from the drawable as it is now.
                running_ = false;
                if (!Refresh()) return 0;
                before_ = effect_.Region()->ReadNative();
                running_ = true;
                return session.Answer(request, a);
            case RequestDominantColor: Refresh(); return session.Answer(request, a);
            case RequestSeedingDone: {
                const intptr_t answer = session.Answer(request, a);
                if (running_ && effect_.Region()->ShowColor(session.RunOutput())) gimp_displays_flush();
                return answer;
            }
            case RequestRunDone: {
                const int runs = session.CompletedRuns();
                const intptr_t answer = session.Answer(request, a);
                if (!running_ || session.CompletedRuns() == runs) return answer;
                running_ = false;
                // The drawable shows the seeded picture: the pixels from before go back first, so
                // that GIMP's undo step for the result holds them.
                const DrawableRegion &region = *effect_.Region();
                QString error;
                region.PutBackNative(before_);
                if (region.WriteColor(session.Picture(), &error)) {
                    kept_.push_back({std::make_unique<DrawableRegion>(region), std::move(before_)});
                    if (kept_.size() > kUndoDepth) kept_.pop_front();
                } else {
                    g_message("%s", qPrintable(error));
                }
                before_.clear();
                gimp_displays_flush();
                return answer;
            }
            case RequestUndo:
                if (!kept_.empty()) {
                    QString error;
                    if (!kept_.back().region->WriteNative(kept_.back().pixels, &error))
                        g_message("%s", qPrintable(error));
                    kept_.pop_back();
                    gimp_displays_flush();
                }
                return 0;
            case RequestWindowClosed: {
                Keep();
                const intptr_t answer = session.Answer(request, a);
                if (closed_) closed_();
                return answer;
            }
            default: return session.Answer(request, a);
        }
    }

    static constexpr std::size_t kUndoDepth = 10;

    GimpEffect effect_;
    gint32 image_;
    gint32 drawable_;
    bool running_ = false;
    std::vector<guint8> before_;
    std::deque<KeptPixels> kept_;
    QString settings_;
    std::function<void()> closed_;
};

}  // namespace

bool RunToolWindow(gint32 drawable, const QString &settings, QString *kept, QString *error) {
    ToolSession session(drawable);
    if (!session.Open(settings, error)) return false;
    session.Wait();
    *kept = session.Kept();
    return true;
}

}  // namespace gimphost
