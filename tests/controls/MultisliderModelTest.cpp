// Properties, index-based access and geometry of the range slider.
#include "SliderFixtures.h"

#include <QFrame>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

// A Qt Test object: QTEST_MAIN runs each private slot as a test, and each slot ending in _data
// fills the table of rows that its namesake fetches with QFETCH.
class MultisliderModelTest : public QObject {
    Q_OBJECT

private slots:
    void publishedProperties_data();
    void publishedProperties();
    void writersStoreAsGivenWithoutChange();
    void indexOutsideTheLists();
    void styleAndDitherLastWins();
    void integerReads_data();
    void integerReads();
    void panelGeometry_data();
    void panelGeometry();
    void stripThickness_data();
    void stripThickness();
    void invertedRoundTrip();
    void topLeftTicksShiftTheStrip_data();
    void topLeftTicksShiftTheStrip();
    void autoSizeFollowsLabelsAndTicks();
    void degenerateScaleAndTrack();
    void parentColour();
};

// Every published property by name, as uic and the panel's automation reach it: the initial value,
// then a write through the meta-object and the value read back.
void MultisliderModelTest::publishedProperties_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("written");
    // The row name is both the test row's tag and the property name that publishedProperties looks
    // up.
    auto row = [](const char *name, QVariant initial, QVariant written) {
        QTest::newRow(name) << QString(name) << initial << written;
    };
    // The literal types set the variant types: 0.0 and 0.2 are doubles, 19 and 0 are ints, and
    // enums and colours are wrapped with fromValue.
    row("PosMin", 0.0, -3.5);
    row("PosMax", 1.0, 255.0);
    row("PosLeft", 0.0, 12.25);
    row("PosRight", 1.0, 99.5);
    row("PosCenter", 0.0, 7.0);
    row("VisualMin", 0.0, 2.0);
    row("VisualMax", 0.0, 9.0);
    row("Horizontal", true, false);
    row("VisualMinMax", true, false);
    row("ShowCenter", true, false);
    row("Inverted", false, true);
    row("Color", QVariant::fromValue(clWindow), QVariant::fromValue(clRed));
    row("RangeColor", QVariant::fromValue(clHighlight), QVariant::fromValue(clGreen));
    row("RangeColor2", QVariant::fromValue(clHighlight), QVariant::fromValue(clBlack));
    row("VisualMinMaxStyle", QVariant::fromValue(TMultiSlider::bsSolid), QVariant::fromValue(TMultiSlider::bsCross));
    row("VisualMinMaxColor", QVariant::fromValue(clYellow), QVariant::fromValue(clWhite));
    row("SliderSize", 19, 25);
    row("IntegerValues", false, true);
    row("AutoSize", true, false);
    row("ShowArrows", true, false);
    row("ShowLabels", false, true);
    row("TickMarks", QVariant::fromValue(TMultiSlider::tmBottomRight), QVariant::fromValue(TMultiSlider::tmBoth));
    row("Frequency", 0.2, 20.0);
    row("ShowSliderLabels", false, true);
    row("VisualMinMaxDither", QVariant::fromValue(TMultiSlider::ds100), QVariant::fromValue(TMultiSlider::ds25));
    row("SliderMinHeight", 0, 30);
    row("DoubleBuffered", true, false);
    row("TabStop", true, false);
    row("Ctl3D", true, false);
}

void MultisliderModelTest::publishedProperties() {
    QFETCH(QString, name);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, written);
    TMultiSlider s;
    // The meta-object calls take a char-based name, so the QString is converted once and reused
    // for the lookup, read and write.
    const QByteArray key = name.toLatin1();
    // This checks the property exists first, so a missing property fails here rather than as a
    // value mismatch against the invalid QVariant that property() returns for an unknown name.
    QVERIFY2(s.metaObject()->indexOfProperty(key) >= 0, "not a published property");
    QCOMPARE(s.property(key), initial);
    // setProperty returns false if the write fails, so a property that can be read but not written
    // fails here.
    QVERIFY(s.setProperty(key, written));
    QCOMPARE(s.property(key), written);
}

