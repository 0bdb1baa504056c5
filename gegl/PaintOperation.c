/* morvalen:paint, the effect as a GEGL operation: a whole-picture filter in R'G'B'A u8.
 *
 * Every output pixel depends on the whole input, so the operation asks for the input's bounding
 * box whatever region is wanted, caches that box, and paints it once, on one thread. Alpha is
 * kept. The settings are built in three layers: the look (or the control table's defaults),
 * then each typed property whose value differs from the table's default, then the `settings`
 * text. A setting the effect refuses leaves the output equal to the input, with a warning that
 * names it. An infinite input (a pattern, not a picture) passes through.
 *
 * The typed properties take their captions, ranges and defaults from the effect's control table
 * at class initialisation; the key "morvalen-control" names the control each one sets (for an
 * enum, the radio buttons in the order of its values). */

#include <glib/gi18n-lib.h>

#include "PaintBridge.h"

#ifdef GEGL_PROPERTIES

/* clang-format off */
#ifndef MORVALEN_SEEDING_STYLES
#define MORVALEN_SEEDING_STYLES \
  "rbtSeedRandom rbtSeedGrid rbtSeedHigh rbtSeedLow rbtSeedBayer rbtSeedJarvis rbtSeedContour rbtSeedHighPass rbtSeedRange"
/* The radio buttons of the infection colour in the order of MorvalenPaintColorMode's values, so
   that item_of can turn the enum's place into the button it switches on: the third value, filter,
   gives "rbtAverCustom=1". */
#define MORVALEN_COLOR_MODES "rbtAverNo rbtAverTwo rbtAverCustom"
#endif

/* The first value is "none", which BuildSettings takes as the control table's defaults with no
   look applied; every other value's nick comes from PaintLooks.h and is passed to the bridge as
   the look's name. */
enum_start (morvalen_paint_look)
  enum_value (MORVALEN_LOOK_NONE, "none", N_("None"))
#include "PaintLooks.h"
enum_end (MorvalenPaintLook)

/* The values' order is that of MORVALEN_SEEDING_STYLES; the labels are the radio buttons'. */
enum_start (morvalen_paint_seeding)
  enum_value (MORVALEN_SEEDING_RANDOM,    "random",    N_("1. Random seeds"))
  enum_value (MORVALEN_SEEDING_GRID,      "grid",      N_("2. Grid seeds"))
  enum_value (MORVALEN_SEEDING_HIGH,      "high",      N_("3. Double seed high intensity areas (threshold = 128)"))
  enum_value (MORVALEN_SEEDING_LOW,       "low",       N_("4. Double seed low intensity areas (threshold = 128)"))
  enum_value (MORVALEN_SEEDING_BAYER,     "bayer",     N_("5. Seed with dithered original image (Bayer)"))
  enum_value (MORVALEN_SEEDING_JARVIS,    "jarvis",    N_("6. Seed with dithered original image (Jarvis-Judice-Ninke)"))
  enum_value (MORVALEN_SEEDING_CONTOUR,   "contour",   N_("7. Contour seeding"))
  enum_value (MORVALEN_SEEDING_HIGH_PASS, "high-pass", N_("8. High-Pass 3x3 seeding"))
  enum_value (MORVALEN_SEEDING_RANGE,     "range",     N_("9. Range random"))
enum_end (MorvalenPaintSeeding)

enum_start (morvalen_paint_color_mode)
  enum_value (MORVALEN_COLOR_COPY,   "copy",   N_("Use original seed pixel value"))
  enum_value (MORVALEN_COLOR_BLEND,  "blend",  N_("Blend output and input pixel %"))
  enum_value (MORVALEN_COLOR_FILTER, "filter", N_("Apply 3x3 filter"))
enum_end (MorvalenPaintColorMode)

property_enum (look, _("Look"), MorvalenPaintLook, morvalen_paint_look, MORVALEN_LOOK_NONE)
  description (_("A bundled look to start from; the properties below change it where they differ from their defaults"))

property_string (settings, _("Settings"), "")
  description (_("Any control of the tool window as NAME=VALUE items, applied last (the --set language, e.g. edMomentWindow=30 chkContourFix=1)"))

