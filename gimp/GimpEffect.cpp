// Hosting the module on a GIMP drawable.
#include "GimpEffect.h"

#include "SettingsText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstring>
#include <utility>

namespace gimphost {

// The first existing path wins, in the order DefaultLocations lists them.
QString LocateModule(QString *error) {
    const QStringList places = host::EffectModule::DefaultLocations();
    for (const QString &place : places)
        if (QFileInfo::exists(place)) return place;
    *error = QStringLiteral("no module found; looked for %1").arg(places.join(QStringLiteral(" and ")));
    return QString();
}

// The QImage format is picked by bpp - 1: bpp 1 and 2 give Grayscale8, 3 gives RGB888, 4 gives
// RGBA8888.
QImage ActivePattern() {
    gchar *name = gimp_context_get_pattern();
    if (name == nullptr) return {};
    gint width = 0, height = 0, bpp = 0, bytes = 0;
    guint8 *data = nullptr;
    const bool found = gimp_pattern_get_pixels(name, &width, &height, &bpp, &bytes, &data);
    // The name is freed as soon as it is used; `data` is freed below on every path.
    g_free(name);
    QImage picture;
    if (found && width > 0 && height > 0 && bpp >= 1 && bpp <= 4 &&
        static_cast<qint64>(bytes) >= qint64{width} * height * bpp) {
        static constexpr QImage::Format kFormats[] = {QImage::Format_Grayscale8, QImage::Format_Grayscale8,
                                                      QImage::Format_RGB888, QImage::Format_RGBA8888};
        // Grey with alpha: the grey bytes alone.
        picture = QImage(width, height, kFormats[bpp - 1]);
        // If QImage could not allocate, its height is 0 and the loop does nothing, so a null
        // picture is returned.
        for (int y = 0; y < picture.height(); ++y) {
            // Source rows are packed at width x bpp bytes; QImage scanlines may be padded, hence
            // the copy row by row.
            const guint8 *from = data + static_cast<std::ptrdiff_t>(y) * width * bpp;
            uchar *to = picture.scanLine(y);
            if (bpp == 2)
                for (int x = 0; x < width; ++x) to[x] = from[2 * x];
            else
                std::memcpy(to, from, static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp));
        }
    }
    g_free(data);
    return picture;
}

// The steps run in order (locate, load, execute, find the window), and the first failure stops the
// rest.
bool GimpEffect::Open(QString *error, HostCallback callback, intptr_t context) {
    const QString path = LocateModule(error);
    if (path.isEmpty()) return false;
    module_ = host::EffectModule::Load(path, error);
    if (!module_) return false;
    // A version mismatch only warns; opening goes on.
    if (!module_->VersionMatches())
        g_message("%s reports protocol version %d, this host speaks %d", qPrintable(module_->Path()),
                  static_cast<int>(module_->Version()), static_cast<int>(kPlugInVersion));
    // The top-level widgets from before Execute let FindToolWindow tell the module's new window
    // apart from those already there.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    // Without a callback, the module's requests go to the host session with the session's own
    // context.
    if (callback == nullptr) {
        callback = &host::HostSession::Callback;
        context = session_.Context();
    }
    module_->Execute(0, callback, context, 1);
    // Lets Qt process the window the module just created before it is looked for.
    QApplication::processEvents();
    panel_ = host::PanelAutomation(host::PanelAutomation::FindToolWindow(before));
    if (!panel_.HasWindow()) {
        *error = QStringLiteral("module %1 opened no tool window named %2")
                     .arg(module_->Path(), QLatin1String(host::PanelAutomation::kWindowName));
        return false;
    }
    return true;
}

bool GimpEffect::Configure(const QString &settings, qint64 seed, QString *error) {
    QStringList items;
    if (!host::SplitSettings(settings, &items, error)) return false;
    // The seed is set before any item; the first item the panel rejects stops the loop with its
    // error.
    if (!panel_.SetSeed(seed, error)) return false;
    for (const QString &item : items) {
        if (!panel_.Set(item, error)) {
            // Rewrites the panel's hint so it names the program the user can run.
            error->replace(QLatin1String("(--list-controls shows them)"),
                           QLatin1String("(morvalen-host --list-controls shows them)"));
            return false;
        }
    }
    // Lets the panel handle the changes just made before anything else runs.
    QApplication::processEvents();
    return true;
}

void GimpEffect::Attach(gint32 drawable) {
    // Replaces any region attached before. The tile is taken from the pattern active at this
    // moment.
    region_ = std::make_unique<DrawableRegion>(drawable);
    session_.SetKeepHistory(false);
    session_.SetContours(true);
    session_.SetTile(ActivePattern());
}

bool GimpEffect::LoadPicture() {
    QImage picture = region_ ? region_->ReadColor() : QImage();
    if (picture.isNull()) return false;
    // std::exchange moves the picture into the session and leaves the local null.
    session_.SetPicture(std::exchange(picture, QImage()));
    return true;
}

bool GimpEffect::Run(QString *error, RunTimes *times) {
    RunTimes spent;
    // No attached region, or a selection that misses it, counts as success.
    if (!region_ || region_->IsEmpty()) return true;  // nothing selected on this drawable: nothing to do
    QElapsedTimer clock;
    clock.start();
    if (!LoadPicture()) {
        *error = QStringLiteral("cannot hold the %1 x %2 pixels of the drawable")
                     .arg(region_->Rect().width())
                     .arg(region_->Rect().height());
        return false;
    }
    spent.read = std::chrono::nanoseconds(clock.nsecsElapsed());
    session_.ResetServingTime();
    // The run counter before the click tells whether this click finished a run: an unchanged count
    // means no picture came back.
    const int runsBefore = session_.CompletedRuns();
    clock.restart();
    // The time around ClickRun is counted as effect time; serving time is measured by the session
    // within it.
    if (!panel_.ClickRun(error)) return false;
    spent.effect = std::chrono::nanoseconds(clock.nsecsElapsed());
    spent.serving = session_.ServingTime();
    // The run's images are released before the write, so they are not held during it.
    session_.ReleaseRunImages();
    if (session_.CompletedRuns() == runsBefore) {
        // The panel's stage text, when there is one, is added to the error to show where the run
        // stopped.
        const QString stage = panel_.StageText();
        *error = QStringLiteral("the run handed back no picture%1")
                     .arg(stage.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(stage));
        return false;
    }
    clock.restart();
    const bool written = region_->WriteColor(session_.Picture(), error);
    spent.write = std::chrono::nanoseconds(clock.nsecsElapsed());
    if (times != nullptr) *times = spent;
    return written;
}

}  // namespace gimphost
