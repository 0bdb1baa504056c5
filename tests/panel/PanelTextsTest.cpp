// Every text the tool window shows, as the user reads it: the window title, tab titles, group
// titles, captions of buttons, check boxes and labels, hints, and the items of the two lists.
// A caption with "&&" shows one ampersand; trailing blanks of captions are kept as they are.
#include "frmMorvalenU.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QtTest>

namespace {

// Selects which text Read fetches: Caption is the title or visible text of the control, ToolTip
// its hint, Items the entries of a combo box, list widget or tab widget, in index order.
enum class Text { Caption, ToolTip, Items };

// What the user reads on the control: a group's title with "&&" shown as "&".
QStringList Read(QWidget *window, QWidget *control, Text what) {
    // The hint is asked of the QWidget itself, so it works for any control class, including plain
    // widgets such as shpInfectColor.
    if (what == Text::ToolTip) return {control->toolTip()};
    // Each cast matches at most one of the three item-holding classes; a control of any other
    // class yields an empty list, which then fails against the non-empty expected items.
    if (what == Text::Items) {
        QStringList items;
        if (auto *combo = qobject_cast<QComboBox *>(control))
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        if (auto *list = qobject_cast<QListWidget *>(control))
            for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        if (auto *tabs = qobject_cast<QTabWidget *>(control))
            for (int i = 0; i < tabs->count(); ++i) items << tabs->tabText(i);
        return items;
    }
    // The window is tested by pointer before any class check, so the row for the window compares
    // its window title rather than any other text it may carry.
    if (control == window) return {control->windowTitle()};
    // The replacement lets a title stored with the doubled ampersand compare equal to the single
    // "&" a user sees, as in grpSemaphore's expected "Growth semaphore & infection color".
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return {group->title().replace(QLatin1String("&&"), QLatin1String("&"))};
    // Button and label texts are returned unchanged, with no "&&" replacement and no trimming, so
    // trailing blanks such as in "Fixed MBSP width = " must match exactly.
    if (auto *button = qobject_cast<QAbstractButton *>(control)) return {button->text()};
    if (auto *label = qobject_cast<QLabel *>(control)) return {label->text()};
    // A caption asked of an unhandled class gives an empty list, so the comparison fails instead
    // of passing silently.
    return {};
}

}  // namespace

// Registers the enum with the meta-type system so QTest::addColumn<Text> and QFETCH can store and
// read it in the data table.
Q_DECLARE_METATYPE(Text)

class PanelTextsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row names a control by object name, the kind of text to read and the full expected
    // list; the test slot below runs once per row.
    void controlShowsItsText_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Text>("what");
        QTest::addColumn<QStringList>("expected");
        // Builds a Caption row whose row name is the control's object name; fromLatin1 reads each
        // byte as one character, which suffices for these plain texts.
        const auto caption = [](const char *control, const char *text) {
            QTest::newRow(control) << QString::fromLatin1(control) << Text::Caption
                                   << QStringList{QString::fromLatin1(text)};
        };
        // The name "frmMorvalen" is mapped to the window itself by controlShowsItsText, not
        // searched for among its children.
        caption("frmMorvalen", "Image Morvalen v2.0");
        // Tab titles are read with tabText in index order, so swapping two pages fails this row.
        QTest::newRow("tabs") << "cxPageControl1" << Text::Items
                              << QStringList{"Seeding style", "Automata rules", "Infection color", "Post processing"};

        // Seeding style
        caption("labRadius", "Seed window");
        caption("rbtSeedRandom", "1. Random seeds");
        caption("rbtSeedGrid", "2. Grid seeds");
        caption("chkDitherGrid", "Dither grid seeding");
        caption("rbtSeedHigh", "3. Double seed high intensity areas (threshold = 128)");
        caption("rbtSeedLow", "4. Double seed low intensity areas (threshold = 128)");
        caption("rbtSeedBayer", "5. Seed with dithered original image (Bayer)");
        caption("rbtSeedJarvis", "6. Seed with dithered original image (Jarvis-Judice-Ninke)");
        caption("rbtSeedContour", "7. Contour seeding*");
        caption("rbtSeedHighPass", "8. High-Pass 3x3 seeding");
        caption("rbtSeedRange", "9. Range random");
        caption("chkRangeOutsideFix", "Fix pixels outside the range");
        caption("labReduceDensity", "Reduce seed density for rules [5.,8.]");
        caption("chkContourFix", "Fix contour* (contour clipping) for contour pixels above threshold");
        caption("labContourNote", "* = Contour must be active/created in host program!");

        // Automata rules
        caption("grpSack", "Seeding sack");
        // The items are compared in row order; RunDriverTest picks rows by index, for example row
        // 9 ("Track intensity (grayscaled image)") to bring up the intensity range slider.
        QTest::newRow("listSack") << "listSack" << Text::Items
                                  << QStringList{"Prefered direction",
                                                 "Strict direction",
                                                 "Random direction",
                                                 "Closest color",
                                                 "Infect low",
                                                 "Infect high",
                                                 "Implode",
                                                 "Explode",
                                                 "Track active background tile ",
                                                 "Track intensity (grayscaled image)",
                                                 "Attract",
                                                 "Repel",
                                                 "Moment based stroke placement"};
        caption("grpSemaphore", "Growth semaphore & infection color");
        // A hint row reads toolTip, not a caption, so it applies to the colour shape even though
        // that is neither a button nor a label.
        QTest::newRow("shpInfectColor hint")
            << "shpInfectColor" << Text::ToolTip << QStringList{"Click to change color"};
        caption("chkUseSingleColor", "Use single color");
        QTest::newRow("chkUseSingleColor hint")
            << "chkUseSingleColor" << Text::ToolTip << QStringList{"Override input image pixel color"};
        caption("labColorTolerance", "Color tolerance");
        caption("labMomentWindow", "MBSP window size");
        caption("chkBlurMomentMask", "Blur MBSP mask");
        caption("chkFixedStroke", "Fixed MBSP width = ");
        caption("labAttrWindow", "Attr/Repel window size");
        caption("labIntensityRange", "Intensity range");
        caption("grpBranch", "Branch rules");
        caption("labBranchProb", "Branching probability %");
        caption("labBranchNumber", "Nuber of branches");
        caption("rbtLoopFixed", "Fixed number of branches");
        caption("rbtLoopRandom", "Randomize branch number");
        caption("rbtLoopBright", "Brighter = more branches");
        caption("rbtLoopDark", "Darker = more branches");

        // Infection color
        caption("rbtAverNo", "Use original seed pixel value");
        caption("rbtAverTwo", "Blend output and input pixel %:");
        caption("rbtAverCustom", "Apply 3x3 filter");
        // Index 4, "Custom kernel", is the entry RunDriverTest selects before writing the nine
        // kernel cells.
        QTest::newRow("comboKernels") << "comboKernels" << Text::Items
                                      << QStringList{"Blur", "Soften", "Emboss horizontal", "Emboss vertical",
                                                     "Custom kernel"};
        caption("labDiv", "Div");
        caption("labBias", "Bias");
        caption("chkIntensitySlope", "Intensity up/down after every iteration (threshold = 128)");
        caption("labLowerSlope", "Slope for intensity < 128");
        caption("labUpperSlope", "Slope for intensity >= 128");
        caption("labVaryProb", "Output pixel variation probability %");
        caption("labVaryIntensity", "Maximum variation intensity %");
        caption("chkVaryOnBranch", "Perform color variation only when branching occurs");

        // Post processing
        caption("chkInactiveColor", "Replace uninfected pixels with selected color ");
        caption("chkEliminateIsolated", "Eliminate isolated pixels");
        caption("btnGetDominant", "Get dominant color");

        // Bottom bar
        caption("labItera", "Max iterations:");
        caption("btnRun", "Run");
        caption("btnUndo", "Undo");
    }
    // Each row builds a fresh window, so nothing a previous row did can change the texts read
    // here.
    void controlShowsItsText() {
        QFETCH(QString, control);
        QFETCH(Text, what);
        QFETCH(QStringList, expected);
        TfrmMorvalen window;
        // findChild searches all descendants recursively and returns the first widget with that
        // object name; a name used twice would be resolved to whichever comes first.
        QWidget *widget = control == QLatin1String("frmMorvalen") ? &window : window.findChild<QWidget *>(control);
        // Stops the row with the control's name as message when no widget is found, before the
        // pointer is used.
        QVERIFY2(widget, qPrintable(control));
        // For the window row this checks the window's own object name, which the pointer shortcut
        // above bypasses.
        QCOMPARE(widget->objectName(), control);
        // Comparing whole lists reports both the count and the first differing entry on failure.
        QCOMPARE(Read(&window, widget, what), expected);
    }
};

// Generates main, which creates the application object and runs every private slot as a test,
// feeding each one the rows of its _data slot.
QTEST_MAIN(PanelTextsTest)
#include "PanelTextsTest.moc"
