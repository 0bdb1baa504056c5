// A plain shape: a rectangle or a circle filled with a brush colour and outlined in black, with a
// free integer Tag. It does nothing on a press but report it: the panel decides what a press means.
#ifndef MORVALEN_PANEL_TSHAPE_H
#define MORVALEN_PANEL_TSHAPE_H

#include "TColor.h"

#include <QWidget>

class TShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(uint BrushColor READ BrushColor WRITE setBrushColor NOTIFY brushColorChanged)
    Q_PROPERTY(TShapeType Shape READ Shape WRITE setShape)

public:
    enum TShapeType { stRectangle, stCircle };
    Q_ENUM(TShapeType)

    explicit TShape(QWidget *parent = nullptr);

    int Tag() const { return FTag; }
    void setTag(int tag) { FTag = tag; }

    // The toolkit colour 0x00BBGGRR (system colours resolve through the palette).
    uint BrushColor() const { return FBrushColor; }
    void setBrushColor(uint color);

    TShapeType Shape() const { return FShape; }
    void setShape(TShapeType shape);

public slots:
    // Reports a left-button press, exactly as a real press does.
    void click();

signals:
    void mouseDown(TShape *shape, Qt::MouseButton button);
    void brushColorChanged(uint color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int FTag = 0;
    TColor FBrushColor = clWhite;
    TShapeType FShape = stRectangle;
};

#endif
