// Painting of TMultiSlider: background, track, focus, thumbs, range, marker, centre thumb, tick
// marks and labels, in that order, through TCanvas. Painting also refreshes FThumbWidth,
// FTrackLength and the three thumb rectangles that the mouse handling hits against.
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
        if (FHorizontal) {
            OnPaintHorizontal(canvas);
            OnPaintLabelsHorizontal(canvas);
        } else {
            OnPaintVertical(canvas);
            OnPaintLabelsVertical(canvas);
        }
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

void TMultiSlider::OnPaintHorizontal(TCanvas &Canvas) {
    const TRect T = GetSliderRect();
    const int q = T.top;
    const int h = T.Height() % 2 == 0 ? T.Height() - 1 : T.Height();
    UpdateThumbGeometry(T);
    const int m = FThumbWidth;
    const int half = m / 2;
    const TColor background = GetParentColor();

    SetSolid(Canvas, background, background);
    Canvas.FillRect(T);

    if (FCtl3D) {
        TRect R{T.left + m, T.top + 3, T.right - m + 1, T.bottom - 3};
        Canvas.Frame3D(R, clBtnShadow, clBtnHighlight);
        Canvas.Frame3D(R, cl3DDkShadow, cl3DLight);
        Canvas.Brush.Color = FColor;
        Canvas.FillRect(R);
    } else {
        SetSolid(Canvas, clBtnText, FColor);
        Canvas.Rectangle({T.left + m, T.top + 4, T.right - m, T.bottom - 4});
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

    FLowThumbRect = {lo - half, q, lo + half, q + h};
    DrawSlider(Canvas, FLowThumbRect, saLow, !FCtl3D || (FDragging && FDragTarget == dtLowThumb));
    FHighThumbRect = {hi - half, q, hi + half, q + h};
    DrawSlider(Canvas, FHighThumbRect, saHigh, !FCtl3D || (FDragging && FDragTarget == dtHighThumb));

    Canvas.Pen.Style = TPenStyle::psClear;
    Canvas.Brush = {FRangeColor, Qt::SolidPattern};
    if (!FShowCenter) {
        Canvas.Rectangle({lo + half, q + 4, hi - half + 1, q + h - 3});
    } else {
        const TRect below{lo + half, q + 5, pC - half + 1, T.bottom - 4};
        if (below.left < below.right) Canvas.Rectangle(below);
        const TRect above{pC - half + m, q + 5, hi - half + 1, T.bottom - 4};
        Canvas.Brush.Color = FRangeColor2;
        if (above.left < above.right) Canvas.Rectangle(above);
    }

    DrawMarker(Canvas, T, lo, hi);

    SetSolid(Canvas, Canvas.Pen.Color, clBtnFace);
    FCenterThumbRect = {pC - half, q, pC - half + m, q + h};
    if (FShowCenter)
        DrawSlider(Canvas, FCenterThumbRect, saCenter, !FCtl3D || (FDragging && FDragTarget == dtCenterThumb));
    Canvas.Brush.Style = Qt::NoBrush;
}

void TMultiSlider::OnPaintVertical(TCanvas &Canvas) {
    const TRect T = GetSliderRect();
    const int q = T.left;
    const int w = T.Width() % 2 == 0 ? T.Width() - 1 : T.Width();
    UpdateThumbGeometry(T);
    const int m = FThumbWidth;
    const int half = m / 2;
    const TColor background = GetParentColor();

    SetSolid(Canvas, background, background);
    Canvas.FillRect(T);

    if (FCtl3D) {
        TRect R{T.left + 3, T.top + m, T.right - 3, T.bottom - m + 1};
        Canvas.Frame3D(R, clBtnShadow, clBtnHighlight);
        Canvas.Frame3D(R, cl3DDkShadow, cl3DLight);
        Canvas.Brush.Color = FColor;
        Canvas.FillRect(R);
    } else {
        SetSolid(Canvas, clBtnText, FColor);
        Canvas.Rectangle({T.left + 4, T.top + m + 1, T.right - 4, T.bottom - m - 1});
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

    FLowThumbRect = {q, lo - half, q + w, lo + half};
    DrawSlider(Canvas, FLowThumbRect, saLow, !FCtl3D || (FDragging && FDragTarget == dtLowThumb));
    FHighThumbRect = {q, hi - half, q + w, hi + half};
    DrawSlider(Canvas, FHighThumbRect, saHigh, !FCtl3D || (FDragging && FDragTarget == dtHighThumb));

    Canvas.Pen.Style = TPenStyle::psClear;
    Canvas.Brush = {FRangeColor, Qt::SolidPattern};
    if (!FShowCenter) {
        Canvas.Rectangle({q + 2, lo + half, q + w - 1, hi - half + 1});
    } else {
        const TRect below{q + 5, lo + half, T.right - 4, pC - half + 1};
        if (below.top < below.bottom) Canvas.Rectangle(below);
        const TRect above{q + 5, pC - half + m, T.right - 4, hi - half + 1};
        Canvas.Brush.Color = FRangeColor2;
        if (above.top < above.bottom) Canvas.Rectangle(above);
    }

    DrawMarker(Canvas, T, lo, hi);

    SetSolid(Canvas, Canvas.Pen.Color, clBtnFace);
    FCenterThumbRect = {q, pC - half, q + w, pC - half + m};
    if (FShowCenter)
        DrawSlider(Canvas, FCenterThumbRect, saCenter, !FCtl3D || (FDragging && FDragTarget == dtCenterThumb));
    Canvas.Brush.Style = Qt::NoBrush;
}

// The marker of VisualMin..VisualMax where it overlaps the selection. It is held to the thumbs'
// inner edges only from outside, so an end whose coordinate falls inside a thumb swaps with the
// edge and the marker covers that part of the thumb.
void TMultiSlider::DrawMarker(TCanvas &Canvas, const TRect &T, int lo, int hi) {
    if (!FVisualMinMax || !(FVisualMin < FPosRight) || !(FVisualMax > FPosLeft)) return;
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
    const int first = std::min(a, b);
    const int last = std::max(a, b);
    const TRect V = FHorizontal ? TRect{first, T.top + 5, last, T.bottom - 4} : TRect{T.left + 5, first, T.right - 4, last};

    if (FVisualMinMaxDither == ds100) {
        Canvas.Brush = {FVisualMinMaxColor, ToQtBrushStyle(FVisualMinMaxStyle)};
        Canvas.Rectangle(V);
        return;
    }
    // Dots on a grid tied to the control's origin along the track and to the marker's edge across
    // it; along the track the grid ends at the screen's work area.
    const int d = DitherStep(FVisualMinMaxDither);
    const QScreen *display = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect work = display ? display->availableGeometry() : QRect(0, 0, V.right, V.bottom);
    if (FHorizontal) {
        const int xEnd = std::min(V.right - 1, work.width());
        for (int x = FirstOnGrid(0, d, V.left); x <= xEnd; x += d)
            for (int y = T.top + 5; y < T.bottom - 5; y += d)
                if (V.Contains(x, y)) Canvas.SetPixel(x, y, FVisualMinMaxColor);
    } else {
        const int yEnd = std::min(V.bottom - 1, work.height());
        for (int x = T.left + 5; x < T.right - 5; x += d)
            for (int y = FirstOnGrid(0, d, V.top); y <= yEnd; y += d)
                if (V.Contains(x, y)) Canvas.SetPixel(x, y, FVisualMinMaxColor);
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
    const int s = FHorizontal ? R.Height() : R.Width();
    const int x0 = R.left;
    const int y0 = R.top;
    const int m = FThumbWidth;
    if (!FShowArrows) return;

    if (FHorizontal) {
        switch (Arrow) {
            case saLow:
                Canvas.Polygon({{x0 + m / 3, y0 + s / 3}, {x0 + m / 3, y0 + 2 * s / 3}, {x0 + 2 * m / 3, y0 + s / 2}});
                break;
            case saHigh:
                Canvas.Polygon({{x0 + 2 * m / 3, y0 + s / 3}, {x0 + 2 * m / 3, y0 + 2 * s / 3}, {x0 + m / 3, y0 + s / 2}});
                break;
            case saCenter: {
                const int k = m / 5 + 1;
                int e = x0 + m / 2 - 2;
                Canvas.Polygon({{e, y0 + 4 * s / 12}, {e, y0 + 8 * s / 12}, {e - k, y0 + s / 2}});
                e = x0 + m / 2;
                Canvas.Polygon({{e, y0 + 4 * s / 12}, {e, y0 + 8 * s / 12}, {e + k, y0 + s / 2}});
                break;
            }
        }
    } else {
        switch (Arrow) {
            case saLow:
                Canvas.Polygon({{x0 + s / 3, y0 + m / 3}, {x0 + 2 * s / 3, y0 + m / 3}, {x0 + s / 2, y0 + 2 * m / 3}});
                break;
            case saHigh:
                Canvas.Polygon({{x0 + s / 3, y0 + 2 * m / 3}, {x0 + 2 * s / 3, y0 + 2 * m / 3}, {x0 + s / 2, y0 + m / 3}});
                break;
            case saCenter: {
                const int k = m / 5 + 1;
                int e = y0 + m / 2 - 1;
                Canvas.Polygon({{x0 + 4 * s / 12, e}, {x0 + 8 * s / 12, e}, {x0 + 6 * s / 12, e - k}});
                e = y0 + m / 2 + 1;
                Canvas.Polygon({{x0 + 4 * s / 12, e}, {x0 + 8 * s / 12, e}, {x0 + 6 * s / 12, e + k}});
                break;
            }
        }
    }
}

// Tick marks at PosMin, PosMin + Frequency, ... up to PosMax, and one more at PosMax itself (drawn
// twice when the steps reach it exactly). `Draw` gets the window coordinate of each tick.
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

void TMultiSlider::OnPaintLabelsHorizontal(TCanvas &Canvas) {
    const TRect S = GetSliderRect();
    Canvas.Pen = {clBtnText, TPenStyle::psSolid};
    Canvas.Brush.Style = Qt::NoBrush;
    int y = S.bottom + 1;

    if (FTickMarks != tmNone) {
        const bool lower = FTickMarks == tmBottomRight || FTickMarks == tmBoth;
        const bool upper = FTickMarks == tmTopLeft || FTickMarks == tmBoth;
        ForEachTick(*this, FFrequency, [&](int x) {
            if (lower) Canvas.Line({x, y}, {x, y + 5});
            if (upper) Canvas.Line({x, 1}, {x, 6});
        });
        const int x = GetWindowCoord(FPosMax);
        if (upper) Canvas.Line({x, 1}, {x, 6});
        if (lower) Canvas.Line({x, y}, {x, y + 5});
        if (lower) y += 6;
    }

    auto centredText = [&](double value) {
        const QString text = GetFormatString(value);
        Canvas.TextOut(GetWindowCoord(value) - Canvas.TextWidth(text) / 2, y, text);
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

void TMultiSlider::OnPaintLabelsVertical(TCanvas &Canvas) {
    const TRect S = GetSliderRect();
    Canvas.Pen = {clBtnText, TPenStyle::psSolid};
    Canvas.Brush.Style = Qt::NoBrush;
    int x = S.right + 1;

    if (FTickMarks != tmNone) {
        const bool right = FTickMarks == tmBottomRight || FTickMarks == tmBoth;
        const bool left = FTickMarks == tmTopLeft || FTickMarks == tmBoth;
        ForEachTick(*this, FFrequency, [&](int y) {
            if (right) Canvas.Line({x, y}, {x + 5, y});
            if (left) Canvas.Line({1, y}, {6, y});
        });
        const int y = GetWindowCoord(FPosMax);
        if (left) Canvas.Line({1, y}, {6, y});
        if (right) Canvas.Line({x, y}, {x + 5, y});
        if (right) x += 8;
    }

    auto centredText = [&](double value) {
        const QString text = GetFormatString(value);
        Canvas.TextOut(x, GetWindowCoord(value) - Canvas.TextHeight(text) / 2, text);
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
