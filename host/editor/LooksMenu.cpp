// The looks menu and its thumbnails.
#include "LooksMenu.h"

#include "morvalen/Effect.h"
#include "morvalen/EffectControls.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>

namespace host {

namespace {

namespace effect = morvalen::effect;

// The look is painted on the picture made this many times the thumbnail's size, then made small:
// painted at the thumbnail's own size, a look's strokes and seed windows would cover most of it.
constexpr int kPaintScale = 3;
constexpr uint64_t kThumbnailSeed = 1;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A menu style whose icons have the thumbnails' size.
class ThumbnailStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        if (metric == PM_SmallIconSize) return LooksMenu::kThumbnailSize.width();
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

QImage LookThumbnail(const QImage &picture, std::string_view name, QSize size, bool contours) {
    effect::Settings settings;
    if (picture.isNull() || !effect::ApplyLook(settings, name)) return {};
    const QSize paintSize = size * kPaintScale;
    QImage painted = (picture.width() > paintSize.width() || picture.height() > paintSize.height()
                          ? picture.scaled(paintSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : picture)
                         .convertToFormat(QImage::Format_RGB888);
    effect::PaintOptions options;
    options.seed = kThumbnailSeed;
    options.contours = contours;
    const effect::PaintResult result = effect::Paint(
        {painted.bits(), painted.width(), painted.height(), painted.bytesPerLine(), 3}, settings, options);
    if (result.status != effect::PaintStatus::Painted) return {};
    return painted.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

LooksMenu::LooksMenu(QWidget *parent) : QMenu(tr("&Looks"), parent) {
    auto *style = new ThumbnailStyle;
    style->setParent(this);
    setStyle(style);
    setToolTipsVisible(true);
    for (const effect::Look &look : effect::Looks()) {
        const QString name = FromUtf8(look.name);
        QAction *action = addAction(name, this, [this, name] { emit lookChosen(name); });
        action->setData(name);
        action->setToolTip(FromUtf8(look.summary));
    }
    connect(this, &QMenu::aboutToShow, this, &LooksMenu::PaintThumbnails);
}

void LooksMenu::SetPicture(const QImage &picture, bool contours) {
    if (picture.cacheKey() == picture_.cacheKey() && contours == contours_) return;
    picture_ = picture;
    contours_ = contours;
    thumbnailsCurrent_ = false;
}

void LooksMenu::PaintThumbnails() {
    if (thumbnailsCurrent_) return;
    thumbnailsCurrent_ = true;
    // The looks are painted on one copy of the picture made small once.
    const QSize paintSize = kThumbnailSize * kPaintScale;
    const QImage small = picture_.width() > paintSize.width() || picture_.height() > paintSize.height()
                             ? picture_.scaled(paintSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : picture_;
    for (QAction *action : actions()) {
        const QImage thumbnail =
            LookThumbnail(small, action->data().toString().toStdString(), kThumbnailSize, contours_);
        action->setIcon(thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)));
    }
}

}  // namespace host
