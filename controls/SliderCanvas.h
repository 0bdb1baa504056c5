// A thin drawing canvas over QPainter with the operations the range slider paints with, so that the
// slider's painting code reads as a sequence of toolkit canvas calls.
//
// Common rules for everything below:
// - Coordinates are client pixels. Rectangles are TRect: left and top inclusive, right and bottom
//   exclusive. Drawing never antialiases: every operation sets whole pixels.
// - Colours are toolkit colours (TColor.h); system colours resolve through the palette given to
//   the constructor at the moment something is drawn.
// - Pen and Brush are plain state, read by the operations that use them, as on the toolkit's
//   canvas: set them, then draw.
#ifndef MORVALEN_CONTROLS_SLIDERCANVAS_H
#define MORVALEN_CONTROLS_SLIDERCANVAS_H

#include "TColor.h"

#include <QPalette>
#include <QString>
#include <Qt>

#include <initializer_list>

class QImage;
class QPainter;

struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPoint &, const TPoint &) = default;
};

struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
    // The centre point, divisions truncating toward zero.
    TPoint CenterPoint() const { return {left + (right - left) / 2, top + (bottom - top) / 2}; }
    TRect Inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    TRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const TRect &, const TRect &) = default;
};

enum class TPenStyle { psSolid, psClear };

struct TCanvasPen {
    TColor Color = clBlack;
    TPenStyle Style = TPenStyle::psSolid;
};

struct TCanvasBrush {
    TColor Color = clWhite;
    Qt::BrushStyle Style = Qt::SolidPattern;  // Qt::NoBrush is the clear brush
};

class TCanvas {
public:
    // Draws through `painter`, which must stay active for the canvas's lifetime.
    TCanvas(QPainter &painter, const QPalette &palette);

    TCanvasPen Pen;
    TCanvasBrush Brush;

    // R in the brush, no outline. A clear brush fills nothing.
    void FillRect(const TRect &r);
    // With a solid pen: outline on the outermost pixels of R in the pen colour, interior in the
    // brush. With the clear pen the brush covers R less its last column and row, as the toolkit's
    // rectangle does; callers pass right + 1 and bottom + 1 where they want the whole area.
    void Rectangle(const TRect &r);
    // One-pixel frame on the outermost pixels of R: top and left edges in `topLeft`, bottom and
    // right edges (with the top-right and bottom-left corners) in `bottomRight`. Then R shrinks by
    // one pixel on every side, so that a second call frames the inside of the first.
    void Frame3D(TRect &r, TColor topLeft, TColor bottomRight);
    // Dotted outline in the pen colour on the outermost pixels of R, every second pixel.
    void DrawFocusRect(const TRect &r);
    // Filled polygon: interior in the brush, outline in the pen.
    void Polygon(std::initializer_list<TPoint> points);
    void SetPixel(int x, int y, TColor color);
    // The pen's line from `from` to `to`; `to` itself is not drawn.
    void Line(TPoint from, TPoint to);
    // Text with its top-left corner at (x, y), in the pen colour, without background.
    void TextOut(int x, int y, const QString &text);
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
    void Draw(int x, int y, const QImage &image);

    QColor Resolve(TColor color) const;

private:
    QPainter &FPainter;
    QPalette FPalette;
};

#endif