property_seed (seed, _("Random seed"), rand)
  description (_("The same picture, settings and seed paint the same pixels"))

property_enum (seeding, _("Seeding style"), MorvalenPaintSeeding, morvalen_paint_seeding,
               morvalen_radio_default (MORVALEN_SEEDING_STYLES))
  description (_("How the first cells are planted"))
  ui_meta ("morvalen-control", MORVALEN_SEEDING_STYLES)

property_int (seed_window, morvalen_control_caption ("edRadius"), morvalen_control_default ("edRadius"))
  description (_("Distance between seeds, in pixels"))
  value_range (morvalen_control_minimum ("edRadius"), morvalen_control_maximum ("edRadius"))
  ui_range (morvalen_control_minimum ("edRadius"), 100)
  ui_meta ("morvalen-control", "edRadius")

property_string (rules, morvalen_control_caption ("listSack"), morvalen_control_default_text ("listSack"))
  description (_("Rule items of the seed sack, as numbers separated by commas (listSack in --list-controls)"))
  ui_meta ("morvalen-control", "listSack")

property_int (max_iterations, morvalen_control_caption ("edItera"), morvalen_control_default ("edItera"))
  description (_("The most sweeps of the infection stage"))
  value_range (morvalen_control_minimum ("edItera"), morvalen_control_maximum ("edItera"))
  ui_range (morvalen_control_minimum ("edItera"), 2000)
  ui_meta ("morvalen-control", "edItera")

property_enum (color_mode, _("Infection color"), MorvalenPaintColorMode, morvalen_paint_color_mode,
               morvalen_radio_default (MORVALEN_COLOR_MODES))
  description (_("The colour an infected pixel takes"))
  ui_meta ("morvalen-control", MORVALEN_COLOR_MODES)

property_int (blend, morvalen_control_caption ("trackAver"), morvalen_control_default ("trackAver"))
  description (_("With blending: the share of the output pixel"))
  value_range (morvalen_control_minimum ("trackAver"), morvalen_control_maximum ("trackAver"))
  ui_meta ("morvalen-control", "trackAver")

property_int (branching, morvalen_control_caption ("trackBranchProb"), morvalen_control_default ("trackBranchProb"))
  description (_("The chance that a growing cell infects more than one neighbour"))
  value_range (morvalen_control_minimum ("trackBranchProb"), morvalen_control_maximum ("trackBranchProb"))
  ui_meta ("morvalen-control", "trackBranchProb")

property_int (vary_probability, morvalen_control_caption ("trackVaryProb"), morvalen_control_default ("trackVaryProb"))
  description (_("The share of painted pixels whose intensity varies at random"))
  value_range (morvalen_control_minimum ("trackVaryProb"), morvalen_control_maximum ("trackVaryProb"))
  ui_meta ("morvalen-control", "trackVaryProb")

property_int (vary_intensity, morvalen_control_caption ("trackVaryIntensity"), morvalen_control_default ("trackVaryIntensity"))
  description (_("How far a varied pixel's intensity moves at most"))
  value_range (morvalen_control_minimum ("trackVaryIntensity"), morvalen_control_maximum ("trackVaryIntensity"))
  ui_meta ("morvalen-control", "trackVaryIntensity")

property_boolean (replace_uninfected, morvalen_control_caption ("chkInactiveColor"), morvalen_control_default ("chkInactiveColor"))
  description (_("Paint the pixels no cell reached in the colour below"))
  ui_meta ("morvalen-control", "chkInactiveColor")

property_color (uninfected_color, morvalen_control_caption ("colorPicker"), morvalen_control_default_text ("colorPicker"))
  description (_("The colour of the pixels no cell reached, when they are replaced"))
  ui_meta ("morvalen-control", "colorPicker")

property_boolean (eliminate_isolated, morvalen_control_caption ("chkEliminateIsolated"), morvalen_control_default ("chkEliminateIsolated"))
  description (_("With replacing: lone painted pixels take that colour too"))
  ui_meta ("morvalen-control", "chkEliminateIsolated")
/* clang-format on */

#else

