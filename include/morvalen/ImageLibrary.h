// The image library: every pixel operation the effect uses outside the automaton's own loops,
// over WorkImage headers (see morvalen/HostProtocol.h for the header layout).
//
// What holds for every operation here:
// - Rows are counted in storage order: row 0 is the row at `imageData`, coordinates are
//   (x = column, y = row). Rows are padded to a multiple of 4 bytes; `widthStep` is the stride.
//   No operation flips rows.
// - Pixel kinds: 8-bit unsigned with 1 or 3 channels (blue, green, red), or 32-bit float with
//   1 channel. Each operation states the kinds it takes.
// - Validation happens once, at the entry: a null image, a null pixel pointer, a size of zero or
//   less, a stride too short for the row, a kind the operation does not take, a source and a
//   destination of different sizes, or a source and destination whose pixels overlap without
//   being the very same pixels make the operation do nothing and report false (0.0 for NormL1).
//   No operation reads or writes outside an image, whatever it is given.
// - Source and destination may be the same image where an operation says "in place allowed";
//   elsewhere they must not overlap.
// - Only the pixels of each row are read or written, never the padding after them.
// - Only CopyImage honours regions of interest; every other operation works on whole images.
// - Images created here are owned through OwnedImage (RAII). Headers laid over someone else's
//   memory never free that memory.
#ifndef MORVALEN_IMAGING_IMAGE_LIBRARY_H
#define MORVALEN_IMAGING_IMAGE_LIBRARY_H

#include "morvalen/HostProtocol.h"

#include <cstdint>
#include <memory>

