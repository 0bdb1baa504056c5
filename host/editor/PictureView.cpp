// The picture area of the editor.
#include "PictureView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace host {

namespace {

// Zoom levels of Zoom In and Zoom Out: each a step of about 1.4 times the one before.
constexpr std::array<double, 19> kZoomLevels = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                                2.0 / 3,  1.0,      1.5,     2.0,     3.0,     4.0,     6.0,
                                                8.0,      12.0,     16.0,    24.0,    32.0};

// How near (in screen pixels) the pointer must be to the divider to take it.
constexpr int kDividerGrip = 6;

}  // namespace

class PictureView::CanvasWidget : public QWidget {
public:
    CanvasWidget(PictureView &view, QWidget *parent) : QWidget(parent), view_(view) {
        // paintEvent fills every exposed pixel itself, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // With tracking on, moves with no button pressed reach mouseMoveEvent, which sets the
        // divider cursor.
        setMouseTracking(true);
    }

    void SetPicture(const QImage &picture) {
        // Converted once: painting a BGR888 image would convert it on every repaint.
        pixmap_ = QPixmap::fromImage(picture);
        update();
    }
    void SetOriginal(const QImage &original) {
        original_ = QPixmap::fromImage(original);
        update();
    }
    const QPixmap &Pixmap() const { return pixmap_; }
    // The comparison picture counts only at the current picture's size. A picture of another size
    // is ignored for both the whole-original display and the split view.
    bool HasOriginal() const { return !original_.isNull() && original_.size() == pixmap_.size(); }
    QSize PictureSize() const { return pixmap_.isNull() ? QSize() : pixmap_.size(); }

