// Mouse drags, arrow keys and the application hook of the range slider. The fixture is the control
// panel's seed range slider: 0..255 on a track of 231 pixels from x = 14, so the value at x is
// (x - 14) * 255 / 231 and one pixel is worth 255 / 231.
#include "SliderFixtures.h"

#include "AppMessageHook.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

namespace {

// With the track starting at x = 14, the low thumb at 50 sits nearest pixel 45, and its centre
// point is 14 + 45 = 59.
constexpr double kStep = 255.0 / 231.0;
// Maps a pixel to a value without rounding. For example, x = 127 gives 113 * 255 / 231 ≈ 124.74,
// which is why the range rows expect ValueAt(127) rather than the starting 125.
double ValueAt(int x) { return (x - 14) * kStep; }

// Counts the key presses that reach it, other than bare modifier keys: as a parent, those its child
// did not take; as the application hook, every one it sees.
class KeyRecorder : public QWidget {
public:
    using QWidget::QWidget;
    // Counts every non-modifier press that reaches either override. The tests compare it with how
    // many presses the slider should have passed on.
    int presses = 0;

protected:
    // Qt hands a key event to the parent only when the child left it unaccepted, so this counts
    // the presses the slider did not consume.
    void keyPressEvent(QKeyEvent *e) override { Count(e); }
    // Returning false leaves the event to go on to its target, so recording it never takes it away
    // from a focused widget.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::KeyPress) Count(static_cast<QKeyEvent *>(e));
        return false;
    }

private:
    // Modifier presses are skipped so that a click sent with Shift or Ctrl still counts as one
    // press.
    void Count(const QKeyEvent *e) {
        const int key = e->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) ++presses;
    }
};

// Widgets in an inactive window do not report focus, so the focus and hook tests stop here if the
// window manager never activates the window.
bool ShowAndActivate(QWidget &window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

}  // namespace

// Each data slot (drag_data, keys_data) feeds rows to the slot of the same base name. The other
// slots check focus movement and the single application hook slot that focused sliders take over
// and hand back.
class MultisliderInputTest : public QObject {
    Q_OBJECT

private slots:
    void drag_data();
    void drag();
    void keys_data();
    void keys();
    void noTrackNoStep();
    void tabMovesTheFocus();
    void focusHandsTheHookOn();
    void destroyedWhileHoldingTheHook();
};

