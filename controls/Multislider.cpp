// TMultiSlider: construction, properties and geometry.
#include "Multislider.h"

#include "AppMessageHook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>

#include <algorithm>
#include <cmath>
#include <cstdio>

TMultiSlider::TMultiSlider(QWidget *parent) : QWidget(parent) {
    resize(200, 21);
    setFocusPolicy(Qt::StrongFocus);
}

TMultiSlider::~TMultiSlider() { ReleaseApplicationHook(); }

// Gives the application hook back to whoever had it before this control took it; does nothing
// when the control does not hold it (someone else has set a hook since). The focus handling
// (MultisliderInput.cpp) takes the hook; the control gives it back on losing the focus and when
// it is destroyed, so the giving back lives here with the control's lifetime.
void TMultiSlider::ReleaseApplicationHook() {
    if (ApplicationMessageHook() == this) SetApplicationMessageHook(FSavedAppMessage);
    FSavedAppMessage = nullptr;
}

void TMultiSlider::SetDProperty(int Index, double Value) {
    switch (Index) {
        case 0: FPosMin = Value; break;
        case 1: FPosMax = Value; break;
        case 2: FPosLeft = Value; break;
        case 3: FPosRight = Value; break;
        case 4: FVisualMin = Value; break;
        case 5: FVisualMax = Value; break;
        case 12: FPosCenter = Value; break;
        case 22: FFrequency = Value; break;
        default: break;
    }
    update();
}

double TMultiSlider::GetDProperty(int Index) const {
    switch (Index) {
        case 0: return FPosMin;
        case 1: return FPosMax;
        case 2: return FIntegerValues ? std::floor(FPosLeft) : FPosLeft;
        case 3: return FIntegerValues ? std::ceil(FPosRight) : FPosRight;
        case 4: return FVisualMin;
        case 5: return FVisualMax;
        case 12: return FIntegerValues ? std::nearbyint(FPosCenter) : FPosCenter;
        default: return 0.0;
    }
}

void TMultiSlider::SetBProperty(int Index, bool Value) {
    bool resize = false;
    switch (Index) {
        case 6: FDragging = Value; break;
        case 7: FHorizontal = Value; break;
        case 8: FVisualMinMax = Value; break;
        case 13: FShowCenter = Value; break;
        case 14: FInverted = Value; break;
        case 17: FCtl3D = Value; break;
        case 18: FIntegerValues = Value; break;
        case 19:
            FAutoSize = Value;
            resize = true;
            break;
        case 20: FShowArrows = Value; break;
        case 21:
            FShowLabels = Value;
            resize = true;
            break;
        case 23:
            FShowSliderLabels = Value;
            resize = true;
            break;
        case 25: FDoubleBuffered = Value; break;
        default: break;
    }
    if (resize) Resize();
    update();
}

void TMultiSlider::SetCProperty(int Index, TColor Value) {
    switch (Index) {
        case 9: FColor = Value; break;
        case 10: FRangeColor = Value; break;
        case 11: FVisualMinMaxColor = Value; break;
        case 15: FRangeColor2 = Value; break;
        default: break;
    }
    update();
}

void TMultiSlider::SetIProperty(int Index, int Value) {
    switch (Index) {
        case 16:
            FSliderSize = Value;
            Resize();
            break;
        case 24:
            FSliderMinHeight = Value;
            Resize();
            break;
        default: break;
    }
    update();
}

void TMultiSlider::SetTickMarks(TTickMarks Value) {
    FTickMarks = Value;
    Resize();
    update();
}

void TMultiSlider::SetVisualMinMaxStyle(TBrushStyle Value) {
    FVisualMinMaxStyle = Value;
    FVisualMinMaxDither = ds100;
    update();
}

void TMultiSlider::SetVisualDitherStyle(TDitherStyle Value) {
    FVisualMinMaxDither = Value;
    FVisualMinMaxStyle = bsSolid;
    update();
}

void TMultiSlider::setTabStop(bool Value) { setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus); }

namespace {
// Window coordinates far outside any screen are held here, so that extreme values written through
// the property writers still map to an int without overflow.
constexpr double kCoordLimit = 1 << 28;
}  // namespace

