/*
 * Paints a saturation/value square for the held hue, a vertical hue strip and a colour swatch, and
 * turns left-button presses and drags into colours. The three areas are laid out right to left
 * from the widget's width, each inset vertically by kMarkerRoom. FHue is kept apart from FColor,
 * so the gamut image cached in FGamut keeps its hue when the colour is grey. A press records the
 * area in FDrag, then PickAt maps the pointer to a colour and hands it to ApplyColor, the only
 * place that stores FColor and emits colorChanged.
 */
#include "TColorPicker.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kHueWidth = 16;
constexpr int kSwatchWidth = 40;
constexpr int kGap = 6;
constexpr int kMarkerRoom = 5;  // the ring around the colour stays inside the widget at the gamut's corners
}  // namespace

TColorPicker::TColorPicker(QWidget *parent) : QWidget(parent) { setCursor(Qt::CrossCursor); }

void TColorPicker::setColor(const QColor &color) { ApplyColor(color, true); }

void TColorPicker::ApplyColor(const QColor &color, bool takeHue) {
    // QColor equality also compares the colour spec, so an HSV and an RGB colour of the same shade
    // count as different here.
    if (color == FColor) return;
    FColor = color;
    const qreal hue = color.hsvHueF();
    // hsvHueF is -1 for greys, so a grey keeps the previous hue. Picks pass takeHue false because
    // their hue is FHue already.
    if (takeHue && hue >= 0 && hue != FHue) {
        FHue = hue;
        RebuildGamut();
    }
    update();
    emit colorChanged(FColor);
}

QRect TColorPicker::SwatchRect() const {
    // Example for 300x120: swatch x 260..299, hue strip at 238 and 16 wide, gamut at 5 and 227
    // wide, all at y 5 and 110 high. The max(1, …) keeps every rect non-empty on a tiny widget.
    return {width() - kSwatchWidth, kMarkerRoom, kSwatchWidth, std::max(1, height() - 2 * kMarkerRoom)};
}

QRect TColorPicker::HueRect() const {
    return {width() - kSwatchWidth - kGap - kHueWidth, kMarkerRoom, kHueWidth, std::max(1, height() - 2 * kMarkerRoom)};
}

QRect TColorPicker::GamutRect() const {
    return {kMarkerRoom, kMarkerRoom, std::max(1, HueRect().left() - kGap - kMarkerRoom),
            std::max(1, height() - 2 * kMarkerRoom)};
}

void TColorPicker::RebuildGamut() {
    const QRect area = GamutRect();
    FGamut = QImage(area.size(), QImage::Format_RGB32);
    const int w = FGamut.width();
    const int h = FGamut.height();
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(FGamut.scanLine(y));
        // Value runs from 1 on the top row to 0 on the bottom, and saturation from 0 at the left
        // to 1 at the right. A single row or column takes 1 to avoid dividing by zero.
        const qreal value = h > 1 ? 1.0 - qreal(y) / (h - 1) : 1.0;
        for (int x = 0; x < w; ++x) {
            const qreal saturation = w > 1 ? qreal(x) / (w - 1) : 1.0;
            row[x] = QColor::fromHsvF(FHue, saturation, value).rgb();
        }
    }
}

void TColorPicker::resizeEvent(QResizeEvent *) { RebuildGamut(); }

void TColorPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect gamut = GamutRect();
    // Rebuilds the cache when its size no longer matches the current layout.
    if (FGamut.size() != gamut.size()) RebuildGamut();
    painter.drawImage(gamut.topLeft(), FGamut);

    const QRect hue = HueRect();
    QLinearGradient hues(hue.topLeft(), hue.bottomLeft());
    // Hue falls from 1 at the top to 0 at the bottom, as PickAt and the hue bar read it. The top
    // stop is held just under 1.0, so it stays red like the bottom one.
    for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(1.0 - std::min(i / 6.0, 0.9999), 1, 1));
    painter.fillRect(hue, hues);
    // Only RGB is used, so a colour given alpha from code still shows opaque.
    painter.fillRect(SwatchRect(), QColor(FColor.red(), FColor.green(), FColor.blue()));

    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    for (const QRect &r : {gamut, hue, SwatchRect()}) painter.drawRect(r.adjusted(0, 0, -1, -1));

    // Markers: a ring at the colour's saturation and value, a bar at the hue.
    const int mx = gamut.left() + qRound(FColor.hsvSaturationF() * (gamut.width() - 1));
    // Uses the same mapping as RebuildGamut, so the ring sits where the pick was made.
    const int my = gamut.top() + qRound((1.0 - FColor.valueF()) * (gamut.height() - 1));
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring is black on bright colours and white on dark ones, so it stays visible.
    painter.setPen(QPen(FColor.valueF() > 0.5 ? Qt::black : Qt::white, 1.5));
    painter.drawEllipse(QPoint(mx, my), 4, 4);
    const int hy = hue.top() + qRound((1.0 - FHue) * (hue.height() - 1));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(hue.left(), hy, hue.right(), hy);
}

void TColorPicker::PickAt(const QPoint &position) {
    if (FDrag == DragArea::Gamut) {
        const QRect gamut = GamutRect();
        // Clamping pins drags outside the square to its edge. Example: width 227, pointer 113 px
        // in → 113/226 = 0.5.
        const qreal saturation =
            std::clamp(qreal(position.x() - gamut.left()) / std::max(1, gamut.width() - 1), 0.0, 1.0);
        const qreal value =
            1.0 - std::clamp(qreal(position.y() - gamut.top()) / std::max(1, gamut.height() - 1), 0.0, 1.0);
        // takeHue is false, so a pick at zero value or saturation keeps FHue instead of dropping
        // the hue.
        ApplyColor(QColor::fromHsvF(FHue, saturation, value).toRgb(), false);
    } else if (FDrag == DragArea::Hue) {
        const QRect hue = HueRect();
        FHue = 1.0 - std::clamp(qreal(position.y() - hue.top()) / std::max(1, hue.height() - 1), 0.0, 1.0);
        // The top of the strip gives 1.0, which is folded to 0 (the same red), so FHue stays in
        // [0, 1).
        if (FHue >= 1.0) FHue = 0.0;
        RebuildGamut();
        const QColor picked = QColor::fromHsvF(FHue, FColor.hsvSaturationF(), FColor.valueF()).toRgb();
        // Repaints explicitly because for a grey the new hue leaves the colour unchanged, and
        // ApplyColor would then return without calling update.
        update();
        ApplyColor(picked, false);
    }
}

void TColorPicker::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint position = event->position().toPoint();
    // A press on the swatch or the margins leaves FDrag None, so PickAt ignores it.
    if (GamutRect().contains(position))
        FDrag = DragArea::Gamut;
    else if (HueRect().contains(position))
        FDrag = DragArea::Hue;
    PickAt(position);
}

void TColorPicker::mouseMoveEvent(QMouseEvent *event) { PickAt(event->position().toPoint()); }

// Releasing any button ends the drag.
void TColorPicker::mouseReleaseEvent(QMouseEvent *) { FDrag = DragArea::None; }