#define GEGL_OP_FILTER
#define GEGL_OP_NAME morvalen_paint
#define GEGL_OP_C_SOURCE PaintOperation.c

#include "gegl-op.h"

/* The one painter of this operation; re-renders of a live preview reuse it. */
static MorvalenPainter *painter_of(GeglOperation *operation) {
    /* The painter is made on the first paint and kept in user_data until finalize frees it. */
    GeglProperties *o = GEGL_PROPERTIES(operation);
    /* When morvalen_painter_new returns NULL, user_data stays NULL, so the next paint tries again
       and this one reports "not enough memory". */
    if (o->user_data == NULL) o->user_data = morvalen_painter_new();
    return o->user_data;
}

static void finalize(GObject *object) {
    GeglProperties *o = GEGL_PROPERTIES(object);
    /* The bridge frees with delete, so a painter that was never made (NULL) is fine here. */
    morvalen_painter_free(o->user_data);
    /* Cleared before the parent's finalize runs, so nothing later can reach the freed painter. */
    o->user_data = NULL;
    G_OBJECT_CLASS(gegl_op_parent_class)->finalize(object);
}

static void prepare(GeglOperation *operation) {
    /* The picture's own colour space: no conversion beyond its 8-bit encoding. */
    const Babl *space = gegl_operation_get_source_space(operation, "input");
    /* The same 8-bit, four-channel format on both pads: process reads and writes width * 4 bytes a
       row, which is what the bridge's PictureView with 4 channels expects. */
    const Babl *format = babl_format_with_space("R'G'B'A u8", space);
    gegl_operation_set_format(operation, "input", format);
    gegl_operation_set_format(operation, "output", format);
}

/* The input's bounding box, or `otherwise` when there is none or it is an infinite plane. A
   request for a 64x64 tile of an 800x600 picture gets the whole 800x600 box. */
static GeglRectangle whole_input(GeglOperation *operation, const GeglRectangle *otherwise) {
    const GeglRectangle *box = gegl_operation_source_get_bounding_box(operation, "input");
    if (box == NULL || gegl_rectangle_is_infinite_plane(box)) return *otherwise;
    return *box;
}

/* Whatever region is asked for, the whole input is needed, since every output pixel depends on all
   of it. */
static GeglRectangle get_required_for_output(GeglOperation *operation, const gchar *input_pad,
                                             const GeglRectangle *roi) {
    return whole_input(operation, roi);
}

/* Caching the whole box means the first process call paints everything and the other tiles come
   from that cache, not from new paints. */
static GeglRectangle get_cached_region(GeglOperation *operation, const GeglRectangle *roi) {
    return whole_input(operation, roi);
}

/* One NAME=VALUE item for a typed property, or NULL for a property that sets no control. */
static gchar *item_of(GObject *object, GParamSpec *pspec) {
    /* Only the typed properties carry this key; look, settings and seed have none and give NULL
       here, which typed_items skips. */
    const gchar *control = gegl_param_spec_get_property_key(pspec, "morvalen-control");
    gchar *item = NULL;
    GValue value = G_VALUE_INIT;
    /* Returning before g_value_init means the early exit has no GValue to unset. */
    if (control == NULL || *control == '\0') return NULL;

    g_value_init(&value, G_PARAM_SPEC_VALUE_TYPE(pspec));
    g_object_get_property(object, g_param_spec_get_name(pspec), &value);
    /* Ints and booleans are written as numbers, a boolean as 1 or 0, the way --set writes them. */
    if (G_VALUE_HOLDS_INT(&value))
        item = g_strdup_printf("%s=%d", control, g_value_get_int(&value));
    else if (G_VALUE_HOLDS_BOOLEAN(&value))
        item = g_strdup_printf("%s=%d", control, g_value_get_boolean(&value) ? 1 : 0);
    else if (G_VALUE_HOLDS_STRING(&value))
        item = g_strdup_printf("%s=%s", control, g_value_get_string(&value) ? g_value_get_string(&value) : "");
    else if (G_VALUE_HOLDS_ENUM(&value)) {
        /* The radio button at the value's place in the list turns on. */
        gchar **radios = g_strsplit(control, " ", -1);
        /* The enum's value is its place in the space-split radio list: seeding "grid" (value 1)
           gives "rbtSeedGrid=1". */
        gint chosen = g_value_get_enum(&value);
        /* A value outside the list gives no item, so the effect keeps the radio group as the look
           or table left it. */
        if (chosen >= 0 && (guint)chosen < g_strv_length(radios)) item = g_strdup_printf("%s=1", radios[chosen]);
        g_strfreev(radios);
    } else if (GEGL_IS_COLOR(g_value_get_object(&value))) {
        guint8 rgb[3];
        /* The colour is read as three 8-bit R'G'B' bytes; alpha is dropped. Pure red gives
           "#ff0000". */
        gegl_color_get_pixel(GEGL_COLOR(g_value_get_object(&value)), babl_format("R'G'B' u8"), rgb);
        item = g_strdup_printf("%s=#%02x%02x%02x", control, rgb[0], rgb[1], rgb[2]);
    }
    /* Releases the string or colour object that g_object_get_property put into the GValue. */
    g_value_unset(&value);
    return item;
}

