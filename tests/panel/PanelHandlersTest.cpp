// The tool window's per-rule editors driven by real mouse input: the check boxes and rows of
// listSack, the semaphore shapes and the colour shape, with every mouse button.
#include "TShape.h"
#include "frmMorvalenU.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QListWidget>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QtTest>

namespace {

// The offscreen platform says on every showing what it cannot do for a window.
QtMessageHandler previousHandler = nullptr;
void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, message);
}

struct Window {
    Window() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        list = window.findChild<QListWidget *>(QStringLiteral("listSack"));
        list->scrollToItem(list->item(0));
    }

    // A point inside the check box of a row, or elsewhere on the row.
    QPoint CheckBoxOf(int row) {
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(list->item(row));
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(row)->text();
        return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list).center();
    }
    QPoint TextOf(int row) { return list->visualItemRect(list->item(row)).center(); }
    void Press(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        list->scrollToItem(list->item(list->indexAt(at).row()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
    }
    QString Page() {
        return window.findChild<QStackedWidget *>(QStringLiteral("pageAuto"))->currentWidget()->objectName();
    }
    TShape *Shape(const QString &name) { return window.findChild<TShape *>(name); }

    TfrmMorvalen window;
    QListWidget *list = nullptr;
};

}  // namespace

class PanelHandlersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(QuietOffscreenMessages); }

    // A check box click toggles the item and selects it, so the editors beside the list show that
    // item: its semaphores, its colour, "Use single color" and its options page.
    void checkBoxClickAlsoSelectsTheItem_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("page");
        QTest::newRow("track intensity") << 9 << "tabAutoRange";
        QTest::newRow("closest color") << 3 << "tabAutoMBSP";
        QTest::newRow("prefered direction") << 0 << "tabAutoNone";
    }
    void checkBoxClickAlsoSelectsTheItem() {
        QFETCH(int, row);
        QFETCH(QString, page);
        Window w;
        // The item gets settings of its own through the editors; then another item is selected.
        w.list->setCurrentRow(row);
        QTest::mouseClick(w.Shape(QStringLiteral("Shape7")), Qt::LeftButton);
        w.Shape(QStringLiteral("shpInfectColor"))->setBrushColor(0x123456);
        w.window.findChild<QCheckBox *>(QStringLiteral("chkUseSingleColor"))->setChecked(true);
        w.list->setCurrentRow(row == 1 ? 2 : 1);
        QCOMPARE(w.Shape(QStringLiteral("Shape7"))->Tag(), 1);
        const Qt::CheckState before = w.list->item(row)->checkState();
        w.Press(w.CheckBoxOf(row));
        QVERIFY(w.list->item(row)->checkState() != before);
        QCOMPARE(w.list->currentRow(), row);
        QCOMPARE(w.list->selectedItems(), QList<QListWidgetItem *>{w.list->item(row)});
        QCOMPARE(w.Page(), page);
        QCOMPARE(w.Shape(QStringLiteral("Shape7"))->Tag(), 0);
        QCOMPARE(w.Shape(QStringLiteral("Shape7"))->Shape(), TShape::stCircle);
        QCOMPARE(w.Shape(QStringLiteral("shpInfectColor"))->BrushColor(), 0x123456u);
        QVERIFY(w.window.findChild<QCheckBox *>(QStringLiteral("chkUseSingleColor"))->isChecked());
        // A second click on the box of the now selected item only toggles it back.
        w.Press(w.CheckBoxOf(row));
        QCOMPARE(w.list->item(row)->checkState(), before);
        QCOMPARE(w.list->currentRow(), row);
    }

    // Ctrl+click would deselect the selected item of a plain list; here one item stays selected,
    // and the editors keep following it.
    void ctrlClickNeverLeavesNoItemSelected_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("onCheckBox");
        QTest::addColumn<int>("selected");
        QTest::newRow("the selected item") << 2 << false << 2;
        QTest::newRow("the selected item's check box") << 2 << true << 2;
        QTest::newRow("another item") << 10 << false << 10;
        QTest::newRow("another item's check box") << 11 << true << 11;
    }
    void ctrlClickNeverLeavesNoItemSelected() {
        QFETCH(int, row);
        QFETCH(bool, onCheckBox);
        QFETCH(int, selected);
        Window w;
        QCOMPARE(w.list->currentRow(), 2);
        for (int click = 0; click < 2; ++click) {
            w.Press(onCheckBox ? w.CheckBoxOf(row) : w.TextOf(row), Qt::ControlModifier);
            QCOMPARE(w.list->currentRow(), selected);
            QCOMPARE(w.list->selectedItems(), QList<QListWidgetItem *>{w.list->item(selected)});
        }
        QCOMPARE(w.Page(),
                 selected == 10 || selected == 11 ? QStringLiteral("tabAutoAR") : QStringLiteral("tabAutoNone"));
    }

    // Any button, with any modifier, toggles a semaphore; the change belongs to the selected item.
    void anyButtonTogglesASemaphore_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers{};
        QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers{};
        QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers{};
        QTest::newRow("back") << Qt::BackButton << Qt::KeyboardModifiers{};
        QTest::newRow("shift+right") << Qt::RightButton << Qt::KeyboardModifiers{Qt::ShiftModifier};
        QTest::newRow("ctrl+alt+left") << Qt::LeftButton << (Qt::ControlModifier | Qt::AltModifier);
    }
    void anyButtonTogglesASemaphore() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Window w;
        w.list->setCurrentRow(6);
        for (int i = 1; i <= 8; ++i) {
            TShape *shape = w.Shape(QStringLiteral("Shape%1").arg(i));
            QTest::mousePress(shape, button, modifiers, shape->rect().center());
            QTest::mouseRelease(shape, button, modifiers, shape->rect().center());
            QCOMPARE(shape->Tag(), 0);
            QCOMPARE(shape->BrushColor(), clRed);
            QCOMPARE(w.window.RuleSemaphores()[6][i - 1], 0);
            QCOMPARE(w.window.RuleSemaphores()[5][i - 1], 1);
        }
        TShape *first = w.Shape(QStringLiteral("Shape1"));
        QTest::mouseClick(first, button, modifiers, first->rect().center());
        QCOMPARE(first->Tag(), 1);
        QCOMPARE(first->BrushColor(), clGreen);
        QCOMPARE(w.window.RuleSemaphores()[6][0], 1);
    }

    // Any button on the colour shape opens the colour dialog.
    void anyButtonOpensTheColourDialog_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void anyButtonOpensTheColourDialog() {
        QFETCH(Qt::MouseButton, button);
        Window w;
        w.list->setCurrentRow(8);
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = true;
            dialog->setCurrentColor(QColor(0x40, 0x50, 0x60));
            dialog->accept();
        });
        TShape *shape = w.Shape(QStringLiteral("shpInfectColor"));
        QTest::mouseClick(shape, button, {}, shape->rect().center());
        QVERIFY(opened);
        QCOMPARE(shape->BrushColor(), 0x605040u);
        QCOMPARE(w.window.RuleColors()[8], 0x605040u);
        QCOMPARE(w.window.RuleColors()[7], clWhite);
    }
};

QTEST_MAIN(PanelHandlersTest)
#include "PanelHandlersTest.moc"
