// The module inside GIMP: the tool window, the host session that answers it from a drawable, and
// one run of the effect on a drawable's region, without a window or from the window's "Run".
#ifndef MORVALEN_GIMP_GIMP_EFFECT_H
#define MORVALEN_GIMP_GIMP_EFFECT_H

#include "DrawableRegion.h"
#include "EffectModule.h"
#include "HostSession.h"
#include "PanelAutomation.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace gimphost {

// Where the time of one run went.
struct RunTimes {
    std::chrono::nanoseconds load{}, read{}, effect{}, serving{}, write{};
};

class GimpEffect {
public:
    // Needs the Qt application. The session is declared first so that the tool window is shut
    // down while the pictures it was lent still live.
    GimpEffect() = default;
    GimpEffect(const GimpEffect &) = delete;
    GimpEffect &operator=(const GimpEffect &) = delete;

    // Finds and loads the module and opens its tool window; false and `error` when any of it
    // fails. The module's requests go to `callback` with `context`, by default straight to the
    // host session.
    bool Open(QString *error, HostCallback callback = nullptr, intptr_t context = 0);

    // Applies a settings text (NAME=VALUE items) and a seed (-1: from the clock) to the tool
    // window; false and `error` naming the first bad item.
    bool Configure(const QString &settings, qint64 seed, QString *error);

    // Answers the module from this drawable: its region is the picture, the contour request gets
    // its edge map and the tile request GIMP's active pattern in grey.
    void Attach(gint32 drawable);

    // Clicks "Run" on the attached drawable and writes the result back; false and `error` when
    // the run gave no picture or GIMP did not take it.
    bool Run(QString *error, RunTimes *times = nullptr);

    // Makes the attached region's current pixels the session's picture; false when there is none.
    bool LoadPicture();

    host::HostSession &Session() { return session_; }
    host::PanelAutomation &Panel() { return panel_; }
    const DrawableRegion *Region() const { return region_.get(); }

private:
    host::HostSession session_;
    std::unique_ptr<host::EffectModule> module_;
    host::PanelAutomation panel_{nullptr};
    std::unique_ptr<DrawableRegion> region_;
};

// The module's file: next to this program, else where the build tree puts it; empty and `error`
// naming the places when there is none.
QString LocateModule(QString *error);

// The active pattern as a picture, null when there is none.
QImage ActivePattern();

}  // namespace gimphost

#endif
