// Checking a drawable before a run.
#include "Paintability.h"

#include "GimpHandles.h"

namespace gimphost {

namespace {

// The item's name between double quotes, the form in which every reason below names a layer or
// group.
std::string Quoted(gint32 item) {
    std::string quoted(1, '"');
    quoted += TakeString(gimp_item_get_name(item));
    quoted += '"';
    return quoted;
}

}  // namespace

// The checks run in a fixed order and the first that fails is returned. Validity comes first
// because every later call needs an existing item.
Paintability CheckPaintable(gint32 drawable) {
    if (drawable < 0 || !gimp_item_is_valid(drawable))
        return {Unpaintable::Gone, "the layer is gone: its image was closed or the layer was deleted"};
    if (!gimp_item_is_drawable(drawable))
        return {Unpaintable::NotDrawable, Quoted(drawable) + " holds no pixels: choose a layer"};
    const std::string name = Quoted(drawable);
    if (gimp_item_is_group(drawable))
        return {Unpaintable::LayerGroup, name +
                                             " is a layer group, whose pixels are those of its layers: choose one "
                                             "of its layers (or merge the group) and run again"};
    if (gimp_drawable_is_indexed(drawable))
        return {Unpaintable::Indexed, name + " has indexed colours: the effect paints RGB and grey (Image > Mode)"};
    // Walks from the drawable up through its parent groups and stops once the id is not positive.
    // A pixel lock on any enclosing group blocks painting just as the layer's own lock does.
    for (gint32 item = drawable; item > 0; item = gimp_item_get_parent(item)) {
        if (!gimp_item_get_lock_content(item)) continue;
        const std::string where =
            item == drawable ? "its pixels are" : "the pixels of its group " + Quoted(item) + " are";
        return {Unpaintable::Locked, name + ": " + where + " locked (Layers dialog: Lock pixels)"};
    }
    // Kind None with an empty reason: the drawable can be painted.
    return {};
}

}  // namespace gimphost
