// Renders the control panel's two range sliders, as the panel sets them up, into a PNG:
//   slider_picture OUT.png [SCALE]
#include "Multislider.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

// The slider belongs to `form` through Qt's parent, so it is drawn with the form and freed with
// it; it is 19 pixels tall and takes integer values from 0 to 255.
TMultiSlider *PanelSlider(QWidget *form, const char *name, int x, int y, int width, double left, double right) {
    auto *s = new TMultiSlider(form);
    s->setObjectName(name);
    s->setGeometry(x, y, width, 19);
    s->setPosMax(255);
    s->setIntegerValues(true);
    s->setShowLabels(true);
    s->setShowSliderLabels(true);
    s->setFrequency(20);
    s->setShowCenter(false);
    s->setColor(clRed);
    s->setRangeColor(clHighlight);
    s->setRangeColor2(clHighlight);
    s->setVisualMinMaxColor(clYellow);
    s->setTabStop(true);
    s->setPosLeft(left);
    s->setPosRight(right);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    // Must exist before any widget is made.
    QApplication app(argc, argv);
    // A scale that is not a number, or is below 1, gives 1: atoi returns 0 for "x", and max raises
    // it.
    const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;

    QWidget form;
    form.resize(285, 130);
    auto *seedCaption = new QLabel("trackSeedRange", &form);
    seedCaption->move(12, 6);
    seedCaption->adjustSize();
    // Its handles sit at 50 and 200. The second slider's handles span the whole range, 0 to 255.
    PanelSlider(&form, "trackSeedRange", 12, 26, 259, 50, 200);
    auto *intensityCaption = new QLabel("trackIntensityRange", &form);
    intensityCaption->move(12, 70);
    intensityCaption->adjustSize();
    PanelSlider(&form, "trackIntensityRange", 12, 90, 225, 0, 255);

    // The form is never shown; grab paints it into a pixmap all the same.
    const QImage shot = form.grab().toImage();
    const QImage out =
        scale == 1 ? shot : shot.scaled(shot.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!out.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