    // The picture's place in the canvas: scaled to the canvas when fitting, centred.
    QRect Target() const {
        if (pixmap_.isNull()) return {};
        QSize size = pixmap_.size();
        // Fitting scales the picture up or down to the canvas. Otherwise the size is scale_ times
        // the picture size and at least 1×1. For example, 100×60 at 1/16 gives 6×4.
        if (view_.fit_)
            size = size.scaled(this->size(), Qt::KeepAspectRatio);
        else
            size = (QSizeF(size) * view_.scale_).toSize().expandedTo(QSize(1, 1));
        // The offset is half the spare room, and it is 0 on each side where the canvas was sized
        // to the target.
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    int DividerX() const {
        const QRect target = Target();
        // For example, a target at left 20 and 400 wide, with the split at 0.5, puts the divider
        // at x = 220.
        return target.left() + static_cast<int>(std::lround(view_.splitPosition_ * target.width()));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        if (pixmap_.isNull()) {
            painter.setPen(palette().color(QPalette::BrightText));
            painter.drawText(rect(), Qt::AlignCenter, tr("File > Open a picture"));
            return;
        }
        const QRect target = Target();
        // Smoothing only where pixels are merged; enlarged pixels stay sharp blocks.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < pixmap_.width());
        const bool original = view_.showOriginal_ && HasOriginal();
        // Showing the original replaces the whole picture, and no split is drawn then.
        painter.drawPixmap(target, original ? original_ : pixmap_);
        if (view_.split_ && !original && HasOriginal()) {
            const int divider = DividerX();
            // The clip ends at divider − 1, so the original fills the part left of the white line
            // at x = divider, and the current picture shows from there on.
            const QRect left(target.topLeft(), QPoint(divider - 1, target.bottom()));
            painter.save();
            painter.setClipRect(left);
            painter.drawPixmap(target, original_);
            painter.restore();
            // A white line and a black line side by side keep the divider visible on light and
            // dark pictures alike.
            painter.setPen(QPen(Qt::white, 1));
            painter.drawLine(divider, target.top(), divider, target.bottom());
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(divider + 1, target.top(), divider + 1, target.bottom());
            // The handle spans divider − 5 to divider + 6, around both lines. The −1 adjustment
            // keeps the 1-pixel outline inside the filled rectangle.
            const QRect handle(divider - 5, target.center().y() - 14, 12, 28);
            painter.fillRect(handle, Qt::white);
            painter.setPen(Qt::black);
            painter.drawRect(handle.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent *event) override {
        // The middle button, or the left one while Space is held, drags the picture about.
        if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && view_.spaceHeld_)) {
            panButton_ = event->button();
            view_.StartPan(event->globalPosition().toPoint());
            setCursor(Qt::ClosedHandCursor);
            return;
        }
        if (OnDivider(event->position().toPoint()) && event->button() == Qt::LeftButton) {
            dragging_ = true;
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        const QPoint at = event->position().toPoint();
        if (panButton_ != Qt::NoButton) {
            // Global coordinates are used because the canvas moves under the pointer as the view
            // scrolls.
            view_.PanTo(event->globalPosition().toPoint());
            return;
        }
        if (dragging_) {
            const QRect target = Target();
            // The width check avoids dividing by zero. A pointer outside the picture gives a
            // fraction below 0 or above 1, and SetSplitPosition clamps it.
            if (target.width() > 0)
                view_.SetSplitPosition(static_cast<double>(at.x() - target.left()) / target.width());
            return;
        }
        UpdateCursor(at);
        QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only the button that started the pan ends it.
        if (panButton_ != Qt::NoButton && event->button() == panButton_) {
            panButton_ = Qt::NoButton;
            UpdateCursor(event->position().toPoint());
            return;
        }
        if (dragging_ && event->button() == Qt::LeftButton) {
            dragging_ = false;
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

public:
    // This method is public so PictureView can refresh the cursor when Space changes. The cursor
    // is left alone during a pan.
    void UpdateCursor(QPoint at) {
        if (panButton_ != Qt::NoButton) return;
        if (view_.spaceHeld_)
            setCursor(Qt::OpenHandCursor);
        else
            setCursor(OnDivider(at) ? Qt::SplitHCursor : Qt::ArrowCursor);
    }

private:
    bool OnDivider(QPoint at) const {
        if (!view_.split_ || !HasOriginal()) return false;
        const QRect target = Target();
        // The pointer counts as on the divider within kDividerGrip pixels of it, inside the
        // picture, and only while a split with a matching original is shown.
        return target.contains(at) && std::abs(at.x() - DividerX()) <= kDividerGrip;
    }

    PictureView &view_;
    QPixmap pixmap_;
    QPixmap original_;
    bool dragging_ = false;
    Qt::MouseButton panButton_ = Qt::NoButton;  // the button that drags the picture, while it does
};

PictureView::PictureView(QWidget *parent) : QScrollArea(parent), canvas_(new CanvasWidget(*this, this)) {
    setWidget(canvas_);
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);  // for Space
    // SetFit(true) makes the scroll area size the canvas to the viewport.
    SetFit(true);
}

void PictureView::StartPan(QPoint global) {
    panFrom_ = global;
    // PanTo subtracts the pointer's travel from these values. A pointer moved 30 px right lowers
    // the horizontal scroll by 30, so the picture follows the pointer.
    panScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PictureView::PanTo(QPoint global) {
    const QPoint scroll = panScroll_ - (global - panFrom_);
    horizontalScrollBar()->setValue(scroll.x());
    verticalScrollBar()->setValue(scroll.y());
}

void PictureView::keyPressEvent(QKeyEvent *event) {
    // Space with no modifiers is always swallowed; repeats are swallowed without changing
    // anything.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            spaceHeld_ = true;
            canvas_->UpdateCursor(canvas_->mapFromGlobal(QCursor::pos()));
        }
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void PictureView::keyReleaseEvent(QKeyEvent *event) {
    // The release is taken with any modifier, so the held state clears even if a modifier was
    // pressed meanwhile.
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat()) {
            spaceHeld_ = false;
            canvas_->UpdateCursor(canvas_->mapFromGlobal(QCursor::pos()));
        }
        return;
    }
    QScrollArea::keyReleaseEvent(event);
}

void PictureView::focusOutEvent(QFocusEvent *event) {
    spaceHeld_ = false;  // its release goes elsewhere
    QScrollArea::focusOutEvent(event);
}

QWidget *PictureView::Canvas() const { return canvas_; }

void PictureView::SetPicture(const QImage &picture) {
    const QSize before = canvas_->PictureSize();
    canvas_->SetPicture(picture);
    // At a zoom level the canvas is resized only when the picture's size changes, so a new output
    // of the same size keeps the scroll position.
    if (!fit_ && canvas_->PictureSize() != before) canvas_->resize(canvas_->Target().size());
}

void PictureView::SetOriginal(const QImage &original) { canvas_->SetOriginal(original); }

void PictureView::SetFit(bool fit) {
    // Leaving fit mode starts at 100 %, not at the fitted scale. A call while already not fitting
    // keeps scale_.
    if (!fit) scale_ = fit_ ? 1.0 : scale_;
    fit_ = fit;
    // A resizable widget fills the viewport. A fixed one keeps the target's size, so scroll bars
    // appear when it is larger.
    setWidgetResizable(fit);
    if (!fit) canvas_->resize(canvas_->Target().size());
    canvas_->update();
    emit scaleChanged();
}

double PictureView::Scale() const {
    const QSize size = canvas_->PictureSize();
    if (size.isEmpty()) return fit_ ? 1.0 : scale_;
    if (!fit_) return scale_;
    // When fitting, the scale is the shown width over the picture width. For example, a 2000 px
    // picture in 500 px gives 0.25, and zooming steps from there.
    return static_cast<double>(canvas_->Target().width()) / size.width();
}

QPoint PictureView::DefaultAnchor() const {
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    return viewport()->rect().contains(pointer) ? pointer : viewport()->rect().center();
}

void PictureView::SetScale(double scale, QPoint anchor) {
    if (canvas_->PictureSize().isEmpty()) return;
    // Any negative coordinate means there is no anchor.
    if (anchor.x() < 0 || anchor.y() < 0) anchor = viewport()->rect().center();
    const double before = Scale();
    // The picture point under the anchor, in picture pixels.
    const QPoint canvasAnchor = canvas_->mapFrom(viewport(), anchor);
    const QRect targetBefore = canvas_->Target();
    // For example, an anchor at canvas point (300, 200), a target at (100, 0) and a scale of 2
    // give picture point (100, 100).
    const QPointF picturePoint = QPointF(canvasAnchor - targetBefore.topLeft()) / before;

    scale_ = std::clamp(scale, kMinScale, kMaxScale);
    fit_ = false;
    setWidgetResizable(false);
    // The canvas is resized before Target is read again, so the new offset is used. Scroll values
    // out of range are clamped by the scroll bars.
    canvas_->resize(canvas_->Target().size());
    const QRect target = canvas_->Target();
    const QPointF canvasPoint = QPointF(target.topLeft()) + picturePoint * scale_;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(canvasPoint.x() - anchor.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(canvasPoint.y() - anchor.y())));
    canvas_->update();
    emit scaleChanged();
}

void PictureView::ZoomIn(QPoint anchor) {
    const double now = Scale();
    const auto next =
        std::find_if(kZoomLevels.begin(), kZoomLevels.end(), [now](double level) { return level > now * 1.001; });
    SetScale(next == kZoomLevels.end() ? kMaxScale : *next, anchor.x() < 0 ? DefaultAnchor() : anchor);
}

void PictureView::ZoomOut(QPoint anchor) {
    const double now = Scale();
    const auto next =
        std::find_if(kZoomLevels.rbegin(), kZoomLevels.rend(), [now](double level) { return level < now / 1.001; });
    SetScale(next == kZoomLevels.rend() ? kMinScale : *next, anchor.x() < 0 ? DefaultAnchor() : anchor);
}

void PictureView::SetShowOriginal(bool show) {
    showOriginal_ = show;
    canvas_->update();
}

void PictureView::SetSplit(bool split) {
    split_ = split;
    canvas_->update();
}

void PictureView::SetSplitPosition(double position) {
    splitPosition_ = std::clamp(position, 0.0, 1.0);
    canvas_->update();
}

QRect PictureView::PictureRect() const {
    const QRect target = canvas_->Target();
    // The mapping takes the scroll position and the centring of the canvas into account.
    return QRect(canvas_->mapTo(viewport(), target.topLeft()), target.size());
}

void PictureView::wheelEvent(QWheelEvent *event) {
    // Without Ctrl, the wheel scrolls as usual.
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const QPoint anchor = event->position().toPoint();
    // A zero vertical delta zooms neither way, yet the event is still accepted.
    if (event->angleDelta().y() > 0)
        ZoomIn(anchor);
    else if (event->angleDelta().y() < 0)
        ZoomOut(anchor);
    event->accept();
}

}  // namespace host
