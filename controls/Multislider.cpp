#include "Multislider.h"

#include "AppMessageHook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TMultiSlider::TMultiSlider(QWidget *parent) : QWidget(parent) {
    resize(200, 21);
    setFocusPolicy(Qt::StrongFocus);
}

TMultiSlider::~TMultiSlider() { ReleaseApplicationHook(); }

// ---- Property access ----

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
        case 19: FAutoSize = Value; resize = true; break;
        case 20: FShowArrows = Value; break;
        case 21: FShowLabels = Value; resize = true; break;
        case 23: FShowSliderLabels = Value; resize = true; break;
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
        case 16: FSliderSize = Value; Resize(); break;
        case 24: FSliderMinHeight = Value; Resize(); break;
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

// ---- Geometry ----

int TMultiSlider::GetWindowCoord(double) const { return FThumbWidth; }
double TMultiSlider::GetSliderPos(int) const { return FPosMin; }
TRect TMultiSlider::GetSliderRect() const { return {0, 0, width(), height()}; }
TRect TMultiSlider::GetBoundsRect() const { return GetSliderRect(); }
TColor TMultiSlider::GetParentColor() const { return clBtnFace; }
QString TMultiSlider::GetFormatString(double Value) const {
    return QString::asprintf(FIntegerValues ? "%.0f" : "%.2f", Value);
}
QSize TMultiSlider::sizeHint() const { return {200, 21}; }

void TMultiSlider::UpdateThumbGeometry(const TRect &) {}
QFont TMultiSlider::MeasureFont() const { return font(); }
void TMultiSlider::ReleaseApplicationHook() {}

// ---- Painting ----

void TMultiSlider::Paint() {}
void TMultiSlider::Resize() {}
void TMultiSlider::OnPaintHorizontal(TCanvas &) {}
void TMultiSlider::OnPaintVertical(TCanvas &) {}
void TMultiSlider::OnPaintLabelsHorizontal(TCanvas &) {}
void TMultiSlider::OnPaintLabelsVertical(TCanvas &) {}
void TMultiSlider::DrawSlider(TCanvas &, TRect, TSliderArrow, bool) {}
void TMultiSlider::DrawMarker(TCanvas &, const TRect &, int, int) {}
void TMultiSlider::DrawTicks(TCanvas &, int, int) {}

// ---- Interaction ----

bool TMultiSlider::event(QEvent *e) { return WndProc(e); }
bool TMultiSlider::eventFilter(QObject *watched, QEvent *e) { return QWidget::eventFilter(watched, e); }
void TMultiSlider::paintEvent(QPaintEvent *) { Paint(); }
void TMultiSlider::resizeEvent(QResizeEvent *) { Resize(); }
void TMultiSlider::changeEvent(QEvent *e) { QWidget::changeEvent(e); }
void TMultiSlider::mousePressEvent(QMouseEvent *) {}
void TMultiSlider::mouseMoveEvent(QMouseEvent *) {}
void TMultiSlider::mouseReleaseEvent(QMouseEvent *) {}
bool TMultiSlider::WndProc(QEvent *Message) { return QWidget::event(Message); }
void TMultiSlider::AppMessageHandler(QEvent *, bool &) {}
void TMultiSlider::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TMultiSlider::MouseMove(Qt::KeyboardModifiers, int, int) {}
void TMultiSlider::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TMultiSlider::KeyDown(int &, Qt::KeyboardModifiers) {}
