// Shared set-up for the range slider tests: the two sliders of the control panel, a palette whose
// system colours are all distinct (so a pixel tells which colour painted it), and mouse events
// delivered straight to the control.
#ifndef MORVALEN_TESTS_CONTROLS_SLIDERFIXTURES_H
#define MORVALEN_TESTS_CONTROLS_SLIDERFIXTURES_H

#include "Multislider.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>

namespace fixture {

inline const QColor kBackground(210, 220, 190);    // the form's colour (GetParentColor)
inline const QColor kFace(200, 200, 200);          // clBtnFace
inline const QColor kText(0, 0, 0);                // clBtnText
inline const QColor kShadow(128, 128, 128);        // clBtnShadow
inline const QColor kHighlightBtn(255, 255, 255);  // clBtnHighlight
inline const QColor kDarkShadow(64, 64, 64);       // cl3DDkShadow
inline const QColor kLight(230, 230, 230);         // cl3DLight
inline const QColor kSelection(0, 0, 160);         // clHighlight

inline QPalette DistinctPalette() {
    QPalette p;
    p.setColor(QPalette::Window, kBackground);
    p.setColor(QPalette::Button, kFace);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::Dark, kShadow);
    p.setColor(QPalette::Light, kHighlightBtn);
    p.setColor(QPalette::Shadow, kDarkShadow);
    p.setColor(QPalette::Midlight, kLight);
    p.setColor(QPalette::Highlight, kSelection);
    p.setColor(QPalette::Base, QColor(250, 250, 250));
    return p;
}

// The control panel's settings for both sliders.
inline void ApplyPanelSettings(TMultiSlider &s, int width, double left, double right) {
    s.setPalette(DistinctPalette());
    s.setGeometry(0, 0, width, 19);
    s.setPosMax(255);
    s.setIntegerValues(true);
    s.setShowLabels(true);
    s.setShowSliderLabels(true);
    s.setFrequency(20);
    s.setShowCenter(false);
    s.setColor(clRed);
    s.setRangeColor(clHighlight);
    s.setRangeColor2(clHighlight);
    s.setVisualMinMaxColor(clYellow);
    s.setTabStop(true);
    s.setPosLeft(left);
    s.setPosRight(right);
}

// trackSeedRange: 259 pixels, 0..255, 50..200.
inline void ApplySeedRange(TMultiSlider &s) { ApplyPanelSettings(s, 259, 50, 200); }
// trackIntensityRange: 225 pixels, 0..255, 0..255.
inline void ApplyIntensityRange(TMultiSlider &s) { ApplyPanelSettings(s, 225, 0, 255); }

// The x (or y) positions along a row (or column) of `image` whose pixel is exactly `colour`.
inline QList<int> PositionsOf(const QImage &image, const QColor &colour, int row, bool alongX = true) {
    QList<int> found;
    const int n = alongX ? image.width() : image.height();
    for (int i = 0; i < n; ++i)
        if (QColor(alongX ? image.pixel(i, row) : image.pixel(row, i)) == colour) found << i;
    return found;
}

inline QList<int> Span(int first, int last, int step = 1) {
    QList<int> span;
    for (int i = first; i <= last; i += step) span << i;
    return span;
}

inline QImage Render(QWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline void SendMouse(QWidget &w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

}  // namespace fixture

#endif