/* The typed properties' items, NULL-terminated; free with g_strfreev. */
static gchar **typed_items(GeglOperation *operation) {
    guint count = 0;
    /* Every property of the class, inherited ones included; those without a "morvalen-control" key
       add nothing. */
    GParamSpec **pspecs = g_object_class_list_properties(G_OBJECT_GET_CLASS(operation), &count);
    GPtrArray *items = g_ptr_array_new();
    for (guint i = 0; i < count; i++) {
        gchar *item = item_of(G_OBJECT(operation), pspecs[i]);
        if (item != NULL) g_ptr_array_add(items, item);
    }
    g_free(pspecs);
    /* The NULL at the end is where BuildSettings' loop over request.items stops. */
    g_ptr_array_add(items, NULL);
    /* FALSE hands back the array of strings instead of freeing it; the caller frees each string
       and the array with g_strfreev. */
    return (gchar **)g_ptr_array_free(items, FALSE);
}

/* `operation` arrives as the request's progress_data; `stage` is the bridge's stage name, such as
   "infecting". */
static void report_progress(void *operation, double fraction, const char *stage) {
    gchar *message = g_strdup_printf("Image Morvalen: %s", stage);
    gegl_operation_progress(operation, fraction, message);
    g_free(message);
}

/* Paints the box in `pixels`; FALSE with a warning when the effect refused. */
static gboolean paint(GeglOperation *operation, guchar *pixels, const GeglRectangle *box, gsize stride) {
    GeglProperties *o = GEGL_PROPERTIES(operation);
    /* The nick of the chosen look, or NULL when no value matches, which BuildSettings treats as
       "none". */
    GEnumValue *look = g_enum_get_value(g_type_class_peek(morvalen_paint_look_get_type()), o->look);
    gchar **items = typed_items(operation);
    /* The bridge cuts its message to fit this buffer, 511 characters and a zero. */
    char why[512] = "";
    /* In the struct's order: look, items, settings, seed, progress callback, and the operation as
       its data. */
    MorvalenPaintRequest request = {look != NULL ? look->value_nick : NULL,
                                    (const char *const *)items,
                                    o->settings,
                                    o->seed,
                                    report_progress,
                                    operation};
    MorvalenPainter *painter = painter_of(operation);
    gboolean painted = FALSE;

    /* Without a painter, nothing is painted and the pixels are left as read. */
    if (painter == NULL)
        g_strlcpy(why, "not enough memory", sizeof why);
    else
        painted = morvalen_painter_paint(painter, &request, pixels, box->width, box->height, stride, why, sizeof why);
    /* The items are only read during the paint call, so they can go once it returns. */
    g_strfreev(items);
    /* Closes the progress bar at 1.0 whether the paint succeeded or not. */
    gegl_operation_progress(operation, 1.0, "");
    /* The bridge leaves the pixels untouched on failure, and process then copies the input, so the
       warning's claim holds. */
    if (!painted) g_warning("morvalen:paint: %s (the picture is left as it was)", why);
    return painted;
}

