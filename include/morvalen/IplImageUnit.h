// The working-image unit: header creation by kind, the mask drawing pass, float rounding, and
// the moment analysis that places strokes for the stroke rule.
//
// Module state of this unit, one per thread (not reentrant): the drawing surface made by the
// last BeginMaskDrawing, the surface that was current before it, and the last MomentResult.
#ifndef MORVALEN_IMAGING_IPL_IMAGE_UNIT_H
#define MORVALEN_IMAGING_IPL_IMAGE_UNIT_H

#include "morvalen/ImageLibrary.h"

#include <cstdint>

namespace morvalen {

// Kinds of CreateImageHeader.
enum ImageKind : int32_t {
    kColorImage = 0,  // 3 channels, 8-bit, "RGB" / "BGR"
    kGrayImage = 4,   // 1 channel, 8-bit, "GRAY" / "GRAY"
    kFloatImage = 8,  // 1 channel, 32-bit float, "GRAY" / "GRAY"
};

// A new header of the given kind without pixels (allocate them with imaging::AllocateImage or
// imaging::AllocateFloatImage). Null for an unknown kind or a size of zero or less.
imaging::OwnedImage CreateImageHeader(int32_t width, int32_t height, int32_t kind);

// Binds a drawing surface to the pixels of the 8-bit `mask` with the given row stride, makes it
// current and keeps the surface that was current before. Does nothing for an invalid mask.
void BeginMaskDrawing(WorkImage *mask, int32_t rowStride);

// Makes the surface kept by BeginMaskDrawing current again and releases the mask's surface.
void EndMaskDrawing();

// `value` to the nearest integer, halves to even (1.5 -> 2, 2.5 -> 2, -0.5 -> 0). Callers
// holding a double narrow it to float first; that narrowing is part of the result. NaN gives 0;
// values beyond the int32 range give its nearest end.
int32_t RoundToInt(float value);

// The shape of a weight distribution, written by MeasureMoments.
struct MomentResult {
    double strokeWidth = 0.0;   // extent across the main axis
    double strokeLength = 0.0;  // extent along the main axis
    double angle = 0.0;         // main axis in radians, from the x axis towards the y axis
    double spatial[3][3] = {};  // M(i, j), i + j <= 3 ([2][2] not computed)
    double central[3][3] = {};  // U(i, j), same index rule
    double centroidX = 0.0;     // M(1, 0) / M(0, 0)
    double centroidY = 0.0;     // M(0, 1) / M(0, 0)
};

// The unit's MomentResult: what the last MeasureMoments call of PlaceMomentStroke wrote.
MomentResult &LastMomentResult();

// Measures the stroke shape of a 1-channel 8-bit weight picture. True when `result` holds a
// usable shape. False with angle 0 for an invalid picture or one that sums to less than 0.001;
// false with angle pi/2 where the shape's arithmetic gives no finite value.
bool MeasureMoments(const WorkImage *grey, MomentResult &result);

// Weights a windowWidth x windowHeight window of the 3-channel `image` around (centreX, centreY)
// by colour similarity to `referenceColor` (blue, green, red) and distance, measures it, and draws
// the stroke rectangle (filled 255, outlined 0) on the current drawing surface. Returns the result
// of MeasureMoments; false without measuring for an invalid image, no reference colour, or a
// window side of zero or less.
// - The window is moved back inside at the right and bottom edges and then at the left and top
//   ones; what still lies outside the image (a window larger than the image, or the one column or
//   row that the halving of an odd side leaves hanging over the far edge) is cut off: it has no
//   colour and weighs nothing. Window coordinates stay relative to the window's first pixel.
// - A pixel of exactly the reference colour weighs 255 before the distance falloff at every
//   tolerance, 0 included (where the weight formula would divide 0 by 0); at tolerance 0 every
//   other colour weighs 0. Weights are kept within 0..255 (a NaN weight counts as 0).
// - The image's region of interest is set only around the copy of the window and then restored.
bool PlaceMomentStroke(WorkImage *image, const uint8_t *referenceColor, int32_t centreX, int32_t centreY,
                       int32_t windowWidth, int32_t windowHeight, double tolerance, int32_t fixedStrokeWidth);

}  // namespace morvalen

#endif
