/* The effect library as the GEGL operation sees it: a few C functions over morvalen::effect.
 *
 * Controls are named as the tool window names them (edItera, rbtSeedGrid, listSack, ...), and
 * values are written as --set writes them. No function throws or aborts: an unknown control
 * gives its own name as caption and zeros, and a failed paint returns a message and leaves the
 * pixels as they were. Returned strings live as long as the loaded operation. */
#ifndef MORVALEN_GEGL_PAINT_BRIDGE_H
#define MORVALEN_GEGL_PAINT_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the control table says of one control: its caption as a dialog label (a capital first,
 * without the colon after a label or the star that points at the window's note on contours), its
 * range and default as numbers, and its default as --set writes it. */
const char *morvalen_control_caption(const char *control);
int morvalen_control_minimum(const char *control);
int morvalen_control_maximum(const char *control);
int morvalen_control_default(const char *control);
const char *morvalen_control_default_text(const char *control);

/* The place of the radio button that is on by default in a space-separated list of radio
 * buttons of one group, or 0. */
int morvalen_radio_default(const char *radios);

/* Keeps what repeated paints of one operation can share. NULL when memory is short. */
typedef struct MorvalenPainter MorvalenPainter;
MorvalenPainter *morvalen_painter_new(void);
void morvalen_painter_free(MorvalenPainter *painter);

/* Called with the whole job's fraction done (0 to 1) and the stage's name. */
typedef void (*MorvalenProgress)(void *data, double fraction, const char *stage);

typedef struct MorvalenPaintRequest {
    const char *look;         /* a bundled look's name; NULL or "none": the table's defaults */
    const char *const *items; /* NAME=VALUE, NULL-terminated; an item equal to the table's
                                 default is skipped, so that it does not undo the look */
    const char *settings;     /* the --set language, applied last; may be NULL */
    uint32_t seed;
    MorvalenProgress progress; /* may be NULL */
    void *progress_data;
} MorvalenPaintRequest;

/* Paints an 8-bit RGBA picture in place (rows `stride` bytes apart, alpha left as it is), with
 * the contour map the hosts compute when the settings read it. Returns 1 when painted; else 0 with a message naming the
 * setting or the reason in `message`, and the pixels untouched. */
int morvalen_painter_paint(MorvalenPainter *painter, const MorvalenPaintRequest *request, uint8_t *rgba, int32_t width,
                           int32_t height, size_t stride, char *message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
