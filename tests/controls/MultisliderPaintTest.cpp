// What the range slider draws, checked on its rendered image. The fixture is the control panel's
// seed range slider (259 pixels, 0..255, 50..200): thumbs of 14 pixels at x = 59 and 195, so the
// low thumb covers 52..65, the high one 188..201, and the selection lies between at 66..187.
#include "SliderFixtures.h"

#include <QPainter>
#include <QtTest>

using namespace fixture;

class MultisliderPaintTest : public QObject {
    Q_OBJECT

private slots:
    void thumbsAndRange();
    void marker_data();
    void marker();
    void centreSplit_data();
    void centreSplit();
    void draggedThumbIsFlatAndLabelled();
    void flatStyleAndArrows();
    void focusRectangleOnlyWithFocus();
    void ticks_data();
    void ticks();
    void labelsBelowTheTicks();
    void bufferedAndDirectAgree();
    void vertical();

private:
    static int DarkPixels(const QImage &image, const QRect &area);
};

int MultisliderPaintTest::DarkPixels(const QImage &image, const QRect &area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 120) ++n;
    return n;
}

void MultisliderPaintTest::thumbsAndRange() {
    TMultiSlider s;
    ApplySeedRange(s);
    const QImage image = Render(s);
    QCOMPARE(s.LowThumbRect(), (TRect{52, 0, 66, 19}));
    QCOMPARE(s.HighThumbRect(), (TRect{188, 0, 202, 19}));
    // The selection colour fills exactly the pixels between the thumbs' inner edges, rows 4..14.
    for (int y : {4, 9, 14}) QCOMPARE(PositionsOf(image, kSelection, y), Span(66, 187));
    for (int y : {3, 15}) QVERIFY(PositionsOf(image, kSelection, y).isEmpty());
    // Raised thumbs: corner in the background, light outer frame, button highlight inner frame,
    // face inside, and the track in red outside the selection.
    QCOMPARE(QColor(image.pixel(52, 0)), kBackground);
    QCOMPARE(QColor(image.pixel(52, 5)), kLight);
    QCOMPARE(QColor(image.pixel(53, 5)), kHighlightBtn);
    QCOMPARE(QColor(image.pixel(65, 5)), kDarkShadow);
    QCOMPARE(QColor(image.pixel(54, 3)), kFace);
    QCOMPARE(QColor(image.pixel(30, 9)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(220, 9)), QColor(Qt::red));
}

void MultisliderPaintTest::marker_data() {
    QTest::addColumn<double>("visualMin");
    QTest::addColumn<double>("visualMax");
    QTest::addColumn<TDitherStyle>("dither");
    QTest::addColumn<QList<int>>("yellow");  // x positions in row 9
    QTest::newRow("the panel's 0..0") << 0.0 << 0.0 << TMultiSlider::ds100 << QList<int>{};
    QTest::newRow("touching PosLeft") << 0.0 << 50.0 << TMultiSlider::ds100 << QList<int>{};
    QTest::newRow("touching PosRight") << 200.0 << 255.0 << TMultiSlider::ds100 << QList<int>{};
    // 100 and 150 map to x = 105 and 150; the rectangle, drawn without outline, stops a column short.
    QTest::newRow("inside the selection") << 100.0 << 150.0 << TMultiSlider::ds100 << Span(105, 148);
    QTest::newRow("around the selection") << 0.0 << 255.0 << TMultiSlider::ds100 << Span(66, 187);
    // 52 maps to x = 61, inside the low thumb: the marker runs over the thumb to its inner edge.
    QTest::newRow("ending inside the low thumb") << 10.0 << 52.0 << TMultiSlider::ds100 << Span(61, 64);
    // Dots on every second column from x = 0, over the marker's rectangle (which reaches x = 188).
    QTest::newRow("dotted 50%") << 0.0 << 255.0 << TMultiSlider::ds50 << Span(66, 188, 2);
    QTest::newRow("dotted 10%") << 0.0 << 255.0 << TMultiSlider::ds10 << Span(68, 188, 4);
}

void MultisliderPaintTest::marker() {
    QFETCH(double, visualMin);
    QFETCH(double, visualMax);
    QFETCH(TDitherStyle, dither);
    QFETCH(QList<int>, yellow);
    TMultiSlider s;
    ApplySeedRange(s);
    s.setVisualMin(visualMin);
    s.setVisualMax(visualMax);
    s.setVisualMinMaxDither(dither);
    const QImage image = Render(s);
    QCOMPARE(PositionsOf(image, QColor(Qt::yellow), 9), yellow);
    QCOMPARE(PositionsOf(image, QColor(Qt::yellow), 4), QList<int>{});  // the marker is one row shorter
}