void MultisliderInputTest::drag_data() {
    QTest::addColumn<bool>("showCenter");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QList<double>>("start");  // PosLeft, PosRight, PosCenter
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<QList<double>>("expected");
    QTest::addColumn<int>("changes");

    const QList<double> panel{50, 200, 125};
    const auto L = Qt::LeftButton;
    // The low thumb's centre point is x = 59; a move there puts PosLeft on that pixel's value.
    QTest::newRow("low thumb, no movement")
        << false << false << panel << L << QPoint(59, 9) << 59 << QList<double>{ValueAt(59), 200, 125} << 1;
    // The press lands 4 pixels left of the thumb's centre at 59. Moving to 75 keeps that offset,
    // so the centre ends at 79 and PosLeft becomes ValueAt(79).
    QTest::newRow("low thumb off-centre keeps the offset")
        << false << false << panel << L << QPoint(55, 3) << 75 << QList<double>{ValueAt(79), 200, 125} << 1;
    // The low thumb is held at PosRight's 200, and the centre, which was 125, is pushed up to 200
    // so it stays inside the range.
    QTest::newRow("low thumb stops at the high thumb, pushing the centre")
        << false << false << panel << L << QPoint(59, 9) << 250 << QList<double>{200, 200, 200} << 1;
    QTest::newRow("low thumb stops at PosMin")
        << false << false << panel << L << QPoint(59, 9) << -50 << QList<double>{0, 200, 125} << 1;
    QTest::newRow("high thumb stops at PosMax")
        << false << false << panel << L << QPoint(195, 9) << 400 << QList<double>{50, 255, 125} << 1;
    // Mirror of the low-thumb stop: PosRight halts at 50, and the centre is pulled down to 50.
    QTest::newRow("high thumb stops at the low thumb")
        << false << false << panel << L << QPoint(195, 9) << 0 << QList<double>{50, 50, 50} << 1;
    QTest::newRow("right button drags too") << false << false << panel << Qt::RightButton << QPoint(195, 9) << 150
                                            << QList<double>{50, ValueAt(150), 125} << 1;
    // The range area spans x = 67..186 with its centre point at 127: the pointer holds the middle.
    QTest::newRow("range, no movement") << false << false << panel << L << QPoint(127, 9) << 127
                                        << QList<double>{ValueAt(127) - 75, ValueAt(127) + 75, ValueAt(127)} << 1;
    // The press is 27 pixels left of the range's centre point. After a 10-pixel move, that centre
    // point is at 137, and the ends stay 75 either side, keeping the width of 150.
    QTest::newRow("range by ten pixels") << false << false << panel << L << QPoint(100, 2) << 110
                                         << QList<double>{ValueAt(137) - 75, ValueAt(137) + 75, ValueAt(137)} << 1;
    // The range moves as a whole: PosRight stops at 255, PosLeft keeps the width of 150 at 105,
    // and the centre sits midway at 180.
    QTest::newRow("range stops whole at PosMax")
        << false << false << panel << L << QPoint(127, 9) << 400 << QList<double>{105, 255, 180} << 1;
    QTest::newRow("range stops whole at PosMin")
        << false << false << panel << L << QPoint(127, 9) << -100 << QList<double>{0, 150, 75} << 1;
    // With the centre thumb shown, the same press at 127 grabs that thumb instead of the range, so
    // only PosCenter moves.
    QTest::newRow("centre thumb when shown")
        << true << false << panel << L << QPoint(127, 9) << 137 << QList<double>{50, 200, ValueAt(137)} << 1;
    QTest::newRow("centre thumb held inside the range")
        << true << false << panel << L << QPoint(127, 9) << 250 << QList<double>{50, 200, 200} << 1;
    // Inverted, the thumb at the low coordinate (x = 64) shows and edits PosRight.
    QTest::newRow("inverted low thumb edits PosRight")
        << false << true << panel << L << QPoint(64, 9) << 44 << QList<double>{50, 255 - ValueAt(44), 125} << 1;
    // Both thumbs sit at 100, and a press at 105 takes the low one. Moving right is blocked by
    // PosRight, so no value changes and OnChange is never emitted.
    QTest::newRow("equal thumbs: the low one is grabbed and cannot pass")
        << false << false << QList<double>{100, 100, 100} << L << QPoint(105, 9) << 125 << QList<double>{100, 100, 100}
        << 0;
    QTest::newRow("equal thumbs: the low one moves down")
        << false << false << QList<double>{100, 100, 100} << L << QPoint(105, 9) << 85
        << QList<double>{ValueAt(85), 100, 100} << 1;
    // x = 5 lies left of the track's start at 14, so nothing is grabbed.
    QTest::newRow("left margin: no drag") << false << false << panel << L << QPoint(5, 9) << 100 << panel << 0;
    // x = 66 falls between the low thumb's edge and the range area, which begins at 67.
    QTest::newRow("gap between thumb and range: no drag")
        << false << false << panel << L << QPoint(66, 9) << 100 << panel << 0;
    // y = 22 is in the tick row below the thumbs, where a press starts no drag.
    QTest::newRow("tick row: no drag") << false << false << panel << L << QPoint(127, 22) << 100 << panel << 0;
}

void MultisliderInputTest::drag() {
    QFETCH(bool, showCenter);
    QFETCH(bool, inverted);
    QFETCH(QList<double>, start);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, press);
    QFETCH(int, moveTo);
    QFETCH(QList<double>, expected);
    QFETCH(int, changes);

    TMultiSlider s;
    ApplySeedRange(s);
    // Non-integer mode keeps the fractional ValueAt results that the rows expect exactly.
    s.setIntegerValues(false);
    s.setShowCenter(showCenter);
    s.setInverted(inverted);
    s.setPosLeft(start[0]);
    s.setPosRight(start[1]);
    s.setPosCenter(start[2]);
    // The track geometry the hit tests depend on exists only after a paint.
    Render(s);
    QSignalSpy pressed(&s, &TMultiSlider::OnMousePressed);
    QSignalSpy changed(&s, &TMultiSlider::OnChange);
    QSignalSpy released(&s, &TMultiSlider::OnMouseReleased);

    SendMouse(s, QEvent::MouseButtonPress, press, button);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().first().value<QObject *>(), &s);
    // Read before the move because rows that grab nothing still emit OnMousePressed. Only a real
    // drag should later emit OnMouseReleased.
    const bool dragging = s.Dragging();
    SendMouse(s, QEvent::MouseMove, {moveTo, press.y()}, button);
    if (dragging) {
        // A second press during the drag changes nothing and reports nothing.
        SendMouse(s, QEvent::MouseButtonPress, {moveTo, press.y()}, Qt::MiddleButton);
        QCOMPARE(pressed.count(), 1);
    }
    QCOMPARE(s.PosLeft(), expected[0]);
    QCOMPARE(s.PosRight(), expected[1]);
    QCOMPARE(s.PosCenter(), expected[2]);
    QCOMPARE(changed.count(), changes);
    SendMouse(s, QEvent::MouseButtonRelease, {moveTo, press.y()}, button);
    QCOMPARE(released.count(), dragging ? 1 : 0);
    // Release ends any drag whether or not one began, so Dragging is false in every row.
    QVERIFY(!s.Dragging());
}