void MultisliderModelTest::writersStoreAsGivenWithoutChange() {
    TMultiSlider s;
    // The spy counts OnChange across every index write below; the count must stay 0.
    QSignalSpy changes(&s, &TMultiSlider::OnChange);
    // Out of order and outside the scale: stored as given.
    s.SetDProperty(2, 5.0);
    s.SetDProperty(3, -2.0);
    s.SetDProperty(12, 40.0);
    s.SetDProperty(1, -1.0);
    QCOMPARE(s.GetDProperty(2), 5.0);
    QCOMPARE(s.GetDProperty(3), -2.0);
    QCOMPARE(s.GetDProperty(12), 40.0);
    QCOMPARE(s.GetDProperty(1), -1.0);
    // Boolean index 6 drives the dragging state directly, with no mouse event.
    s.SetBProperty(6, true);
    QVERIFY(s.Dragging());
    s.SetCProperty(11, clRed);
    QCOMPARE(s.VisualMinMaxColor(), clRed);
    s.SetIProperty(24, 33);
    QCOMPARE(s.SliderMinHeight(), 33);
    QCOMPARE(changes.count(), 0);
    // None of the writes above resizes the control, so it keeps its default width of 200.
    QCOMPARE(s.width(), 200);
}

void MultisliderModelTest::indexOutsideTheLists() {
    TMultiSlider s;
    // Frequency can be written by double index 22, but index 22 has no matching reader and reads
    // as 0.
    s.SetDProperty(22, 20.0);
    QCOMPARE(s.Frequency(), 20.0);
    QCOMPARE(s.GetDProperty(22), 0.0);  // Frequency has no reader index
    // These writes target indexes the writers do not handle. The checks below show that the
    // defaults of PosRight, Color and SliderSize are untouched.
    s.SetDProperty(7, 99.0);
    s.SetBProperty(2, false);
    s.SetCProperty(3, clRed);
    s.SetIProperty(9, 5);
    QCOMPARE(s.GetDProperty(7), 0.0);
    // A negative index reads 0 like any other index that is not handled.
    QCOMPARE(s.GetDProperty(-1), 0.0);
    QCOMPARE(s.PosRight(), 1.0);
    QCOMPARE(s.Color(), clWindow);
    QCOMPARE(s.SliderSize(), 19);
}

// The brush style and the dither level exclude each other. Setting a style resets the dither to
// ds100, and setting a dither resets the style to bsSolid, so only the last call survives.
void MultisliderModelTest::styleAndDitherLastWins() {
    TMultiSlider s;
    s.SetVisualDitherStyle(TMultiSlider::ds50);
    s.SetVisualMinMaxStyle(TMultiSlider::bsCross);
    QCOMPARE(s.VisualMinMaxDither(), TMultiSlider::ds100);
    s.SetVisualDitherStyle(TMultiSlider::ds10);
    QCOMPARE(s.VisualMinMaxStyle(), TMultiSlider::bsSolid);
    QCOMPARE(s.VisualMinMaxDither(), TMultiSlider::ds10);
}

// With IntegerValues on, PosLeft reads its floor, PosRight its ceiling and PosCenter rounds to
// nearest with ties to even. PosMin and VisualMax read as stored.
void MultisliderModelTest::integerReads_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("integerRead");
    QTest::addColumn<QString>("label");  // the label text formats the stored value, printf-style
    // The label rounds the stored value and ignores the integer read: PosLeft 50.6 reads 50 but is
    // labelled "51".
    QTest::newRow("PosLeft rounds down") << 2 << 50.6 << 50.0 << "51";
    QTest::newRow("PosRight rounds up") << 3 << 199.2 << 200.0 << "199";
    QTest::newRow("PosCenter tie to even, down") << 12 << 2.5 << 2.0 << "2";
    QTest::newRow("PosCenter tie to even, up") << 12 << 3.5 << 4.0 << "4";
    QTest::newRow("PosCenter nearest") << 12 << 7.6 << 8.0 << "8";
    QTest::newRow("PosMin as stored") << 0 << 0.4 << 0.4 << "0";
    QTest::newRow("VisualMax as stored") << 5 << 9.9 << 9.9 << "10";
}

