// The tool window as drawn: on every tab page each caption fits its control, no two controls
// overlap, nothing sticks out of its parent, and the fixed sizes hold.
#include "Multislider.h"
#include "frmMorvalenU.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

namespace {

// Widgets the form description placed: named, and not parts of a composite control.
QList<QWidget *> PlacedChildren(QWidget *parent) {
    // Only direct children are collected. Deeper levels are reached by the recursion in CheckArea,
    // so each geometry is compared in its own parent's coordinates.
    QList<QWidget *> placed;
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Qt gives its own internal child widgets object names starting with qt_. These, like
        // unnamed widgets, would otherwise be checked as if they were placed controls.
        if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_"))) continue;
        // Hidden children may share space with visible ones. A separate window's geometry is not
        // in the parent's coordinates.
        if (!child->isVisibleTo(parent) || child->isWindow()) continue;
        placed << child;
    }
    return placed;
}

// These controls lay out their own inner parts, so CheckArea does not descend into them. The tab
// and stacked widgets have their pages checked one by one by the test instead.
bool IsComposite(QWidget *widget) {
    return qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QComboBox *>(widget) ||
           widget->inherits("TTrackBar") || widget->inherits("TMultiSlider") || widget->inherits("TColorPicker") ||
           qobject_cast<QTabWidget *>(widget) || qobject_cast<QStackedWidget *>(widget);
}

// Faults are collected rather than asserted, so a single run reports every problem on every page.
void CheckArea(QWidget *parent, QStringList &faults) {
    const QList<QWidget *> children = PlacedChildren(parent);
    for (int i = 0; i < children.size(); ++i) {
        QWidget *a = children[i];
        // geometry() is in parent coordinates and rect() starts at the origin, so the two can be
        // compared directly.
        if (!parent->rect().contains(a->geometry()))
            faults << QStringLiteral("%1 sticks out of %2").arg(a->objectName(), parent->objectName());
        for (int j = i + 1; j < children.size(); ++j) {
            // Each pair is compared once (j > i). Rectangles that only touch edge to edge do not
            // intersect, so adjacent controls pass.
            if (a->geometry().intersects(children[j]->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(a->objectName(), children[j]->objectName());
        }
        const QSize wanted = a->sizeHint();
        // Only labels and buttons are held to their size hint, because that hint grows with the
        // caption text.
        const bool captioned = qobject_cast<QLabel *>(a) || qobject_cast<QAbstractButton *>(a);
        if (captioned && (wanted.width() > a->width() || wanted.height() > a->height()))
            faults << QStringLiteral("%1 is clipped: wants %2x%3, has %4x%5")
                          .arg(a->objectName())
                          .arg(wanted.width())
                          .arg(wanted.height())
                          .arg(a->width())
                          .arg(a->height());
        if (auto *group = qobject_cast<QGroupBox *>(a)) {
            // title() returns a copy, so replace does not change the group box. An escaped "&&" is
            // drawn as one "&" and is measured that way.
            const int title =
                group->fontMetrics().horizontalAdvance(group->title().replace(QLatin1String("&&"), QLatin1String("&")));
            if (title + 16 > group->width()) faults << QStringLiteral("%1: title is clipped").arg(a->objectName());
        }
        if (!IsComposite(a)) CheckArea(a, faults);
    }
}

}  // namespace

class PanelLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void windowHasItsFixedSizes() {
        TfrmMorvalen window;
        window.show();
        // The window and bottom panel sizes are exact pixel counts, so any layout change that
        // resizes them fails here.
        QCOMPARE(window.size(), QSize(425, 649));
        QCOMPARE(window.findChild<QWidget *>("panBottom")->height(), 99);
        QVERIFY(window.windowFlags().testFlag(Qt::Tool));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const std::pair<const char *, int> sliders[] = {{"trackSeedRange", 259}, {"trackIntensityRange", 225}};
        for (const auto &[name, width] : sliders) {
            auto *slider = window.findChild<TMultiSlider *>(name);
            QCOMPARE(slider->width(), width);
            // GetSliderRect returns top and bottom fields; their difference is the slider's
            // height.
            QCOMPARE(slider->GetSliderRect().bottom - slider->GetSliderRect().top, 19);
        }
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(window.findChild<QWidget *>(QStringLiteral("Shape%1").arg(i))->size(), QSize(30, 30));
        QCOMPARE(window.findChild<QWidget *>("shpInfectColor")->size(), QSize(78, 30));
    }

    void nothingIsClippedOrOverlapping() {
        TfrmMorvalen window;
        window.show();
        auto *tabs = window.findChild<QTabWidget *>("cxPageControl1");
        auto *options = window.findChild<QStackedWidget *>("pageAuto");
        QStringList faults;
        CheckArea(window.findChild<QWidget *>("panBottom"), faults);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // Each tab, and below each options page, is made current before it is checked, so the
            // page being measured is the one on display.
            tabs->setCurrentIndex(tab);
            CheckArea(tabs->widget(tab), faults);
        }
        for (int page = 0; page < options->count(); ++page) {
            options->setCurrentIndex(page);
            CheckArea(options->widget(page), faults);
        }
        // All faults are joined into the failure message, so one failure lists every clipped or
        // overlapping control.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n"))));
    }
};

// QTEST_MAIN creates the application and runs each private slot. The class is declared in this
// source file, so its moc output is included below.
QTEST_MAIN(PanelLayoutTest)
#include "PanelLayoutTest.moc"