namespace morvalen::imaging {

// ---- Ownership --------------------------------------------------------------------------------

// Releases an image created by this library: its header and the pixel block the library
// allocated for it. Pixel memory the library did not allocate is never freed.
struct ImageReleaser {
    void operator()(WorkImage *image) const noexcept;
};
using OwnedImage = std::unique_ptr<WorkImage, ImageReleaser>;

using OwnedRoi = std::unique_ptr<ImageRoi>;

// ---- Headers and pixel memory -----------------------------------------------------------------

// A new header without pixels: the given channels (1 or 3), depth (8 or 32), colour model and
// channel sequence (up to 4 characters each), data order 0, origin 1 (bottom-left), alignment 4,
// and widthStep = the row padded to a multiple of 4 bytes. Null for a size of zero or less, an
// unsupported kind, or pixel memory larger than 2 GiB.
OwnedImage CreateHeader(int32_t channels, int32_t depth, const char *colorModel, const char *channelSeq, int32_t width,
                        int32_t height);

// Allocates the pixels of an 8-bit header made by this library (imageData, imageDataOrigin,
// imageSize), filled with `value` when `fill` is set. Memory already allocated for the header
// is released first. False for a header this library did not make or of the wrong depth.
bool AllocateImage(WorkImage *image, bool fill, uint8_t value);

// The same for a 32-bit float header.
bool AllocateFloatImage(WorkImage *image, bool fill, float value);

// A new allocated image of the same kind and size with a copy of the pixels (the whole image;
// a region of interest is not copied). Null when `image` is not a valid image.
OwnedImage CloneImage(const WorkImage *image);

// The parts of an image that DeallocateImage releases; the values are bits of a mask.
enum class ReleaseParts : int32_t {
    HeaderOnly = 1,   // the header; the pixels it points at stay untouched
    Pixels = 2,       // the pixel block the library allocated for the header; the header stays
    Everything = 31,  // the header and the pixel block the library allocated for it
};

// Owns a pixel block that the library allocated, once the header made for it has gone.
struct PixelBlockReleaser {
    void operator()(uint8_t *pixels) const noexcept;
};
using OwnedPixels = std::unique_ptr<uint8_t, PixelBlockReleaser>;

// Releases the asked parts of a header made by this library. Pixels the library did not allocate
// are never freed. A header released without the pixel block the library allocated for it hands
// the block to the caller: the result owns it (dropping the result frees it); otherwise the result
// is null. Pixels released alone leave the header without pixels (null pixel pointers, size 0),
// ready for a new allocation. A null image, or a header the library did not make, is left alone.
OwnedPixels DeallocateImage(WorkImage *image, ReleaseParts parts);

// Releases an image made and allocated by this library (header and pixels).
void ReleaseImage(WorkImage *image);

// ---- Regions of interest ----------------------------------------------------------------------

// A region (channel 0 = all channels). The caller attaches it with `image->roi = roi.get()` and
// clears that field again before the region goes.
OwnedRoi CreateRoi(int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height);
void SetRoi(ImageRoi *roi, int32_t channel, int32_t x, int32_t y, int32_t width, int32_t height);
void DeleteRoi(OwnedRoi &roi);

// ---- Copy, set, pixel access ------------------------------------------------------------------

// Copies pixels between two images of the same channels and depth. When the source has a region
// of interest only that part is read; when the destination has one only that part is written.
// The copied block is the smaller of the two regions (whole image where there is none), placed
// at each region's origin, and clipped to both images: a region that overhangs an image copies
// only what lies inside. Source and destination may be different sizes.
bool CopyImage(const WorkImage *src, WorkImage *dst);

// Sets every byte of every pixel of an 8-bit image to `value` (0..255), or every pixel of a
// float image to `value` as a float.
bool SetImage(WorkImage *image, int32_t value);

// Reads the pixel at (x, y): 1 or 3 bytes for an 8-bit image, one float for a float image.
// False (buffer untouched) outside the image.
bool GetPixel(const WorkImage *image, int32_t x, int32_t y, void *pixel);

// Writes the pixel at (x, y) from a buffer laid out as for GetPixel. False outside the image.
bool PutPixel(WorkImage *image, int32_t x, int32_t y, const void *pixel);

// ---- Point operations (8-bit, 1 or 3 channels, same kind and size; in place allowed) ----------

// dst = src XOR value, byte by byte.
bool XorConstant(const WorkImage *src, WorkImage *dst, uint8_t value);

// dst = 0 where src < level, else 255, byte by byte. A level of 0 or less gives all 255,
// above 255 all 0.
bool Threshold(const WorkImage *src, WorkImage *dst, int32_t level);

// ---- Conversions and filters ------------------------------------------------------------------

// Intensity of a 3-channel 8-bit image into a 1-channel 8-bit image of the same size, with the
// ITU-R BT.601 luma weights Y = 0.299 R + 0.587 G + 0.114 B, rounded to nearest (fixed point,
// weights in 1/16384). Not in place.
bool ColorToGray(const WorkImage *src, WorkImage *dst);

// 3x3 high-pass of a 1-channel 8-bit image into another of the same size: the 8-neighbour
// Laplacian 8 c - (sum of the 8 neighbours), saturated to 0..255. Borders replicate the edge
// pixels. Not in place.
bool HighPass3x3(const WorkImage *src, WorkImage *dst);

// L1 norm of an 8-bit image (1 or 3 channels): the sum of all pixel values, as a double.
// 0.0 for an invalid image.
double NormL1(const WorkImage *image);

enum class DitherKind : int32_t {
    JarvisJudiceNinke = 4,  // error diffusion with the 12-neighbour weights 7 5 / 3 5 7 5 3 / 1 3 5 3 1, /48
    Bayer = 16,             // ordered dither with the 8x8 Bayer matrix
};

// Two-level dithering of a 1-channel 8-bit image into another of the same size: every
// destination pixel is 0 or 255, and a flat grey keeps its mean level. Not in place.
// - Bayer: pixel p at (x, y) becomes 255 where p / 255 > (b + 1/2) / 64, b = the matrix entry at
//   (x mod 8, y mod 8) of the classic recursive 8x8 Bayer matrix (first row 0 32 8 40 2 34 10 42).
// - Jarvis-Judice-Ninke: pixels in storage order, each row left to right (no serpentine); a pixel
//   plus the error it received, rounded to a whole level, becomes 255 at 128 or more, else 0; its
//   error goes to the 12 neighbours ahead with the weights above. Error that would fall outside
//   the image is dropped.
bool DitherTwoLevel(const WorkImage *src, WorkImage *dst, DitherKind kind);

// Box blur of an 8-bit image (1 or 3 channels) into another of the same kind and size: each
// pixel becomes the mean of the boxWidth x boxHeight box whose anchor (anchorX, anchorY) lies on
// it, i.e. columns x - anchorX .. x - anchorX + boxWidth - 1 and the rows likewise, rounded to
// nearest with halves up. Borders replicate the edge pixels, also for boxes larger than the
// image. The cost does not grow with the box size. In place allowed. False for a box of zero or
// less, an anchor outside the box, or a box of more than 16843009 pixels (whose sum could
// overflow 32 bits).
bool BoxBlur(const WorkImage *src, WorkImage *dst, int32_t boxWidth, int32_t boxHeight, int32_t anchorX,
             int32_t anchorY);

// ---- Moments ----------------------------------------------------------------------------------

// Moments of a 1-channel 8-bit image up to order 3, caller storage. Index [m][n] with m + n <= 3
// holds x^m y^n moments (x = column, y = row in storage order, (0, 0) at the first pixel).
struct MomentState {
    double spatial[4][4] = {};
    double central[4][4] = {};
};

// Computes all moments with m + n <= 3: spatial ones exactly (integer sums), the central ones of
// order 2 as one division of an exact integer by M(0,0), so that central moments that are equal
// are equal to the last bit, and those of order 3 by the binomial expansion about the centroid.
// (Pictures more than 16384 pixels wide or high are summed in double precision.) False (state
// cleared) for an invalid image.
bool ComputeMoments(const WorkImage *grey, MomentState &state);

// M(m, n) = sum of x^m y^n value; 0.0 when m + n > 3 or either is negative.
double SpatialMoment(const MomentState &state, int32_t m, int32_t n);

// U(m, n) = the same about the centroid (0 when the image sums to 0).
double CentralMoment(const MomentState &state, int32_t m, int32_t n);

// ---- Drawing surface over 8-bit memory --------------------------------------------------------

struct DrawPoint {
    int32_t x, y;
};

// A drawing target over existing 8-bit pixel memory it does not own. Drawing writes the current
// colour straight into that memory and clips to width x height.
class DrawSurface {
public:
    DrawSurface(int32_t width, int32_t height, int32_t rowStride, uint8_t *pixels);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint8_t color() const { return color_; }
    void setColor(uint8_t color) { color_ = color; }

