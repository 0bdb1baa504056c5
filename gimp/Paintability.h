// Whether the effect can paint a drawable, decided before anything is read or computed: GIMP
// refuses to write into a layer group or into locked pixels only when the result comes back, and
// the effect paints RGB and grey pixels only.
#ifndef MORVALEN_GIMP_PAINTABILITY_H
#define MORVALEN_GIMP_PAINTABILITY_H

#include <libgimp/gimp.h>

#include <string>

namespace gimphost {

// Why a drawable cannot be painted, by kind; a window shows the kind in a few words.
enum class Unpaintable {
    None,         // it can be painted
    Gone,         // no such drawable (its image was closed, or it was deleted)
    NotDrawable,  // an item without pixels (a path)
    LayerGroup,   // a layer group: its pixels are its layers'
    Locked,       // its pixels, or its group's, are locked
    Indexed,      // indexed colours
};

struct Paintability {
    Unpaintable kind = Unpaintable::None;
    std::string reason;  // for the user, naming the layer and what to do; empty when it can be painted
};

Paintability CheckPaintable(gint32 drawable);

}  // namespace gimphost

#endif
