// Small owners of what libgimp, GLib and GEGL hand out: each frees its object when it goes, the
// way GLib says that object is freed. Move-only, like the unique_ptr they are.
#ifndef MORVALEN_GIMP_GIMP_HANDLES_H
#define MORVALEN_GIMP_GIMP_HANDLES_H

#include <libgimp/gimp.h>

#include <memory>
#include <string>

namespace gimphost {

// A GObject reference (a GeglBuffer): g_object_unref. For a shadow buffer the unref also hands
// its tiles to GIMP, so release it before merging the shadow.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// Memory from g_malloc (strings and arrays libgimp returns): g_free.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
template <typename T>
using GMemory = std::unique_ptr<T, GFree>;

struct ParasiteFree {
    void operator()(GimpParasite *parasite) const { gimp_parasite_free(parasite); }
};
using ParasiteRef = std::unique_ptr<GimpParasite, ParasiteFree>;

// A string libgimp returns, as a std::string (empty for none), freed at once.
inline std::string TakeString(gchar *text) {
    const GMemory<gchar> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace gimphost

#endif
