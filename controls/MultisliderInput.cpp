// Mouse and keyboard handling of TMultiSlider, and the application message hook it holds while it
// has the focus.
#include "Multislider.h"

#include "AppMessageHook.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

struct ValueKeys {
    int up;    // towards PosMax
    int down;  // towards PosMin
};

// Each arrow moves the thumbs in its own screen direction.
ValueKeys ValueKeysFor(bool horizontal, bool inverted) {
    if (horizontal) return inverted ? ValueKeys{Qt::Key_Left, Qt::Key_Right} : ValueKeys{Qt::Key_Right, Qt::Key_Left};
    return inverted ? ValueKeys{Qt::Key_Up, Qt::Key_Down} : ValueKeys{Qt::Key_Down, Qt::Key_Up};
}

// The grid index of a value, rounded half up; kept in floating point so that no value overflows.
double GridIndex(double value, double origin, double step) { return std::trunc((value - origin) / step + 0.5); }

}  // namespace

// ---- Messages and the application hook ----

bool TMultiSlider::event(QEvent *e) { return WndProc(e); }

bool TMultiSlider::WndProc(QEvent *Message) {
    switch (Message->type()) {
        case QEvent::FocusIn:
            repaint();
            if (ApplicationMessageHook() != this) {
                FSavedAppMessage = ApplicationMessageHook();
                SetApplicationMessageHook(this);
            }
            break;
        case QEvent::FocusOut:
            repaint();
            ReleaseApplicationHook();
            break;
        case QEvent::ShortcutOverride: {
            // The value arrows belong to the slider while it has the focus, before any shortcut.
            const int key = static_cast<QKeyEvent *>(Message)->key();
            const ValueKeys keys = ValueKeysFor(FHorizontal, FInverted);
            if (key == keys.up || key == keys.down) {
                Message->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto *press = static_cast<QKeyEvent *>(Message);
            int key = press->key();
            KeyDown(key, press->modifiers());
            if (key == 0) {
                press->accept();
                return true;
            }
            // Unhandled keys, Tab among them, take Qt's normal way: focus navigation, then the
            // parents.
            break;
        }
        default: break;
    }
    return QWidget::event(Message);
}

bool TMultiSlider::eventFilter(QObject *watched, QEvent *e) {
    if (ApplicationMessageHook() != this) return QWidget::eventFilter(watched, e);
    bool handled = false;
    AppMessageHandler(e, handled);
    return handled;
}

void TMultiSlider::AppMessageHandler(QEvent *Message, bool &Handled) {
    if (Message->type() != QEvent::KeyPress) return;
    auto *press = static_cast<QKeyEvent *>(Message);
    int key = press->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return;
    KeyDown(key, press->modifiers());
    Handled = key == 0;
}

// ---- Keyboard ----

void TMultiSlider::KeyDown(int &Key, Qt::KeyboardModifiers Shift) {
    const ValueKeys keys = ValueKeysFor(FHorizontal, FInverted);
    if (Key != keys.up && Key != keys.down) return;
    const double step = FTrackLength != 0 ? (FPosMax - FPosMin) / FTrackLength : 0.0;
    // No track or no scale: there is no pixel to move by, and the key goes on its way.
    if (step == 0.0 || !std::isfinite(step)) return;
    const double delta = Key == keys.up ? 1.0 : -1.0;

    if (Shift & Qt::ControlModifier) {
        const double k = GridIndex(FPosCenter, FPosMin, step) + delta;
        if (k >= 0) FPosCenter = k * step + FPosMin;
    } else {
        double i = GridIndex(FPosLeft, FPosMin, step);
        double j = GridIndex(FPosRight, FPosMin, step);
        if (!(Shift & Qt::ShiftModifier)) i += delta;
        j += delta;
        if (i >= 0 && j <= FTrackLength) {
            const double centreOffset = FPosCenter - FPosLeft;
            FPosLeft = i * step + FPosMin;
            FPosRight = j * step + FPosMin;
            FPosCenter = FPosLeft + centreOffset;
            if (FPosCenter < FPosLeft) FPosCenter = FPosLeft;
            if (FPosCenter > FPosRight) FPosCenter = FPosRight;
        }
    }
    repaint();
    Key = 0;
    emit OnChange(this);
}

// ---- Mouse ----
// Qt grabs the pointer for the widget that took the press until the last button is released, so
// a drag goes on outside the control.

void TMultiSlider::mousePressEvent(QMouseEvent *e) {
    const QPoint p = e->position().toPoint();
    MouseDown(e->button(), e->modifiers(), p.x(), p.y());
}

void TMultiSlider::mouseMoveEvent(QMouseEvent *e) {
    const QPoint p = e->position().toPoint();
    MouseMove(e->modifiers(), p.x(), p.y());
}

void TMultiSlider::mouseReleaseEvent(QMouseEvent *e) {
    const QPoint p = e->position().toPoint();
    MouseUp(e->button(), e->modifiers(), p.x(), p.y());
}

void TMultiSlider::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
    setFocus(Qt::MouseFocusReason);
    repaint();
    if (FDragging) return;

    const TRect range = FHorizontal ? TRect{FLowThumbRect.right + 1, 0, FHighThumbRect.left - 1, GetSliderRect().bottom}
                                    : TRect{0, FLowThumbRect.bottom + 1, FLowThumbRect.right, FHighThumbRect.top - 1};
    const struct {
        const TRect &area;
        TDragTarget target;
        bool active;
    } candidates[] = {
        {FLowThumbRect, dtLowThumb, true},
        {FHighThumbRect, dtHighThumb, true},
        {FCenterThumbRect, dtCenterThumb, FShowCenter},
        {range, dtRange, true},
    };
    for (const auto &candidate : candidates) {
        if (!candidate.active || !candidate.area.Contains(X, Y)) continue;
        const TPoint centre = candidate.area.CenterPoint();
        FDragging = true;
        FDragTarget = candidate.target;
        FDragOffset = {X - centre.x, Y - centre.y};
        break;
    }
    emit OnMousePressed(this);
}

