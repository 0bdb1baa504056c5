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
    void verticalCrossSections_data();
    void verticalCrossSections();

private:
    static int DarkPixels(const QImage &image, const QRect &area);
    static QString Runs(const QImage &image, const QString &line);
};

int MultisliderPaintTest::DarkPixels(const QImage &image, const QRect &area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 120) ++n;
    return n;
}

// The pixels of one row or column as runs of colour letters, "3. 1s 9r": a count and a letter per
// run. `line` names it: "row 30" or "col 9", optionally limited to a span, "col 9 60-72".
QString MultisliderPaintTest::Runs(const QImage &image, const QString &line) {
    const QStringList words = line.split(' ');
    const bool isRow = words[0] == "row";
    const int at = words[1].toInt();
    int first = 0;
    int last = (isRow ? image.width() : image.height()) - 1;
    if (words.size() > 2) {
        first = words[2].section('-', 0, 0).toInt();
        last = words[2].section('-', 1, 1).toInt();
    }
    const std::pair<QColor, QChar> legend[] = {
        {kBackground, '.'},       {kFace, 'f'},  {kText, 't'},           {kShadow, 's'},    {kHighlightBtn, 'h'},
        {kDarkShadow, 'd'},       {kLight, 'l'}, {QColor(Qt::red), 'r'}, {kSelection, 'b'}, {QColor(0, 128, 0), 'g'},
        {QColor(Qt::yellow), 'y'}};
    QString letters;
    for (int i = first; i <= last; ++i) {
        const QColor c(isRow ? image.pixel(i, at) : image.pixel(at, i));
        QChar letter = '?';
        for (const auto &[colour, l] : legend)
            if (colour == c) letter = l;
        letters += letter;
    }
    QStringList runs;
    for (int i = 0; i < letters.size();) {
        int j = i;
        while (j < letters.size() && letters[j] == letters[i]) ++j;
        runs << QString::number(j - i) + letters[i];
        i = j;
    }
    return runs.join(' ');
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
    QTest::newRow("steps reaching PosMax")
        << TMultiSlider::tmBottomRight << 85.0 << 22 << QList<double>{0, 85, 170, 255};
    QTest::newRow("zero frequency: ends only") << TMultiSlider::tmBottomRight << 0.0 << 22 << QList<double>{0, 255};
    QTest::newRow("negative frequency: ends only")
        << TMultiSlider::tmBottomRight << -5.0 << 22 << QList<double>{0, 255};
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

// Every pixel of chosen rows and columns of a vertical slider: the seed range fixture turned
// upright, a strip 19 wide and 259 tall, labels off. Thumbs cover rows 52..65 and 188..201.
// Letters: . background, f face, t text, s shadow, h highlight, d dark shadow, l light, r the
// track's red, b selection, g RangeColor2, y marker.
void MultisliderPaintTest::verticalCrossSections_data() {
    QTest::addColumn<bool>("ctl3D");
    QTest::addColumn<bool>("showCenter");
    QTest::addColumn<double>("visualMax");  // VisualMin is 0 where this is 255, else 100
    QTest::addColumn<TDitherStyle>("dither");
    QTest::addColumn<bool>("dragLow");
    QTest::addColumn<QStringList>("lines");  // "row 30: 3. 1s ..."
    // Track frames at x 3 and 15, 4 and 14, from y 14 to 245; the range covers x 2..16 between
    // the thumbs' inner edges; raised thumbs with the corner in the background and the arrows
    // pointing inwards.
    QTest::newRow("raised") << true << false << 0.0 << TMultiSlider::ds100 << false
                            << QStringList{
                                   "col 0: 53. 12l 1s 123. 12l 1s 57.",
                                   "col 9: 14. 1s 1d 36r 1l 1h 2f 6t 2f 1s 1d 122b 1l 1h 2f 6t 2f 1s 1d 42r 1l 1h 13.",
                                   "row 30: 3. 1s 1d 9r 1l 1h 3.",
                                   "row 52: 1. 17l 1s",
                                   "row 56: 1l 1h 4f 7t 4f 1s 1d",
                                   "row 61: 1l 1h 7f 1t 7f 1s 1d",
                                   "row 100: 2. 15b 2.",
                                   "row 197: 1l 1h 4f 6t 5f 1s 1d",
                                   "row 245: 3. 13h 3."};
    // Without the 3-D look the track is outlined in text at x 4 and 14, from y 15 to 243, one
    // pixel shorter at each end than the raised track; thumbs are flat with four shadow corners.
    QTest::newRow("flat") << false << false << 0.0 << TMultiSlider::ds100 << false
                          << QStringList{"col 0: 52. 1s 12t 1s 122. 1s 12t 1s 57.",
                                         "col 9: 15. 1t 36r 1t 3f 6t 3f 1t 122b 1t 3f 6t 3f 1t 41r 1t 15.",
                                         "row 30: 4. 1t 9r 1t 4.", "row 100: 2. 15b 2.", "row 245: 19."};
    // PosCenter 125 at y 127: the centre thumb covers 120..133 with its triangles in rows 123..126
    // and 128..131; the two parts of the range cover x 5..13, in RangeColor above and RangeColor2
    // below the centre thumb.
    QTest::newRow("centre")
        << true << true << 0.0 << TMultiSlider::ds100 << false
        << QStringList{
               "col 9: 14. 1s 1d 36r 1l 1h 2f 6t 2f 1s 1d 54b 1l 1h 1f 4t 1f 4t 1s 1d 54g 1l 1h 2f 6t 2f 1s 1d 42r 1l 1h 13.",
               "col 12: 14. 1s 1d 36r 1l 1h 2f 1t 7f 1s 1d 54b 1l 1h 4f 1t 1f 1t 3f 1s 1d 54g 1l 1h 10f 1s 1d 42r 1l 1h 13.",
               "row 100: 3. 1s 1d 9b 1l 1h 3.",
               "row 123: 1l 1h 7f 1t 7f 1s 1d",
               "row 127: 1l 1h 15f 1s 1d",
               "row 131: 1l 1h 7f 1t 7f 1s 1d",
               "row 150: 3. 1s 1d 9g 1l 1h 3."};
    // VisualMin 100 and VisualMax 150 at y 105 and 150: the marker covers x 5..13, y 105..148.
    QTest::newRow("marker") << true << false << 150.0 << TMultiSlider::ds100 << false
                            << QStringList{"col 9 46-205: 6r 1l 1h 2f 6t 2f 1s 1d 39b 44y 39b 1l 1h 2f 6t 2f 1s 1d 4r",
                                           "row 123: 2. 3b 9y 3b 2."};
    // Dots every second pixel: columns 5..13 from the marker's edge, rows on the even grid from
    // y 0, over the marker 66..188 (reaching the high thumb's first row).
    QTest::newRow("dotted") << true << false << 255.0 << TMultiSlider::ds50 << false
                            << QStringList{"col 9 62-72: 2f 1s 1d 1y 1b 1y 1b 1y 1b 1y",
                                           "col 9 184-192: 1y 1b 1y 1b 1y 1h 2f 1t",
                                           "col 12 46-205: 6r 1l 1h 2f 1t 7f 1s 1d 122b 1l 1h 10f 1s 1d 4r",
                                           "row 100: 2. 3b 1y 1b 1y 1b 1y 1b 1y 1b 1y 3b 2.", "row 101: 2. 15b 2."};
    QTest::newRow("dragging the low thumb")
        << true << false << 0.0 << TMultiSlider::ds100 << true
        << QStringList{"col 0: 52. 1s 12t 1s 123. 12l 1s 57.", "row 53: 1t 17f 1t", "row 189: 1l 16h 1s 1d"};
}

void MultisliderPaintTest::verticalCrossSections() {
    QFETCH(bool, ctl3D);
    QFETCH(bool, showCenter);
    QFETCH(double, visualMax);
    QFETCH(TDitherStyle, dither);
    QFETCH(bool, dragLow);
    QFETCH(QStringList, lines);
    TMultiSlider s;
    ApplySeedRange(s);
    s.setHorizontal(false);
    s.setShowLabels(false);
    s.setShowSliderLabels(false);
    s.setGeometry(0, 0, 19, 259);
    s.setCtl3D(ctl3D);
    s.setShowCenter(showCenter);
    s.setRangeColor2(clGreen);
    s.setPosCenter(125);
    s.setVisualMin(visualMax == 255.0 ? 0.0 : 100.0);
    s.setVisualMax(visualMax);
    s.setVisualMinMaxDither(dither);
    if (dragLow) {
        Render(s);
        SendMouse(s, QEvent::MouseButtonPress, {9, 59});
        QVERIFY(s.Dragging());
    }
    const QImage strip = Render(s).copy(0, 0, 19, 259);
    for (const QString &line : lines) {
        const QString where = line.section(':', 0, 0);
        QCOMPARE(where + ": " + Runs(strip, where), line);
    }
}

QTEST_MAIN(MultisliderPaintTest)
#include "MultisliderPaintTest.moc"