void MultisliderModelTest::integerReads() {
    QFETCH(int, index);
    QFETCH(double, stored);
    QFETCH(double, integerRead);
    QFETCH(QString, label);
    TMultiSlider s;
    s.SetDProperty(index, stored);
    QCOMPARE(s.GetDProperty(index), stored);
    // With IntegerValues off, labels use two decimals, the same as QString::number(v, 'f', 2).
    QCOMPARE(s.GetFormatString(stored), QString::number(stored, 'f', 2));
    s.setIntegerValues(true);
    QCOMPARE(s.GetDProperty(index), integerRead);
    QCOMPARE(s.GetFormatString(stored), label);
}

// The track is the width minus a 14-pixel thumb at each end: 259-28 = 231. A coordinate is 14 plus
// value/255 of the track rounded to nearest, e.g. 50/255*231 = 45.3, giving 59.
void MultisliderModelTest::panelGeometry_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("trackLength");
    QTest::addColumn<QList<int>>("coords");  // of 0, 50, 200, 255
    QTest::newRow("trackSeedRange") << 259 << 231 << QList<int>{14, 59, 195, 245};
    QTest::newRow("trackIntensityRange") << 225 << 197 << QList<int>{14, 53, 169, 211};
}

void MultisliderModelTest::panelGeometry() {
    QFETCH(int, width);
    QFETCH(int, trackLength);
    QFETCH(QList<int>, coords);
    TMultiSlider s;
    fixture::ApplyPanelSettings(s, width, 50, 200);
    // The thumb width and track length are only computed when the control paints.
    QCOMPARE(s.ThumbWidth(), 10);  // until the first paint
    QCOMPARE(s.TrackLength(), 0);
    fixture::Render(s);
    QCOMPARE(s.ThumbWidth(), 14);
    QCOMPARE(s.TrackLength(), trackLength);
    const double values[] = {0, 50, 200, 255};
    for (int i = 0; i < 4; ++i) QCOMPARE(s.GetWindowCoord(values[i]), coords[i]);
    // A value below the scale rounds toward the scale's start.
    QCOMPARE(s.GetWindowCoord(-0.8), 14);
    // The track's far end maps back exactly to PosMax, 255.
    QCOMPARE(s.GetSliderPos(14 + trackLength), 255.0);
    // The reverse mapping is not rounded: x = 59 gives 45/231*255 ≈ 49.68, not 50.
    QCOMPARE(s.GetSliderPos(59), (59.0 - 14) / trackLength * 255);
}

// The strip is as thick as the larger of SliderSize and SliderMinHeight. The thumb width depends
// only on SliderSize: 19 and 20 give 14, and 8 gives 5.
void MultisliderModelTest::stripThickness_data() {
    QTest::addColumn<int>("sliderSize");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<int>("strip");
    QTest::addColumn<int>("thumbWidth");
    QTest::newRow("19 on 19") << 19 << 0 << 19 << 14;
    QTest::newRow("20 on 20: odd cross size 19") << 20 << 0 << 20 << 14;
    QTest::newRow("min height wins the strip, not the thumb") << 19 << 30 << 30 << 14;
    QTest::newRow("small size") << 8 << 0 << 8 << 5;
}

