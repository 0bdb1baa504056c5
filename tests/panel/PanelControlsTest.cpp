// The panel's own small controls, used as a user would: the track bar's change buttons and the
// colour picker's gamut and hue strip.
#include "TColorPicker.h"
#include "TTrackBar.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

class PanelControlsTest : public QObject {
    Q_OBJECT

private slots:
    void trackBarButtonsStepByOneWithinTheRange() {
        TTrackBar track;
        track.resize(300, 40);
        track.setMaximum(100);
        track.setValue(99);
        track.show();
        QSignalSpy changes(&track, &TTrackBar::valueChanged);
        auto *increase = track.findChild<QToolButton *>(QStringLiteral("incButton"));
        auto *decrease = track.findChild<QToolButton *>(QStringLiteral("decButton"));
        QTest::mouseClick(increase, Qt::LeftButton);
        QCOMPARE(track.value(), 100);
        QTest::mouseClick(increase, Qt::LeftButton);
        QCOMPARE(track.value(), 100);
        QTest::mouseClick(decrease, Qt::LeftButton);
        QCOMPARE(track.value(), 99);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(track.property("value").toInt(), 99);
    }

    void pickerTakesOpaqueColoursFromTheGamutAndHue() {
        TColorPicker picker;
        picker.resize(300, 120);
        picker.show();
        picker.setColor(QColor(0, 0, 0, 0));  // a colour set from code keeps its alpha
        QCOMPARE(picker.color().alpha(), 0);
        QSignalSpy changes(&picker, &TColorPicker::colorChanged);
        // Full saturation and value at the gamut's top right; the hue starts at red.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(231, 5));
        QCOMPARE(picker.color(), QColor(255, 0, 0, 255));
        // The middle of the hue strip is cyan.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(246, 60));
        const QColor cyan = picker.color();
        QVERIFY2(cyan.red() < 20 && cyan.green() > 235 && cyan.blue() > 235, qPrintable(cyan.name()));
        QCOMPARE(cyan.alpha(), 255);
        QCOMPARE(changes.count(), 2);
    }
};

QTEST_MAIN(PanelControlsTest)
#include "PanelControlsTest.moc"