int TMultiSlider::GetWindowCoord(double Value) const {
    const double span = FPosMax - FPosMin;
    double t = FInverted ? (FPosMax - Value) / span : (Value - FPosMin) / span;
    // A scale without extent, or a value that is not a number: the track's start.
    if (span == 0.0 || std::isnan(t)) t = 0.0;
    const double c = std::clamp(t * FTrackLength + 0.5, -kCoordLimit, kCoordLimit);
    return static_cast<int>(std::trunc(c)) + FThumbWidth;
}

double TMultiSlider::GetSliderPos(int Coord) const {
    // Before the first paint, or on a control no longer than two thumbs, there is no track to
    // measure against: every coordinate reads as the scale's start.
    if (FTrackLength == 0) return FPosMin;
    const double t = static_cast<double>(Coord - FThumbWidth) / FTrackLength;
    return FInverted ? FPosMax - t * (FPosMax - FPosMin) : FPosMin + t * (FPosMax - FPosMin);
}

TRect TMultiSlider::GetSliderRect() const {
    TRect r{0, 0, width(), height()};
    const int thickness = std::max(FSliderSize, FSliderMinHeight);
    if (FHorizontal)
        r.bottom = r.top + thickness;
    else
        r.right = r.left + thickness;
    if (FTickMarks == tmTopLeft || FTickMarks == tmBoth) r = FHorizontal ? r.Offset(0, 8) : r.Offset(6, 0);
    return r;
}

TRect TMultiSlider::GetBoundsRect() const {
    TRect r = GetSliderRect();
    r.left = 0;
    r.top = 0;
    const QFontMetrics metrics(MeasureFont());
    if (FShowLabels) {
        if (FHorizontal)
            r.bottom += metrics.height() + 2;
        else
            r.right += metrics.horizontalAdvance(GetFormatString(FPosMax)) + 3;
    }
    if (FTickMarks == tmBottomRight || FTickMarks == tmBoth) {
        if (FHorizontal)
            r.bottom += 6;
        else
            r.right += 8;
    }
    return r;
}

TColor TMultiSlider::GetParentColor() const {
    const QWidget *parent = parentWidget();
    const bool onPanel = parent && parent->metaObject() == &QFrame::staticMetaObject;
    const QWidget *source = onPanel ? parent : window();
    return FromQColor(source->palette().color(source->backgroundRole()));
}

QString TMultiSlider::GetFormatString(double Value) const {
    // C's printf rather than QString::asprintf, which rounds ties away from zero.
    char text[400];
    std::snprintf(text, sizeof text, FIntegerValues ? "%.0f" : "%.2f", Value);
    return QString::fromLatin1(text);
}

void TMultiSlider::UpdateThumbGeometry(const TRect &SliderRect) {
    int cross = FHorizontal ? SliderRect.Height() : SliderRect.Width();
    if (cross % 2 == 0) cross -= 1;
    FThumbWidth = std::min(FSliderSize, cross) * 3 / 4;
    FTrackLength = (FHorizontal ? SliderRect.Width() : SliderRect.Height()) - 2 * FThumbWidth;
}

// Labels are painted with the control's font, so the same font measures them.
QFont TMultiSlider::MeasureFont() const { return font(); }

void TMultiSlider::Resize() {
    if (!FAutoSize) return;
    const TRect bounds = GetBoundsRect();
    if (FHorizontal)
        resize(width(), bounds.Height());
    else
        resize(bounds.Width(), height());
}

QSize TMultiSlider::sizeHint() const {
    if (!FAutoSize) return FHorizontal ? QSize(200, 21) : QSize(21, 200);
    const TRect bounds = GetBoundsRect();
    return FHorizontal ? QSize(200, bounds.Height()) : QSize(bounds.Width(), 200);
}

void TMultiSlider::resizeEvent(QResizeEvent *) { Resize(); }

void TMultiSlider::changeEvent(QEvent *e) {
    if (e->type() == QEvent::FontChange) Resize();
    QWidget::changeEvent(e);
}