static gboolean process(GeglOperation *operation, GeglBuffer *input, GeglBuffer *output, const GeglRectangle *result,
                        gint level) {
    const Babl *format = gegl_operation_get_format(operation, "output");
    GeglRectangle box = whole_input(operation, result);
    /* The widening to gsize comes before the multiply, so a wide box cannot overflow int. */
    gsize stride = (gsize)box.width * 4;
    guchar *pixels;

    /* An empty box has nothing to paint; the output is left as it is. */
    if (box.width <= 0 || box.height <= 0) return TRUE;
    /* g_try_malloc_n refuses a height * stride that overflows or cannot be had and returns NULL
       instead of aborting; 10000 x 10000 pixels ask for 400,000,000 bytes. */
    pixels = g_try_malloc_n((gsize)box.height, stride);
    if (pixels == NULL) {
        g_warning("morvalen:paint: no memory for a %d x %d picture (the picture is left as it was)", box.width,
                  box.height);
        /* Without memory to paint, the output is still filled, with the input itself. */
        gegl_buffer_copy(input, &box, GEGL_ABYSS_NONE, output, &box);
        return TRUE;
    }
    /* The whole box in the prepared format, not just the region `result` asks for. */
    gegl_buffer_get(input, &box, 1.0, format, pixels, stride, GEGL_ABYSS_NONE);
    /* Only a painted picture is written; a refused one leaves the output equal to the input. */
    if (paint(operation, pixels, &box, stride))
        gegl_buffer_set(output, &box, 0, format, pixels, stride);
    else
        gegl_buffer_copy(input, &box, GEGL_ABYSS_NONE, output, &box);
    g_free(pixels);
    return TRUE;
}

/* An infinite input has no picture to paint: it passes through unchanged. */
static gboolean operation_process(GeglOperation *operation, GeglOperationContext *context, const gchar *output_prop,
                                  const GeglRectangle *result, gint level) {
    const GeglRectangle *box = gegl_operation_source_get_bounding_box(operation, "input");
    /* Only an infinite bounding box passes through; a missing box goes on to the filter's process,
       where whole_input falls back to the requested region. */
    if (box != NULL && gegl_rectangle_is_infinite_plane(box)) {
        gpointer in = gegl_operation_context_get_object(context, "input");
        /* The output takes ownership of what it is given, so the input buffer gets its own
           reference first. */
        gegl_operation_context_take_object(context, "output", g_object_ref(G_OBJECT(in)));
        return TRUE;
    }
    /* The parent filter's process, which in turn calls `process` above with the buffers. */
    return GEGL_OPERATION_CLASS(gegl_op_parent_class)
        ->process(operation, context, output_prop, result, gegl_operation_context_get_level(context));
}

static void gegl_op_class_init(GeglOpClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GeglOperationClass *operation_class = GEGL_OPERATION_CLASS(klass);
    GeglOperationFilterClass *filter_class = GEGL_OPERATION_FILTER_CLASS(klass);

    object_class->finalize = finalize;
    operation_class->prepare = prepare;
    operation_class->process = operation_process;
    operation_class->get_required_for_output = get_required_for_output;
    operation_class->get_cached_region = get_cached_region;
    /* With threading off, GEGL calls process from one thread, so the single painter and the
       whole-box paint are not split over threads. */
    operation_class->threaded = FALSE;
    /* The filter's process is the painting one; operation_process only decides whether to reach
       it. */
    filter_class->process = process;

    /* clang-format off */
    gegl_operation_class_set_keys(operation_class,
        "name",            "morvalen:paint",
        "title",           _("Image Morvalen"),
        "categories",      "artistic",
        "gimp:menu-path",  "<Image>/Filters/Artistic",
        "gimp:menu-label", _("Image Morvalen..."),
        "description",     _("A painterly effect driven by a cellular automaton: seeds are planted on the "
                             "picture, cells grow by growth rules and paint what they infect. Start from a "
                             "bundled look, change the controls a painter reaches for first, or set any "
                             "control of the tool window as text. Alpha is kept."),
        NULL);
    /* clang-format on */
}

#endif
