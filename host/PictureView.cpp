// The picture area of the editor.
#include "PictureView.h"

#include <QPainter>
#include <QPaintEvent>

namespace host {

// The widget inside the scroll area that paints the picture. When fitting, the scroll area
// stretches it to the viewport; otherwise it is sized to the pixmap so that the scroll bars cover
// every pixel.
class PictureView::Canvas : public QWidget {
public:
    // paintEvent fills each exposed rectangle itself, so Qt need not clear the background first.
    explicit Canvas(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    void SetPicture(const QImage &picture) {
        // Converted once: painting a BGR888 image would convert it on every repaint.
        pixmap_ = QPixmap::fromImage(picture);
        update();
    }
    const QPixmap &Pixmap() const { return pixmap_; }
    QSize sizeHint() const override { return pixmap_.isNull() ? QSize(400, 300) : pixmap_.size(); }

    // The picture's place in the canvas: scaled to the canvas when fitting, centred.
    QRect Target() const {
        if (pixmap_.isNull()) return {};
        QSize size = pixmap_.size();
        if (fit) size = size.scaled(this->size(), Qt::KeepAspectRatio);
        // Centred, for example a 1600 x 900 picture on an 800 x 600 canvas when fitting: it is
        // scaled to 800 x 450 and placed at (0, 75).
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }

    bool fit = true;

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        if (pixmap_.isNull()) {
            painter.setPen(palette().color(QPalette::BrightText));
            painter.drawText(rect(), Qt::AlignCenter, tr("File > Open a picture"));
            return;
        }
        // Smoothed only when scaled; at 100 % the pixels are drawn as they are.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, Target().size() != pixmap_.size());
        painter.drawPixmap(Target(), pixmap_);
    }

private:
    QPixmap pixmap_;
};

PictureView::PictureView(QWidget *parent) : QScrollArea(parent), canvas_(new Canvas(this)) {
    setWidget(canvas_);
    setAlignment(Qt::AlignCenter);
    SetFit(true);
}

void PictureView::SetPicture(const QImage &picture) {
    canvas_->SetPicture(picture);
    // At 100 % the scroll area does not size the canvas, so it takes the new pixmap's size here.
    if (!fit_) canvas_->resize(canvas_->sizeHint());
}

void PictureView::SetFit(bool fit) {
    fit_ = fit;
    canvas_->fit = fit;
    // Resizable, the scroll area stretches the canvas to the viewport; otherwise the canvas keeps
    // the size given by resize().
    setWidgetResizable(fit);
    if (!fit) canvas_->resize(canvas_->sizeHint());
    canvas_->update();
}

double PictureView::Scale() const {
    const QPixmap &pixmap = canvas_->Pixmap();
    if (pixmap.isNull() || pixmap.width() == 0) return 1.0;
    // For example, 800 / 1600 = 0.5 for a 1600-wide picture fitted to 800 pixels; at 100 % the
    // target is the pixmap's own size, giving 1.0.
    return static_cast<double>(canvas_->Target().width()) / pixmap.width();
}

}  // namespace host