void MultisliderInputTest::keys_data() {
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<bool>("integerValues");
    QTest::addColumn<QList<double>>("start");  // PosLeft, PosRight, PosCenter
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QList<double>>("expected");
    QTest::addColumn<bool>("consumed");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const QList<double> panel{50, 200, 125};
    // 50 and 200 lie nearest to pixels 45 and 181; a press moves both ends to the next pixel.
    QTest::newRow("panel: one Right") << true << false << true << panel << int(Qt::Key_Right) << none << 1
                                      << QList<double>{50, 201, 126} << true;
    QTest::newRow("panel: two Right") << true << false << true << panel << int(Qt::Key_Right) << none << 2
                                      << QList<double>{51, 203, 127} << true;
    // The ends step from pixels 45 and 181 to 44 and 180. The centre keeps its offset of 75 above
    // PosLeft.
    QTest::newRow("Left moves the range down, centre along")
        << true << false << false << panel << int(Qt::Key_Left) << none << 1
        << QList<double>{44 * kStep, 180 * kStep, 44 * kStep + 75} << true;
    QTest::newRow("Left at PosMin: consumed, no move")
        << true << false << false << QList<double>{0, 100, 50} << int(Qt::Key_Left) << none << 1
        << QList<double>{0, 100, 50} << true;
    QTest::newRow("Right at PosMax: consumed, no move")
        << true << false << false << QList<double>{100, 255, 150} << int(Qt::Key_Right) << none << 1
        << QList<double>{100, 255, 150} << true;
    // PosRight steps from pixel 181 to 182. PosLeft is only moved onto its nearest pixel, 45, and
    // the centre keeps its 75 offset from it.
    QTest::newRow("Shift moves only PosRight")
        << true << false << false << panel << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1
        << QList<double>{45 * kStep, 182 * kStep, 45 * kStep + 75} << true;
    // 100 lies nearest pixel 91. Shift+Left puts PosRight on pixel 90, below PosLeft at 91, and
    // the centre follows PosRight.
    QTest::newRow("Shift down with the thumbs together passes PosLeft")
        << true << false << false << QList<double>{100, 100, 100} << int(Qt::Key_Left)
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1 << QList<double>{91 * kStep, 90 * kStep, 90 * kStep} << true;
    // 255 is pixel 231. Ctrl moves the centre to pixel 232, beyond PosMax, and nothing clamps it.
    QTest::newRow("Ctrl moves the centre above PosMax")
        << true << false << false << QList<double>{50, 200, 255} << int(Qt::Key_Right)
        << Qt::KeyboardModifiers(Qt::ControlModifier) << 1 << QList<double>{50, 200, 232 * kStep} << true;
    // Only the centre responds, and at 0 it does not move. The press is still consumed.
    QTest::newRow("Ctrl and Shift: Ctrl wins")
        << true << false << false << QList<double>{50, 200, 0} << int(Qt::Key_Left)
        << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << 1 << QList<double>{50, 200, 0} << true;
    QTest::newRow("inverted: Left raises the values")
        << true << true << true << panel << int(Qt::Key_Left) << none << 1 << QList<double>{50, 201, 126} << true;
    QTest::newRow("inverted: Right lowers them") << true << true << false << panel << int(Qt::Key_Right) << none << 1
                                                 << QList<double>{44 * kStep, 180 * kStep, 44 * kStep + 75} << true;
    QTest::newRow("vertical: Down raises the values")
        << false << false << true << panel << int(Qt::Key_Down) << none << 1 << QList<double>{50, 201, 126} << true;
    QTest::newRow("vertical inverted: Up raises the values")
        << false << true << true << panel << int(Qt::Key_Up) << none << 1 << QList<double>{50, 201, 126} << true;
    // Value keys follow the orientation: a vertical slider ignores Left and Right, so the press
    // reaches the parent.
    QTest::newRow("vertical: Right is not a value key")
        << false << false << false << panel << int(Qt::Key_Right) << none << 1 << panel << false;
    QTest::newRow("horizontal: Up is not a value key")
        << true << false << false << panel << int(Qt::Key_Up) << none << 1 << panel << false;
    QTest::newRow("a letter passes") << true << false << false << panel << int(Qt::Key_A) << none << 1 << panel
                                     << false;
}