void MultisliderModelTest::stripThickness() {
    QFETCH(int, sliderSize);
    QFETCH(int, minHeight);
    QFETCH(int, strip);
    QFETCH(int, thumbWidth);
    TMultiSlider s;
    s.setGeometry(0, 0, 200, 21);
    s.setSliderSize(sliderSize);
    s.setSliderMinHeight(minHeight);
    // TRect holds left, top, right and bottom, so this strip spans the full 200-pixel width and is
    // as tall as the strip, whatever the 21-pixel widget height.
    QCOMPARE(s.GetSliderRect(), (TRect{0, 0, 200, strip}));
    fixture::Render(s);
    QCOMPARE(s.ThumbWidth(), thumbWidth);
    // For example, 200 - 2*14 = 172.
    QCOMPARE(s.TrackLength(), 200 - 2 * thumbWidth);
    // The thumb height is kept odd: an even strip of 20 or 30 gives a thumb one pixel shorter.
    QCOMPARE(s.LowThumbRect().Height(), strip % 2 == 0 ? strip - 1 : strip);
}

void MultisliderModelTest::invertedRoundTrip() {
    TMultiSlider s;
    fixture::ApplySeedRange(s);
    // Inverting puts PosMax at the track's start, x = 14, and PosMin at its end, 14 + 231 = 245.
    s.setInverted(true);
    fixture::Render(s);
    QCOMPARE(s.GetWindowCoord(255), 14);
    QCOMPARE(s.GetWindowCoord(0), 14 + 231);
    QCOMPARE(s.GetSliderPos(14), 255.0);
    QCOMPARE(s.GetSliderPos(245), 0.0);
    // Interior coordinates survive the trip from coordinate to value and back unchanged.
    for (int coord : {20, 100, 200}) QCOMPARE(s.GetWindowCoord(s.GetSliderPos(coord)), coord);
    // The thumb at the low coordinate shows PosRight.
    QCOMPARE(s.LowThumbRect().CenterPoint().x, s.GetWindowCoord(200));
}

// Top or left tick marks move the strip down by 8 (horizontal) or right by 6 (vertical). The
// bounds add 6 below or 8 to the right for bottom or right marks: for example, horizontal with
// marks on both sides is 8+19+6 = 33.
void MultisliderModelTest::topLeftTicksShiftTheStrip_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<TTickMarks>("ticks");
    QTest::addColumn<TRect>("strip");
    QTest::addColumn<TRect>("bounds");
    QTest::newRow("horizontal, below") << true << TMultiSlider::tmBottomRight << TRect{0, 0, 200, 19}
                                       << TRect{0, 0, 200, 25};
    QTest::newRow("horizontal, above") << true << TMultiSlider::tmTopLeft << TRect{0, 8, 200, 27}
                                       << TRect{0, 0, 200, 27};
    QTest::newRow("horizontal, both") << true << TMultiSlider::tmBoth << TRect{0, 8, 200, 27} << TRect{0, 0, 200, 33};
    QTest::newRow("vertical, left") << false << TMultiSlider::tmTopLeft << TRect{6, 0, 25, 200} << TRect{0, 0, 25, 200};
    QTest::newRow("vertical, both") << false << TMultiSlider::tmBoth << TRect{6, 0, 25, 200} << TRect{0, 0, 33, 200};
    QTest::newRow("vertical, none") << false << TMultiSlider::tmNone << TRect{0, 0, 19, 200} << TRect{0, 0, 19, 200};
}

void MultisliderModelTest::topLeftTicksShiftTheStrip() {
    QFETCH(bool, horizontal);
    QFETCH(TTickMarks, ticks);
    QFETCH(TRect, strip);
    QFETCH(TRect, bounds);
    TMultiSlider s;
    // AutoSize is off so that the 200x200 geometry holds while the rects are read. Turning it back
    // on then shrinks only the cross dimension to the bounds.
    s.setAutoSize(false);
    s.setHorizontal(horizontal);
    s.setGeometry(0, 0, 200, 200);
    s.setTickMarks(ticks);
    QCOMPARE(s.GetSliderRect(), strip);
    QCOMPARE(s.GetBoundsRect(), bounds);
    s.setAutoSize(true);
    QCOMPARE(horizontal ? s.height() : s.width(), horizontal ? bounds.Height() : bounds.Width());
    QCOMPARE(horizontal ? s.width() : s.height(), 200);
}