void MultisliderPaintTest::centreSplit_data() {
    QTest::addColumn<double>("centre");
    QTest::addColumn<QList<int>>("below");  // RangeColor in row 9
    QTest::addColumn<QList<int>>("above");  // RangeColor2 in row 9
    QTest::addColumn<TRect>("centreThumb");
    // 125 maps to x = 127: the centre thumb covers 120..133.
    QTest::newRow("middle") << 125.0 << Span(66, 119) << Span(134, 187) << TRect{120, 0, 134, 19};
    QTest::newRow("at PosLeft: no lower part") << 50.0 << QList<int>{} << Span(66, 187) << TRect{52, 0, 66, 19};
}

void MultisliderPaintTest::centreSplit() {
    QFETCH(double, centre);
    QFETCH(QList<int>, below);
    QFETCH(QList<int>, above);
    QFETCH(TRect, centreThumb);
    TMultiSlider s;
    ApplySeedRange(s);
    s.setShowCenter(true);
    s.setRangeColor2(clGreen);
    s.setPosCenter(centre);
    const QImage image = Render(s);
    QCOMPARE(PositionsOf(image, kSelection, 9), below);
    QCOMPARE(PositionsOf(image, QColor(0, 128, 0), 9), above);
    QCOMPARE(s.CenterThumbRect(), centreThumb);
    QCOMPARE(QColor(image.pixel(centreThumb.left + 2, 3)), kFace);
}

void MultisliderPaintTest::draggedThumbIsFlatAndLabelled() {
    TMultiSlider s;
    ApplySeedRange(s);
    s.setShowSliderLabels(false);
    const QRect label200(185, 26, 21, s.height() - 26);  // where "200" stands, under x = 195
    QImage image = Render(s);
    QCOMPARE(DarkPixels(image, label200), 0);

    SendMouse(s, QEvent::MouseButtonPress, {59, 9});
    QVERIFY(s.Dragging());
    image = Render(s);
    QCOMPARE(QColor(image.pixel(52, 0)), kShadow);  // flat: corner in button shadow
    QCOMPARE(QColor(image.pixel(52, 5)), kText);    // and a plain outline
    QCOMPARE(QColor(image.pixel(53, 1)), kFace);
    QCOMPARE(QColor(image.pixel(188, 0)), kBackground);  // the other thumb stays raised
    QVERIFY(DarkPixels(image, label200) > 0);

    SendMouse(s, QEvent::MouseButtonRelease, {59, 9});
    image = Render(s);
    QCOMPARE(QColor(image.pixel(52, 0)), kBackground);
    QCOMPARE(DarkPixels(image, label200), 0);
}

void MultisliderPaintTest::flatStyleAndArrows() {
    TMultiSlider s;
    ApplySeedRange(s);
    const QRect inside(53, 1, 12, 17);
    QVERIFY(DarkPixels(Render(s), inside) > 0);  // the arrow
    s.setCtl3D(false);
    s.setShowArrows(false);
    const QImage image = Render(s);
    for (QPoint corner : {QPoint(52, 0), QPoint(52, 18), QPoint(65, 0), QPoint(65, 18)})
        QCOMPARE(QColor(image.pixel(corner)), kShadow);
    QCOMPARE(DarkPixels(image, inside), 0);
    // Without the 3-D look the track is a rectangle outlined in button text, rows 4..14.
    QCOMPARE(QColor(image.pixel(30, 4)), kText);
    QCOMPARE(QColor(image.pixel(30, 5)), QColor(Qt::red));
}

void MultisliderPaintTest::focusRectangleOnlyWithFocus() {
    QWidget window;
    window.setPalette(DistinctPalette());
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto *s = new TMultiSlider(&window);
    ApplySeedRange(*s);
    window.resize(300, 60);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // Row 1 between the thumbs is background unless the dotted focus rectangle is there.
    QCOMPARE(PositionsOf(Render(*s), kText, 1), QList<int>{});
    s->setFocus();
    QVERIFY(s->hasFocus());
    const QList<int> dots = PositionsOf(Render(*s), kText, 1);
    QVERIFY(dots.contains(101) && dots.contains(103) && !dots.contains(102));
    other->setFocus();
    QCOMPARE(PositionsOf(Render(*s), kText, 1), QList<int>{});
}