void MultisliderInputTest::keys() {
    QFETCH(bool, horizontal);
    QFETCH(bool, inverted);
    QFETCH(bool, integerValues);
    QFETCH(QList<double>, start);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, presses);
    QFETCH(QList<double>, expected);
    QFETCH(bool, consumed);

    QWidget window;
    // The parent records whatever the slider lets through.
    auto *parent = new KeyRecorder(&window);
    parent->resize(300, 300);
    auto *s = new TMultiSlider(parent);
    ApplySeedRange(*s);
    s->setHorizontal(horizontal);
    // 259 minus the 14-pixel margin at each end again leaves a track of 231, which the TrackLength
    // check confirms.
    if (!horizontal) s->setGeometry(0, 0, 19, 259);
    s->setInverted(inverted);
    s->setIntegerValues(integerValues);
    s->setPosLeft(start[0]);
    s->setPosRight(start[1]);
    s->setPosCenter(start[2]);
    QVERIFY(ShowAndActivate(window));
    s->setFocus();
    QVERIFY(s->hasFocus());
    QCOMPARE(s->TrackLength(), 231);
    QSignalSpy changed(s, &TMultiSlider::OnChange);

    for (int i = 0; i < presses; ++i) QTest::keyClick(s, Qt::Key(key), modifiers);
    QCOMPARE(s->PosLeft(), expected[0]);
    QCOMPARE(s->PosRight(), expected[1]);
    QCOMPARE(s->PosCenter(), expected[2]);
    // Each consumed press emits one OnChange and none reach the parent. An unconsumed press
    // reaches the parent every time and changes nothing.
    QCOMPARE(changed.count(), consumed ? presses : 0);
    QCOMPARE(parent->presses, consumed ? 0 : presses);
}

// Before the first paint the track has no length: an arrow has no step to move by and goes on.
void MultisliderInputTest::noTrackNoStep() {
    // The slider is never shown or painted. PosRight starts at 1.0, and the Right press falls
    // through to this parent.
    KeyRecorder parent;
    auto *s = new TMultiSlider(&parent);
    QSignalSpy changed(s, &TMultiSlider::OnChange);
    QTest::keyClick(s, Qt::Key_Right);
    QCOMPARE(s->PosRight(), 1.0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(parent.presses, 1);
}

void MultisliderInputTest::tabMovesTheFocus() {
    QWidget window;
    auto *first = new TMultiSlider(&window);
    auto *second = new TMultiSlider(&window);
    second->move(0, 40);
    QVERIFY(ShowAndActivate(window));
    first->setFocus();
    // The sliders take focus by Tab and do not swallow Tab or Backtab, so focus moves between them
    // both ways.
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(first->hasFocus());
}

// The hook is one slot: the focused slider holds it, and the hook that was there before either
// slider had the focus comes back when the focus leaves them. The saved hook is not called while a
// slider holds the slot.
void MultisliderInputTest::focusHandsTheHookOn() {
    KeyRecorder previous;
    // A stack recorder stands in for the hook that was in place before any slider had focus.
    SetApplicationMessageHook(&previous);
    QWidget window;
    auto *a = new TMultiSlider(&window);
    auto *b = new TMultiSlider(&window);
    auto *edit = new QLineEdit(&window);
    b->move(0, 40);
    edit->move(0, 80);
    QVERIFY(ShowAndActivate(window));

    edit->setFocus();
    QCOMPARE(ApplicationMessageHook(), &previous);
    a->setFocus();
    QCOMPARE(ApplicationMessageHook(), a);
    // While slider a holds the hook slot, the saved recorder sees no presses.
    QTest::keyClick(a, Qt::Key_Right);
    QCOMPARE(previous.presses, 0);
    // Focus passing from one slider straight to another hands the slot over without restoring the
    // saved hook.
    b->setFocus();
    QCOMPARE(ApplicationMessageHook(), b);
    a->setFocus();
    QCOMPARE(ApplicationMessageHook(), a);
    edit->setFocus();
    QCOMPARE(ApplicationMessageHook(), &previous);
    QTest::keyClick(edit, Qt::Key_X);
    QVERIFY(previous.presses > 0);
    // Clearing the slot keeps a pointer to this soon-destroyed recorder out of later tests.
    SetApplicationMessageHook(nullptr);
}

void MultisliderInputTest::destroyedWhileHoldingTheHook() {
    KeyRecorder previous;
    SetApplicationMessageHook(&previous);
    {
        QWidget window;
        auto *a = new TMultiSlider(&window);
        QVERIFY(ShowAndActivate(window));
        a->setFocus();
        QCOMPARE(ApplicationMessageHook(), a);
        // Deleting the slider that holds the slot must restore the saved hook at once.
        delete a;
        QCOMPARE(ApplicationMessageHook(), &previous);
        // This press must not reach the deleted slider through the hook.
        QTest::keyClick(&window, Qt::Key_Right);  // no slider left to call
    }
    // Destroying the window, with no slider holding the slot, leaves the saved hook in place.
    QCOMPARE(ApplicationMessageHook(), &previous);
    SetApplicationMessageHook(nullptr);
}

// Creates the application object that widget tests need and runs each private slot, with its data
// rows, in declaration order.
QTEST_MAIN(MultisliderInputTest)
#include "MultisliderInputTest.moc"
