// One run of the effect on a drawable without a window: non-interactive calls, scripts and
// Filters > Repeat. The effect library paints the drawable's region in this process, with GIMP's
// progress, and the result goes back as one undo step. No Qt and no display are involved.
#ifndef MORVALEN_GIMP_FILTER_RUN_H
#define MORVALEN_GIMP_FILTER_RUN_H

#include "morvalen/EffectControls.h"

#include <libgimp/gimp.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace gimphost {

// Where the time of a run went.
struct FilterTimes {
    std::chrono::nanoseconds read{}, paint{}, write{};
};

// Paints the drawable's region (the selection's part of it) with `settings` and `seed` (-1: from
// the clock), the contour map of the region and GIMP's active pattern as the background tile, as
// morvalen-host --batch --contours --tile paints a picture. Nothing to paint (the selection misses
// the drawable) is no failure. False and `error` when the run gave no picture or GIMP did not take
// it; the drawable is then as it was. The caller has checked the drawable (CheckPaintable).
bool PaintDrawable(gint32 drawable, const morvalen::effect::Settings &settings, int32_t seed, std::string *error,
                   FilterTimes *times = nullptr);

}  // namespace gimphost

#endif
