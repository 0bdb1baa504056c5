// Painting of TMultiSlider: background, track, focus, thumbs, range, marker, centre thumb, tick
// marks and labels, in that order, through TCanvas. Painting also refreshes FThumbWidth,
// FTrackLength and the three thumb rectangles that the mouse handling hits against.
// Both orientations paint through the same code, which measures along the track and across it;
// the few places where a vertical control is drawn differently say so.
#include "Multislider.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

Qt::BrushStyle ToQtBrushStyle(TMultiSlider::TBrushStyle style) {
    switch (style) {
        case TMultiSlider::bsSolid: return Qt::SolidPattern;
        case TMultiSlider::bsClear: return Qt::NoBrush;
        case TMultiSlider::bsHorizontal: return Qt::HorPattern;
        case TMultiSlider::bsVertical: return Qt::VerPattern;
        case TMultiSlider::bsFDiagonal: return Qt::FDiagPattern;
        case TMultiSlider::bsBDiagonal: return Qt::BDiagPattern;
        case TMultiSlider::bsCross: return Qt::CrossPattern;
        case TMultiSlider::bsDiagCross: return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

int DitherStep(TMultiSlider::TDitherStyle dither) {
    switch (dither) {
        case TMultiSlider::ds50: return 2;
        case TMultiSlider::ds25: return 3;
        case TMultiSlider::ds10: return 4;
        case TMultiSlider::ds100: break;
    }
    return 1;
}

// The first grid point start + n * step at or after `from`.
int FirstOnGrid(int start, int step, int from) {
    if (from <= start) return start;
    return start + (from - start + step - 1) / step * step;
}

// Positions along the track and across it, for either orientation: along is x on a horizontal
// control and y on a vertical one. Painting measures in these and places pixels through here.
struct Axes {
    bool horizontal;

    TPoint Point(int along, int across) const { return horizontal ? TPoint{along, across} : TPoint{across, along}; }
    // [alongFirst, alongEnd) along the track by [acrossFirst, acrossEnd) across it.
    TRect Rect(int alongFirst, int acrossFirst, int alongEnd, int acrossEnd) const {
        return horizontal ? TRect{alongFirst, acrossFirst, alongEnd, acrossEnd}
                          : TRect{acrossFirst, alongFirst, acrossEnd, alongEnd};
    }
    int AlongFirst(const TRect &r) const { return horizontal ? r.left : r.top; }
    int AlongEnd(const TRect &r) const { return horizontal ? r.right : r.bottom; }
    int AcrossFirst(const TRect &r) const { return horizontal ? r.top : r.left; }
    int AcrossEnd(const TRect &r) const { return horizontal ? r.bottom : r.right; }
};

void SetSolid(TCanvas &canvas, TColor pen, TColor brush) {
    canvas.Pen = {pen, TPenStyle::psSolid};
    canvas.Brush = {brush, Qt::SolidPattern};
}

}  // namespace

void TMultiSlider::paintEvent(QPaintEvent *) { Paint(); }

void TMultiSlider::Paint() {
    // Painting runs on the user-interface thread alone, so the canvases need no locking.
    const TRect bounds = GetBoundsRect();
    QPainter control(this);
    control.setBrush(Qt::NoBrush);

    auto paintInto = [&](QPainter &painter) {
        painter.setFont(font());
        TCanvas canvas(painter, palette());
        const TColor background = GetParentColor();
        SetSolid(canvas, background, background);
        canvas.Rectangle(bounds);
        OnPaintStrip(canvas);
        OnPaintLabels(canvas);
    };

    if (!FDoubleBuffered) {
        paintInto(control);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize size(std::max(1, static_cast<int>(std::ceil(bounds.Width() * ratio))),
                     std::max(1, static_cast<int>(std::ceil(bounds.Height() * ratio))));
    if (FBuffer.size() != size) FBuffer = QImage(size, QImage::Format_RGB32);
    FBuffer.setDevicePixelRatio(ratio);
    {
        QPainter buffer(&FBuffer);
        paintInto(buffer);
    }
    control.drawImage(QPoint(0, 0), FBuffer);
}

void TMultiSlider::OnPaintStrip(TCanvas &Canvas) {
    const Axes axes{FHorizontal};
    const TRect T = GetSliderRect();
    const int first = axes.AlongFirst(T);
    const int end = axes.AlongEnd(T);
    const int q = axes.AcrossFirst(T);
    const int qEnd = axes.AcrossEnd(T);
    const int h = (qEnd - q) % 2 == 0 ? qEnd - q - 1 : qEnd - q;
    UpdateThumbGeometry(T);
    const int m = FThumbWidth;
    const int half = m / 2;
    const TColor background = GetParentColor();

    SetSolid(Canvas, background, background);
    Canvas.FillRect(T);

    if (FCtl3D) {
        TRect R = axes.Rect(first + m, q + 3, end - m + 1, qEnd - 3);
        Canvas.Frame3D(R, clBtnShadow, clBtnHighlight);
        Canvas.Frame3D(R, cl3DDkShadow, cl3DLight);
        Canvas.Brush.Color = FColor;
        Canvas.FillRect(R);
    } else {
        // The flat track of a vertical control stops one pixel further from either end.
        const int inset = FHorizontal ? m : m + 1;
        SetSolid(Canvas, clBtnText, FColor);
        Canvas.Rectangle(axes.Rect(first + inset, q + 4, end - inset, qEnd - 4));
    }

    if (hasFocus()) {
        Canvas.Pen = {clBtnText, TPenStyle::psSolid};
        Canvas.DrawFocusRect(T.Inflated(-1, -1));
    }

    const int pL = GetWindowCoord(FPosLeft);
    const int pR = GetWindowCoord(FPosRight);
    const int pC = GetWindowCoord(FPosCenter);
    const int lo = FInverted ? pR : pL;
    const int hi = FInverted ? pL : pR;

    FLowThumbRect = axes.Rect(lo - half, q, lo + half, q + h);
    DrawSlider(Canvas, FLowThumbRect, saLow, !FCtl3D || (FDragging && FDragTarget == dtLowThumb));
    FHighThumbRect = axes.Rect(hi - half, q, hi + half, q + h);
    DrawSlider(Canvas, FHighThumbRect, saHigh, !FCtl3D || (FDragging && FDragTarget == dtHighThumb));

    Canvas.Pen.Style = TPenStyle::psClear;
    Canvas.Brush = {FRangeColor, Qt::SolidPattern};
    if (!FShowCenter) {
        // The undivided range of a vertical control reaches two pixels closer to the strip's sides.
        const int inset = FHorizontal ? 4 : 2;
        Canvas.Rectangle(axes.Rect(lo + half, q + inset, hi - half + 1, q + h - inset + 1));
    } else {
        if (lo + half < pC - half + 1) Canvas.Rectangle(axes.Rect(lo + half, q + 5, pC - half + 1, qEnd - 4));
        Canvas.Brush.Color = FRangeColor2;
        if (pC - half + m < hi - half + 1) Canvas.Rectangle(axes.Rect(pC - half + m, q + 5, hi - half + 1, qEnd - 4));
    }

    DrawMarker(Canvas, T, lo, hi);

    SetSolid(Canvas, Canvas.Pen.Color, clBtnFace);
    FCenterThumbRect = axes.Rect(pC - half, q, pC - half + m, q + h);
    if (FShowCenter)
        DrawSlider(Canvas, FCenterThumbRect, saCenter, !FCtl3D || (FDragging && FDragTarget == dtCenterThumb));
    Canvas.Brush.Style = Qt::NoBrush;
}

// The marker of VisualMin..VisualMax where it overlaps the selection. It is held to the thumbs'
// inner edges only from outside, so an end whose coordinate falls inside a thumb swaps with the
// edge and the marker covers that part of the thumb.
void TMultiSlider::DrawMarker(TCanvas &Canvas, const TRect &T, int lo, int hi) {
    if (!FVisualMinMax || !(FVisualMin < FPosRight) || !(FVisualMax > FPosLeft)) return;
    const Axes axes{FHorizontal};
    const int half = FThumbWidth / 2;
    int a = GetWindowCoord(FVisualMin);
    int b = GetWindowCoord(FVisualMax);
    if (!FInverted) {
        a = std::max(a, lo + half);
        b = std::min(b, hi - half + 1);
    } else {
        a = std::min(a, hi - half);
        b = std::max(b, lo + half + 1);
    }
    const int q = axes.AcrossFirst(T);
    const int qEnd = axes.AcrossEnd(T);
    const TRect V = axes.Rect(std::min(a, b), q + 5, std::max(a, b), qEnd - 4);

    if (FVisualMinMaxDither == ds100) {
        Canvas.Brush = {FVisualMinMaxColor, ToQtBrushStyle(FVisualMinMaxStyle)};
        Canvas.Rectangle(V);
        return;
    }
    // Dots on a grid tied to the control's origin along the track and to the marker's edge across
    // it; along the track the grid ends at the screen's work area.
    const int d = DitherStep(FVisualMinMaxDither);
    const QScreen *display = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect work = display ? display->availableGeometry() : QRect();
    const int workEnd = display ? (FHorizontal ? work.width() : work.height()) : axes.AlongEnd(V);
    const int alongLast = std::min(axes.AlongEnd(V) - 1, workEnd);
    for (int along = FirstOnGrid(0, d, axes.AlongFirst(V)); along <= alongLast; along += d)
        for (int across = q + 5; across < qEnd - 5; across += d) {
            const TPoint p = axes.Point(along, across);
            if (V.Contains(p.x, p.y)) Canvas.SetPixel(p.x, p.y, FVisualMinMaxColor);
        }
}

void TMultiSlider::DrawSlider(TCanvas &Canvas, TRect R, TSliderArrow Arrow, bool Flat) {
    SetSolid(Canvas, clBtnText, clBtnFace);
    if (!Flat) {
        Canvas.FillRect(R);
        TRect frame = R;
        Canvas.Frame3D(frame, cl3DLight, cl3DDkShadow);
        Canvas.Frame3D(frame, clBtnHighlight, clBtnShadow);
    } else {
        Canvas.Rectangle(R);
    }
    Canvas.SetPixel(R.left, R.top, Flat ? clBtnShadow : GetParentColor());
    Canvas.SetPixel(R.left, R.bottom - 1, clBtnShadow);
    Canvas.SetPixel(R.right - 1, R.top, clBtnShadow);
    Canvas.SetPixel(R.right - 1, R.bottom - 1, clBtnShadow);

    SetSolid(Canvas, clBtnText, clBtnText);
    if (!FShowArrows) return;

    // Triangle corners relative to the thumb's first corner: m along the track, s across it.
    const Axes axes{FHorizontal};
    const int m = FThumbWidth;
    const int s = axes.AcrossEnd(R) - axes.AcrossFirst(R);
    auto at = [&](int along, int across) {
        return axes.Point(axes.AlongFirst(R) + along, axes.AcrossFirst(R) + across);
    };
    switch (Arrow) {
        case saLow: Canvas.Polygon({at(m / 3, s / 3), at(m / 3, 2 * s / 3), at(2 * m / 3, s / 2)}); break;
        case saHigh: Canvas.Polygon({at(2 * m / 3, s / 3), at(2 * m / 3, 2 * s / 3), at(m / 3, s / 2)}); break;
        case saCenter: {
            // Two triangles pointing apart; on a vertical control their bases stand one pixel later.
            const int k = m / 5 + 1;
            const int lower = m / 2 - (FHorizontal ? 2 : 1);
            const int upper = m / 2 + (FHorizontal ? 0 : 1);
            Canvas.Polygon({at(lower, 4 * s / 12), at(lower, 8 * s / 12), at(lower - k, s / 2)});
            Canvas.Polygon({at(upper, 4 * s / 12), at(upper, 8 * s / 12), at(upper + k, s / 2)});
            break;
        }
    }
}

// Tick marks at PosMin, PosMin + Frequency, ... up to PosMax, and one more at PosMax itself (drawn
// twice when the steps reach it exactly). `drawTick` gets the window coordinate of each tick.
template <typename DrawTick>
static void ForEachTick(const TMultiSlider &slider, double frequency, DrawTick drawTick) {
    const double min = slider.PosMin();
    const double max = slider.PosMax();
    if (frequency > 0.0) {
        for (double v = min; v <= max;) {
            drawTick(slider.GetWindowCoord(v));
            const double next = v + frequency;
            if (next == v) break;  // a step too small to move the value any further
            v = next;
        }
    } else if (min <= max) {
        // Without a positive distance only the ends get ticks.
        drawTick(slider.GetWindowCoord(min));
    }
}

void TMultiSlider::OnPaintLabels(TCanvas &Canvas) {
    const Axes axes{FHorizontal};
    const TRect S = GetSliderRect();
    Canvas.Pen = {clBtnText, TPenStyle::psSolid};
    Canvas.Brush.Style = Qt::NoBrush;
    int line = axes.AcrossEnd(S) + 1;

    if (FTickMarks != tmNone) {
        const bool after = FTickMarks == tmBottomRight || FTickMarks == tmBoth;
        const bool before = FTickMarks == tmTopLeft || FTickMarks == tmBoth;
        auto tick = [&](int along, int across) {
            Canvas.Line(axes.Point(along, across), axes.Point(along, across + 5));
        };
        ForEachTick(*this, FFrequency, [&](int along) {
            if (after) tick(along, line);
            if (before) tick(along, 1);
        });
        const int along = GetWindowCoord(FPosMax);
        if (before) tick(along, 1);
        if (after) tick(along, line);
        // Labels beside a vertical control keep two pixels more from the ticks.
        if (after) line += FHorizontal ? 6 : 8;
    }

    auto centredText = [&](double value) {
        const QString text = GetFormatString(value);
        const int extent = FHorizontal ? Canvas.TextWidth(text) : Canvas.TextHeight(text);
        const TPoint at = axes.Point(GetWindowCoord(value) - extent / 2, line);
        Canvas.TextOut(at.x, at.y, text);
    };
    if (FShowLabels) {
        centredText(FInverted ? FPosMax : FPosMin);
        centredText(FInverted ? FPosMin : FPosMax);
    }
    if (FShowSliderLabels || FDragging) {
        centredText(FPosLeft);
        centredText(FPosRight);
    }
    if (FShowCenter && (FShowSliderLabels || FDragging)) centredText(FPosCenter);
}