void MultisliderModelTest::autoSizeFollowsLabelsAndTicks() {
    QFont font("DejaVu Sans");
    int pixelSize = 6;
    // The search stops at the first pixel size whose line height is 13. pixelSize reaches 20 only
    // when no size matched.
    for (; pixelSize < 20; ++pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).height() == 13) break;
    }
    if (pixelSize == 20) QSKIP("no font size with a 13-pixel text height here");
    TMultiSlider s;
    s.setFont(font);
    s.setGeometry(0, 0, 259, 19);
    s.setShowLabels(true);
    // The height is the strip of 19, plus the label's 13 plus 2, plus 6 for the ticks below: 40.
    QCOMPARE(s.height(), 19 + 15 + 6);
    s.setShowLabels(false);
    QCOMPARE(s.height(), 25);
    // A vertical control grows sideways by the width of PosMax's text.
    s.setHorizontal(false);
    s.setShowLabels(true);
    // "1.00" is the default PosMax, 1.0, in two-decimal label form. The 8 matches the right-hand
    // tick space of a vertical strip.
    QCOMPARE(s.width(), 19 + QFontMetrics(font).horizontalAdvance("1.00") + 3 + 8);
}

void MultisliderModelTest::degenerateScaleAndTrack() {
    TMultiSlider s;
    // Before the first paint there is no track: coordinates read as the scale's start.
    s.setPosMin(10);
    s.setPosMax(20);
    // With no track yet, any coordinate maps to PosMin, 10, instead of dividing by a zero length.
    QCOMPARE(s.GetSliderPos(150), 10.0);
    s.setGeometry(0, 0, 200, 19);
    fixture::Render(s);
    // With PosMax equal to PosMin, every value, inside the range or not, maps to the track's start
    // at ThumbWidth.
    s.setPosMax(10);
    QCOMPARE(s.GetWindowCoord(10), s.ThumbWidth());
    QCOMPARE(s.GetWindowCoord(55), s.ThumbWidth());
    // Values no int can hold, and a value that is not a number, map without overflow.
    s.setPosMax(20);
    // Out-of-range values land past the control's edges in the right direction, with no integer
    // wrap-around.
    QVERIFY(s.GetWindowCoord(1e300) > 200);
    QVERIFY(s.GetWindowCoord(-1e300) < 0);
    QCOMPARE(s.GetWindowCoord(std::numeric_limits<double>::quiet_NaN()), s.ThumbWidth());
    // Infinite and huge positions only have to paint without failing; no pixels are checked.
    s.setPosLeft(std::numeric_limits<double>::infinity());
    s.setPosRight(-1e300);
    s.setVisualMax(1e300);
    fixture::Render(s);
}

// GetParentColor returns the Window colour that the parent's palette supplies. The page has no
// palette of its own, so the form's 10,20,30 propagates to it, while the frame's own palette gives
// 40,50,60.
void MultisliderModelTest::parentColour() {
    QWidget form;
    QPalette formPalette;
    formPalette.setColor(QPalette::Window, QColor(10, 20, 30));
    form.setPalette(formPalette);
    QWidget page(&form);
    auto *onPage = new TMultiSlider(&page);
    QFrame panel(&form);
    QPalette panelPalette;
    panelPalette.setColor(QPalette::Window, QColor(40, 50, 60));
    panel.setPalette(panelPalette);
    auto *onPanel = new TMultiSlider(&panel);
    QCOMPARE(onPage->GetParentColor(), RgbColor(10, 20, 30));
    QCOMPARE(onPanel->GetParentColor(), RgbColor(40, 50, 60));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(MultisliderModelTest)
#include "MultisliderModelTest.moc"
