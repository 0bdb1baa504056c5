/*
 * Implements TCanvas by turning each operation into QPainter calls, resolving toolkit colours
 * through the stored palette at draw time. Rectangle, Frame3D, DrawFocusRect, SetPixel and Line
 * fill one-pixel-wide rectangles instead of stroking, so the result never depends on pen geometry.
 * Polygon and TextOut set the painter's pen and brush themselves and restore them afterwards.
 */
#include "SliderCanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstdlib>

TCanvas::TCanvas(QPainter &painter, const QPalette &palette) : FPainter(painter), FPalette(palette) {
    // With antialiasing off, every fill lands on whole pixels; text alone keeps smoothing.
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, true);
}

QColor TCanvas::Resolve(TColor color) const { return ToQColor(color, FPalette); }

void TCanvas::FillRect(const TRect &r) {
    // An empty or inverted rectangle, or the clear brush, draws nothing.
    if (r.Width() <= 0 || r.Height() <= 0 || Brush.Style == Qt::NoBrush) return;
    FPainter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QBrush(Resolve(Brush.Color), Brush.Style));
}

void TCanvas::Rectangle(const TRect &r) {
    if (Pen.Style == TPenStyle::psClear) {
        // Example: {0,0,10,10} with the clear pen fills columns and rows 0..8 only.
        FillRect({r.left, r.top, r.right - 1, r.bottom - 1});
        return;
    }
    if (r.Width() <= 0 || r.Height() <= 0) return;
    // The interior is filled first and the four edges are drawn over it, so the outline's pixels
    // always take the pen colour.
    FillRect(r.Inflated(-1, -1));
    const QColor pen = Resolve(Pen.Color);
    FPainter.fillRect(QRect(r.left, r.top, r.Width(), 1), pen);
    FPainter.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), pen);
    FPainter.fillRect(QRect(r.left, r.top, 1, r.Height()), pen);
    FPainter.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), pen);
}

void TCanvas::Frame3D(TRect &r, TColor topLeft, TColor bottomRight) {
    if (r.Width() > 0 && r.Height() > 0) {
        const QColor a = Resolve(topLeft);
        const QColor b = Resolve(bottomRight);
        // The top and left runs stop one pixel short, leaving the top-right and bottom-left
        // corners to the bottom-right colour.
        FPainter.fillRect(QRect(r.left, r.top, r.Width() - 1, 1), a);
        FPainter.fillRect(QRect(r.left, r.top, 1, r.Height() - 1), a);
        FPainter.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), b);
        FPainter.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), b);
    }
    // The shrink happens even when nothing was drawn, so a second call still steps inward.
    r = r.Inflated(-1, -1);
}

void TCanvas::DrawFocusRect(const TRect &r) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const QColor pen = Resolve(Pen.Color);
    auto dot = [&](int x, int y) {
        // Parity is measured from r's corner, so (left, top) is always lit and adjacent dots
        // alternate.
        if (((x - r.left) + (y - r.top)) % 2 == 0) FPainter.fillRect(QRect(x, y, 1, 1), pen);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    // The side loops skip the first and last rows, which the horizontal loops already covered.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
}

void TCanvas::Polygon(std::initializer_list<TPoint> points) {
    QPolygon polygon;
    for (const TPoint &p : points) polygon << QPoint(p.x, p.y);
    FPainter.save();
    // Width 0 gives Qt's cosmetic one-pixel pen.
    FPainter.setPen(Pen.Style == TPenStyle::psClear ? QPen(Qt::NoPen) : QPen(Resolve(Pen.Color), 0));
    FPainter.setBrush(QBrush(Resolve(Brush.Color), Brush.Style));
    FPainter.drawPolygon(polygon);
    FPainter.restore();
}

void TCanvas::SetPixel(int x, int y, TColor color) { FPainter.fillRect(QRect(x, y, 1, 1), Resolve(color)); }

void TCanvas::Line(TPoint from, TPoint to) {
    if (Pen.Style == TPenStyle::psClear) return;
    const QColor pen = Resolve(Pen.Color);
    // Bresenham, stopping one pixel short of `to`.
    const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
    const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
    int err = dx + dy;
    int x = from.x, y = from.y;
    // Example: (0,0) to (0,5) plots y = 0..4, five pixels; equal endpoints plot none.
    while (x != to.x || y != to.y) {
        FPainter.fillRect(QRect(x, y, 1, 1), pen);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TCanvas::TextOut(int x, int y, const QString &text) {
    FPainter.save();
    FPainter.setPen(Resolve(Pen.Color));
    // drawText places the baseline, so the ascent is added to put the text's top at y.
    FPainter.drawText(QPoint(x, y + QFontMetrics(FPainter.font()).ascent()), text);
    FPainter.restore();
}

int TCanvas::TextWidth(const QString &text) const { return QFontMetrics(FPainter.font()).horizontalAdvance(text); }

// The height comes from the font alone; the text does not affect it.
int TCanvas::TextHeight(const QString &) const { return QFontMetrics(FPainter.font()).height(); }

void TCanvas::Draw(int x, int y, const QImage &image) { FPainter.drawImage(QPoint(x, y), image); }
