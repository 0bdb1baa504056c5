// A colour picker: a saturation/value gamut for the current hue, a hue strip beside it and a
// swatch of the colour. The user cannot edit alpha: picks are opaque. A colour set from code is
// kept as given, alpha included.
#ifndef MORVALEN_PANEL_TCOLORPICKER_H
#define MORVALEN_PANEL_TCOLORPICKER_H

#include <QColor>
#include <QImage>
#include <QWidget>

class TColorPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)

public:
    explicit TColorPicker(QWidget *parent = nullptr);

    QColor color() const { return FColor; }

    QSize sizeHint() const override { return {300, 120}; }
    QSize minimumSizeHint() const override { return {80, 40}; }

public slots:
    void setColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class DragArea { None, Gamut, Hue };

    QRect GamutRect() const;
    QRect HueRect() const;
    QRect SwatchRect() const;
    void ApplyColor(const QColor &color, bool takeHue);
    void PickAt(const QPoint &position);
    void RebuildGamut();

    QColor FColor = QColor(0, 0, 0);
    qreal FHue = 0.0;  // kept apart: grey colours carry no hue of their own
    QImage FGamut;
    DragArea FDrag = DragArea::None;
};

#endif