void MultisliderPaintTest::ticks_data() {
    QTest::addColumn<TTickMarks>("marks");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<double>>("values");
    QList<double> every20;
    for (int v = 0; v <= 240; v += 20) every20 << v;
    every20 << 255;
    QTest::newRow("panel: every 20 and 255") << TMultiSlider::tmBottomRight << 20.0 << 22 << every20;
    QTest::newRow("steps reaching PosMax") << TMultiSlider::tmBottomRight << 85.0 << 22 << QList<double>{0, 85, 170, 255};
    QTest::newRow("zero frequency: ends only") << TMultiSlider::tmBottomRight << 0.0 << 22 << QList<double>{0, 255};
    QTest::newRow("negative frequency: ends only") << TMultiSlider::tmBottomRight << -5.0 << 22 << QList<double>{0, 255};
    QTest::newRow("above the strip") << TMultiSlider::tmTopLeft << 100.0 << 3 << QList<double>{0, 100, 200, 255};
    QTest::newRow("none") << TMultiSlider::tmNone << 20.0 << 22 << QList<double>{};
}

void MultisliderPaintTest::ticks() {
    QFETCH(TTickMarks, marks);
    QFETCH(double, frequency);
    QFETCH(int, row);
    QFETCH(QList<double>, values);
    TMultiSlider s;
    ApplySeedRange(s);
    s.setShowLabels(false);
    s.setShowSliderLabels(false);
    s.setTickMarks(marks);
    s.setFrequency(frequency);
    const QImage image = Render(s);
    QList<int> expected;
    for (double v : values) expected << s.GetWindowCoord(v);
    QCOMPARE(PositionsOf(image, kText, row), expected);
    if (marks == TMultiSlider::tmBottomRight) {
        // Five pixels from one below the strip; the line's end point is not drawn.
        QCOMPARE(QColor(image.pixel(14, 20)), kText);
        QCOMPARE(QColor(image.pixel(14, 24)), kText);
        QCOMPARE(image.height(), 25);
    }
}

// The end labels "0" and "255" stand centred under their ticks with their top at the strip's
// bottom + 7; the picture below the ticks is exactly those two texts.
void MultisliderPaintTest::labelsBelowTheTicks() {
    TMultiSlider s;
    ApplySeedRange(s);
    s.setShowSliderLabels(false);
    const QImage image = Render(s);

    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(kBackground);
    {
        QPainter p(&expected);
        p.setFont(s.font());
        p.setPen(kText);
        const QFontMetrics metrics(s.font());
        for (auto [text, x] : {std::pair{QString("0"), 14}, std::pair{QString("255"), 245}})
            p.drawText(QPoint(x - metrics.horizontalAdvance(text) / 2, 26 + metrics.ascent()), text);
    }
    const QRect below(0, 25, image.width(), image.height() - 25);
    QCOMPARE(image.copy(below), expected.copy(below));
    QCOMPARE(s.height(), 19 + QFontMetrics(s.font()).height() + 2 + 6);
}

void MultisliderPaintTest::bufferedAndDirectAgree() {
    TMultiSlider s;
    ApplySeedRange(s);
    s.setShowCenter(true);
    s.setPosCenter(120);
    s.setVisualMin(90);
    s.setVisualMax(300);
    s.setVisualMinMaxStyle(TMultiSlider::bsDiagCross);
    const QImage buffered = Render(s);
    s.setDoubleBuffered(false);
    QCOMPARE(Render(s), buffered);
}

void MultisliderPaintTest::vertical() {
    TMultiSlider s;
    ApplySeedRange(s);
    s.setHorizontal(false);
    s.setShowLabels(false);
    s.setShowSliderLabels(false);
    s.setGeometry(0, 0, 19, 259);
    const QImage image = Render(s);
    QCOMPARE(s.width(), 19 + 8);
    QCOMPARE(s.LowThumbRect(), (TRect{0, 52, 19, 66}));
    QCOMPARE(s.HighThumbRect(), (TRect{0, 188, 19, 202}));
    QCOMPARE(PositionsOf(image, kSelection, 9, false), Span(66, 187));
    QCOMPARE(PositionsOf(image, kSelection, 2, false), Span(66, 187));
    QCOMPARE(PositionsOf(image, kSelection, 17, false), QList<int>{});
    QList<int> ticks;
    for (int v = 0; v <= 240; v += 20) ticks << s.GetWindowCoord(v);
    ticks << 245;
    QCOMPARE(PositionsOf(image, kText, 22, false), ticks);
}

QTEST_MAIN(MultisliderPaintTest)
#include "MultisliderPaintTest.moc"
