/*
 * Draws a black-outlined rectangle or centred circle filled with the brush colour, and reports
 * every press through mouseDown. The setters repaint only on a real change, and only setBrushColor
 * emits a signal.
 */
#include "TShape.h"

#include <QMouseEvent>
#include <QPainter>

TShape::TShape(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void TShape::setBrushColor(uint color) {
    if (color == FBrushColor) return;
    FBrushColor = color;
    update();
    emit brushColorChanged(color);
}

void TShape::setShape(TShapeType shape) {
    if (shape == FShape) return;
    FShape = shape;
    update();
}

void TShape::click() { emit mouseDown(this, Qt::LeftButton); }

void TShape::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ToQColor(FBrushColor, palette()));
    // The outline lies inside the widget: a 1-pixel pen on the last column would fall outside.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    if (FShape == stCircle) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle uses the shorter side, so a non-square widget shows a circle rather than an
        // ellipse.
        const int side = std::min(box.width(), box.height());
        QRect circle(0, 0, side, side);
        circle.moveCenter(box.center());
        painter.drawEllipse(circle);
    } else {
        painter.drawRect(box);
    }
}

void TShape::mousePressEvent(QMouseEvent *event) {
    // Every button is reported. Accepting the event keeps the press from reaching the parent.
    emit mouseDown(this, event->button());
    event->accept();
}