    // Fills the polygon given by `count` vertices offset by (dx, dy), by the even-odd rule:
    // a pixel is inside when its centre is (scanline fill, edges included at the top and left).
    void fillPolygon(int32_t count, const DrawPoint *vertices, int32_t dx, int32_t dy);

    // One-pixel-wide Bresenham segments through the points in order, both ends drawn: one pixel
    // per step of a segment's longer axis, the one nearest the line (halves away from the
    // segment's start). The work per segment is bounded by the surface size, however far
    // outside the points lie.
    void drawPolyline(int32_t count, const DrawPoint *points);

private:
    void plot(int32_t x, int32_t y);
    void drawSegment(DrawPoint from, DrawPoint to);
    void span(int32_t y, int32_t x0, int32_t x1);

    int32_t width_, height_, stride_;
    uint8_t *pixels_;
    uint8_t color_ = 0;
};

// A surface over `pixels`; bitsPerPixel must be 8. Null for a size of zero or less, a stride
// shorter than the width, null pixels or another depth.
std::unique_ptr<DrawSurface> CreateDrawSurface(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowStride,
                                               uint8_t *pixels);

// Makes `surface` (or none) current on the calling thread and returns the surface that was current
// there before; each thread has its own.
DrawSurface *MakeCurrentSurface(DrawSurface *surface);

// The colour, polygon and polyline operations act on the current surface; without one they do
// nothing.
void SetDrawColor(uint8_t color);
void FillPolygon(int32_t count, const DrawPoint *vertices, int32_t dx, int32_t dy);
void DrawPolyline(int32_t count, const DrawPoint *points);

}  // namespace morvalen::imaging

#endif