void TMultiSlider::MouseMove(Qt::KeyboardModifiers, int X, int Y) {
    if (!FDragging) return;
    const int p = FHorizontal ? X - FDragOffset.x : Y - FDragOffset.y;
    bool changed = false;

    const bool editsLeft = (FDragTarget == dtLowThumb) != FInverted;
    if (FDragTarget == dtLowThumb || FDragTarget == dtHighThumb) {
        if (editsLeft) {
            const double old = FPosLeft;
            FPosLeft = GetSliderPos(p);
            if (FPosLeft >= FPosRight) FPosLeft = FPosRight;
            if (FPosLeft <= FPosMin) FPosLeft = FPosMin;
            if (FPosCenter <= FPosLeft) FPosCenter = FPosLeft;
            changed = FPosLeft != old;
        } else {
            const double old = FPosRight;
            FPosRight = GetSliderPos(p);
            if (FPosRight <= FPosLeft) FPosRight = FPosLeft;
            if (FPosRight >= FPosMax) FPosRight = FPosMax;
            if (FPosCenter >= FPosRight) FPosCenter = FPosRight;
            changed = FPosRight != old;
        }
    } else if (FDragTarget == dtCenterThumb) {
        const double old = FPosCenter;
        FPosCenter = GetSliderPos(p);
        if (FPosCenter <= FPosLeft) FPosCenter = FPosLeft;
        if (FPosCenter >= FPosRight) FPosCenter = FPosRight;
        changed = FPosCenter != old;
    } else {
        // The pointer holds the range's middle; the range keeps its width and stops whole at
        // either end of the scale.
        const double width = FPosRight - FPosLeft;
        const double centreOffset = FPosCenter - FPosLeft;
        const double old = FPosLeft;
        FPosLeft = GetSliderPos(p) - width / 2;
        FPosRight = FPosLeft + width;
        if (FPosLeft < FPosMin) {
            FPosLeft = FPosMin;
            FPosRight = FPosLeft + width;
        }
        if (FPosRight > FPosMax) {
            FPosRight = FPosMax;
            FPosLeft = FPosRight - width;
        }
        FPosCenter = FPosLeft + centreOffset;
        if (FPosCenter < FPosLeft)
            FPosCenter = FPosLeft;
        else if (FPosCenter > FPosRight)
            FPosCenter = FPosRight;
        changed = FPosLeft != old;
    }
    repaint();
    if (changed) emit OnChange(this);
}

void TMultiSlider::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    if (!FDragging) return;
    FDragging = false;
    repaint();
    emit OnMouseReleased(this);
}
