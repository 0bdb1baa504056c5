// The run driver inside the test process: what one click of "Run" hands the engine, observed
// when the host hears of the end of seeding (request 21), while the click still owns the sack
// and the tiled background. How single controls read is checked on the panel's reading alone
// (ReadPanel), without a run.
#include "Multislider.h"
#include "RecordingHost.h"
#include "TColorPicker.h"
#include "TShape.h"
#include "frmMorvalenU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <stdexcept>

using namespace morvalen;

namespace {

// Holds copies taken inside the seeding-done callback; they must be copies because once the click
// returns the sack is freed and the engine no longer points at it.
struct Capture {
    // Stays false when request 21 never arrives, so tests check it before trusting the other
    // fields.
    bool seen = false;
    AutomataSettings settings;
    FilterKernel kernel;
    std::vector<uint8_t> sack;
    // Each inner vector holds exactly width bytes of one row, so any padding between rows is left
    // out.
    std::vector<std::vector<uint8_t>> tileRows;  // the tiled background, storage order
};

// A window wired to a recording host, with few sweeps so that a run stays short.
struct Fixture {
    // Members are built in declaration order, so host exists before window, and SetHost below can
    // take host's context.
    explicit Fixture(int32_t width = 24, int32_t height = 16) : host(width, height) {
        window.SetHost(&RecordingHost::Callback, host.context(), 0);
        // The lambda captures the fixture; only the seeding-done request records, every other
        // request passes through untouched.
        host.onRequest = [this](int32_t request) {
            if (request == RequestSeedingDone) Record();
        };
        // Every fixture starts at five iterations; tests that need another count overwrite it, as
        // everyControlReachesItsField does with 321.
        Find<QSpinBox>("edItera")->setValue(5);
    }

    // qFatal ends the whole test process, not just the current test, so a misspelled control name
    // stops all remaining tests.
    template <class T>
    T *Find(const char *name) {
        T *widget = window.findChild<T *>(QString::fromLatin1(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }

    void Run() { Find<QPushButton>("btnRun")->click(); }

    // Cell i of the 3x3 kernel, row by row from the top.
    QLineEdit *KernelCell(int i) { return Find<QLineEdit>(qPrintable(QStringLiteral("cxMaskEdit%1").arg(i + 1))); }

    // Unchecks every item first, so only the given indexes end up checked; an empty list leaves
    // the sack with nothing chosen. Each index must be below the list's count.
    void CheckOnly(std::initializer_list<int> items) {
        auto *list = Find<QListWidget>("listSack");
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        for (int item : items) list->item(item)->setCheckState(Qt::Checked);
    }

    // Runs inside the host callback, while the click still owns the sack and the tiled background,
    // which is why both can still be read here.
    void Record() {
        capture.seen = true;
        const CellAutomata &engine = window.Automata();
        capture.settings = engine.settings;
        capture.kernel = engine.kernel;
        const AutomataSettings &s = engine.settings;
        // Copies sackSize bytes starting at the engine's sack pointer; a size of 0 copies nothing.
        capture.sack.assign(s.sack, s.sack + s.sackSize);
        capture.tileRows.clear();
        // A missing tile image leaves tileRows empty, which noTileMeansNoBackground relies on.
        if (const WorkImage *tile = engine.buffers.tileImage) {
            // Row y starts at imageData + y * widthStep, and only the first width bytes are taken.
            // With a stride wider than the width, for example an odd tile width, the padding bytes
            // are skipped.
            for (int32_t y = 0; y < tile->height; ++y)
                capture.tileRows.emplace_back(tile->imageData + y * tile->widthStep,
                                              tile->imageData + y * tile->widthStep + tile->width);
        }
    }

    RecordingHost host;
    TfrmMorvalen window;
    Capture capture;
};

// Times of day are handled as fractions of a day: noon, 43200000 ms, is 0.5.
constexpr double kMillisecondsPerDay = 86400000.0;

// Returns the current time of day as a fraction in [0, 1).
double TimeOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / kMillisecondsPerDay; }

// Builds the event and delivers it synchronously with sendEvent. A release holds no buttons, while
// press and move hold the given button. A move reports NoButton as its own button, as Qt expects
// for moves.
void SendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The offscreen platform says on every showing what it cannot do for a window.
QtMessageHandler previousHandler = nullptr;
// Drops only messages starting with the offscreen plugin's "does not support" text; all others go
// to the handler that was installed before, when there is one.
void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, message);
}

// Counts the paint events of the widget it filters.
struct PaintCounter : QObject {
    // The filter returns false, so each paint still reaches the label and it is painted normally;
    // counting it changes nothing.
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        // The comparison yields 1 for a paint event and 0 otherwise.
        count += e->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

using Bytes = std::vector<uint8_t>;
// Registers the byte vector so it can be a column of the data tables.
Q_DECLARE_METATYPE(Bytes)

class RunDriverTest : public QObject {
    Q_OBJECT

private slots:
    // Installed once before the first test and kept for the rest of the process; the previous
    // handler is saved so other messages still reach it.
    void initTestCase() { previousHandler = qInstallMessageHandler(QuietOffscreenMessages); }

    // Codes are pushed item by item in list order and the sack holds them last pushed first. With
    // prefered and random both checked, random's single code 17 comes first and prefered's eight
    // codes follow, counting down from 8.
    void sackHoldsCheckedCodesInReversePushOrder_data() {
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<Bytes>("sack");
        // The codes as numbers: what the engine and recorded runs see.
        QTest::newRow("random direction alone") << QList<int>{kRandomDirectionItem} << Bytes{17};
        QTest::newRow("prefered and random")
            << QList<int>{kPreferedDirectionItem, kRandomDirectionItem} << Bytes{17, 8, 7, 6, 5, 4, 3, 2, 1};
        QTest::newRow("all thirteen") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                      << Bytes{24, 26, 25, 27, 23, 22, 21, 19, 18, 20, 17, 16, 15, 14,
                                               13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    }
    // CheckOnly({}) first clears whatever the panel checks by default, so only the row's items are
    // in the sack.
    void sackHoldsCheckedCodesInReversePushOrder() {
        QFETCH(QList<int>, checked);
        QFETCH(Bytes, sack);
        Fixture f;
        f.CheckOnly({});
        for (int item : checked) f.Find<QListWidget>("listSack")->item(item)->setCheckState(Qt::Checked);
        f.Run();
        QVERIFY(f.capture.seen);
        QCOMPARE(f.capture.sack, sack);
        // sackSize must agree with the number of bytes, 27 for all thirteen items.
        QCOMPARE(f.capture.settings.sackSize, int32_t(sack.size()));
        // The click frees its sack; the engine is not left pointing at it.
        QCOMPARE(f.window.Automata().settings.sack, nullptr);
    }

    void tiledBackgroundRepeatsTheTileFromTheFirstStoredRow_data() {
        QTest::addColumn<int>("tileWidth");
        QTest::addColumn<int>("tileHeight");
        // The picture is 10 x 7. Tiles of widths 4 and 1 repeat, a 13 x 9 tile is larger than the
        // picture so only its top-left part shows, and width 3 gives a row stride wider than the
        // width.
        QTest::newRow("4-wide tile on 10 columns: copies at 0, 4, 8") << 4 << 3;
        QTest::newRow("tile larger than the picture") << 13 << 9;
        QTest::newRow("1 x 1 tile") << 1 << 1;
        QTest::newRow("odd tile width exposes row padding") << 3 << 5;
    }
    void tiledBackgroundRepeatsTheTileFromTheFirstStoredRow() {
        QFETCH(int, tileWidth);
        QFETCH(int, tileHeight);
        Fixture f(10, 7);
        f.host.tile.emplace(tileWidth, tileHeight);
        for (int y = 0; y < tileHeight; ++y)
            for (int x = 0; x < tileWidth; ++x) f.host.tile->At(x, y) = uint8_t(1 + x + 20 * y);
        f.Run();
        QVERIFY(f.capture.seen);
        // The background covers the whole 10 x 7 picture whatever the tile size, hence exactly 7
        // rows.
        QCOMPARE(int(f.capture.tileRows.size()), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(int(f.capture.tileRows[y][x]), 1 + x % tileWidth + 20 * (y % tileHeight));
    }

    // The tiled background takes the size of the output's bitmap, not of the working pictures.
    // When the two differ, the background cannot serve the run and the engine refuses it: the
    // output stays as it was. Without a tile the same bitmap stops nothing.
    void tiledBackgroundTakesTheOutputBitmapsSize_data() {
        QTest::addColumn<bool>("withTile");
        QTest::newRow("tile: background of the bitmap's size, run refused") << true;
        QTest::newRow("no tile: the bitmap's size does not matter") << false;
    }
    void tiledBackgroundTakesTheOutputBitmapsSize() {
        QFETCH(bool, withTile);
        Fixture f(10, 7);
        // The output image answer is replaced by a 12 x 9 bitmap while the working pictures stay
        // 10 x 7; answers are indexed by request number minus one.
        TestBitmap larger(12, 9, 3);
        f.host.answers[RequestOutputImage - 1].bitmap = &larger;
        if (withTile) {
            f.host.tile.emplace(4, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) f.host.tile->At(x, y) = uint8_t(1 + x + 20 * y);
        }
        // The output is saved before the run so a refused run can be told from a painted one.
        const testing_support::RgbPicture before = testing_support::FromColorImage(f.host.output.get());
        f.Run();
        const bool painted = testing_support::FromColorImage(f.host.output.get()).rgb != before.rgb;
        // With a tile the run must be refused and the output stays the same; without one the run
        // must paint it.
        QCOMPARE(painted, !withTile);
        if (!withTile || !f.capture.seen) return;  // a refused run need not reach the host again
        // When a refused run did reach seeding-done, its background must have the bitmap's 12 x 9
        // size, still repeating the 4 x 3 tile from the origin.
        QCOMPARE(int(f.capture.tileRows.size()), 9);
        for (int y = 0; y < 9; ++y) {
            QCOMPARE(int(f.capture.tileRows[y].size()), 12);
            for (int x = 0; x < 12; ++x) QCOMPARE(int(f.capture.tileRows[y][x]), 1 + x % 4 + 20 * (y % 3));
        }
    }

    // Without a tile in the host, the engine has no background image at seeding-done.
    void noTileMeansNoBackground() {
        Fixture f;
        f.Run();
        QVERIFY(f.capture.seen);
        QVERIFY(f.capture.tileRows.empty());
    }

    // Each cell is read as the text it shows, blanks trimmed off its ends; whatever is then not a
    // whole decimal number counts 0, and the other cells are read all the same.
    void kernelCellReadsAsTrimmedNumberElseZero_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("coefficient");
        QTest::newRow("number") << "7" << 7;
        QTest::newRow("negative") << "-12" << -12;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("four places") << "-999" << -999;
        QTest::newRow("blanks around") << " 12 " << 12;
        QTest::newRow("only blanks") << "    " << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("lone sign") << "-" << 0;
        // Inner blanks are not trimmed, so "1 2" and "- 1" are not whole numbers and read as 0.
        QTest::newRow("blank between digits") << "1 2" << 0;
        QTest::newRow("blank after the sign") << "- 1" << 0;
        QTest::newRow("two signs") << "+-1" << 0;
    }
    void kernelCellReadsAsTrimmedNumberElseZero() {
        QFETCH(QString, cell);
        QFETCH(int, coefficient);
        Fixture f;
        // Filter mode and combo index 4, "Custom kernel", make the panel read the nine cells.
        f.Find<QRadioButton>("rbtAverCustom")->setChecked(true);
        f.Find<QComboBox>("comboKernels")->setCurrentIndex(4);
        // Writing 1 to 9 into the cells first means a cell read in the wrong place shows up in the
        // loop below; then only the centre cell takes the row's text.
        for (int i = 0; i < 9; ++i) f.KernelCell(i)->setText(QString::number(i + 1));
        f.KernelCell(4)->setText(cell);
        f.Find<QDoubleSpinBox>("custom33Div")->setValue(4.5);
        f.Find<QDoubleSpinBox>("custom33Bias")->setValue(-3);
        // ReadPanel reads the controls without starting a run, so no host request is involved.
        const effect::EngineSetup panel = f.window.ReadPanel();
        // The kernel is optional in the read; in filter mode it must be present.
        QVERIFY(panel.kernel);
        QCOMPARE(panel.kernel->coefficients[4], coefficient);
        for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) QCOMPARE(panel.kernel->coefficients[i], i + 1);
        QCOMPARE(panel.kernel->divisor, 4.5);
        QCOMPARE(panel.kernel->bias, -3.0);
        QCOMPARE(panel.settings.colorMode, ToSetting(ColorMode::Filter3x3));
    }

    // A run writes the kernel in filter mode; the other modes leave the engine's kernel as it was.
    void kernelIsReadInFilterModeOnly_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("centre");
        QTest::newRow("copy") << "rbtAverNo" << ToSetting(ColorMode::Copy) << 99;
        QTest::newRow("blend") << "rbtAverTwo" << ToSetting(ColorMode::Blend) << 99;
        QTest::newRow("filter") << "rbtAverCustom" << ToSetting(ColorMode::Filter3x3) << 7;
    }
    // A first run in filter mode leaves 99 as the engine's centre coefficient. The second run then
    // shows whether the chosen mode overwrote it with the cell's 7 or left the 99.
    void kernelIsReadInFilterModeOnly() {
        QFETCH(QString, button);
        QFETCH(int, mode);
        QFETCH(int, centre);
        Fixture f;
        // A filter run leaves its kernel in the engine; the window's cell then changes.
        f.Find<QRadioButton>("rbtAverCustom")->setChecked(true);
        f.Find<QComboBox>("comboKernels")->setCurrentIndex(4);
        f.KernelCell(4)->setText(QStringLiteral("99"));
        f.Run();
        QCOMPARE(f.capture.kernel.coefficients[4], 99);
        f.KernelCell(4)->setText(QStringLiteral("5"));
        f.window.findChild<QRadioButton *>(button)->setChecked(true);
        f.Find<QComboBox>("comboKernels")->setCurrentIndex(4);
        f.KernelCell(4)->setText(QStringLiteral("7"));
        // centre differs from 99 only in the filter row, so ReadPanel must give a kernel in filter
        // mode and none in the other two.
        QCOMPARE(f.window.ReadPanel().kernel.has_value(), centre != 99);
        f.Run();
        QCOMPARE(f.capture.settings.colorMode, mode);
        QCOMPARE(f.capture.kernel.coefficients[4], centre);
    }

    void radioGroupsGiveTheirCodes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("seedStyle");
        QTest::addColumn<int>("branchMode");
        // Rows for seed buttons expect Fixed branching and rows for branch buttons expect Grid
        // seeding: the panel's defaults for the group the row leaves untouched.
        const std::pair<const char *, SeedStyle> seeds[] = {
            {"rbtSeedRandom", SeedStyle::Random},       {"rbtSeedGrid", SeedStyle::Grid},
            {"rbtSeedContour", SeedStyle::Contour},     {"rbtSeedBayer", SeedStyle::BayerDither},
            {"rbtSeedJarvis", SeedStyle::JarvisDither}, {"rbtSeedLow", SeedStyle::DoubleLow},
            {"rbtSeedHigh", SeedStyle::DoubleHigh},     {"rbtSeedHighPass", SeedStyle::HighPass},
            {"rbtSeedRange", SeedStyle::IntensityRange}};
        for (const auto &[name, style] : seeds)
            QTest::newRow(name) << name << ToSetting(style) << ToSetting(BranchMode::Fixed);
        const std::pair<const char *, BranchMode> loops[] = {{"rbtLoopFixed", BranchMode::Fixed},
                                                             {"rbtLoopRandom", BranchMode::Random},
                                                             {"rbtLoopBright", BranchMode::Brighter},
                                                             {"rbtLoopDark", BranchMode::Darker}};
        for (const auto &[name, mode] : loops)
            QTest::newRow(name) << name << ToSetting(SeedStyle::Grid) << ToSetting(mode);
    }
    void radioGroupsGiveTheirCodes() {
        QFETCH(QString, button);
        QFETCH(int, seedStyle);
        QFETCH(int, branchMode);
        Fixture f;
        // Checking a radio button unchecks the others of its exclusive group, so only the two
        // groups' current choices are read.
        f.window.findChild<QRadioButton *>(button)->setChecked(true);
        const AutomataSettings settings = f.window.ReadPanel().settings;
        QCOMPARE(settings.seedStyle, seedStyle);
        QCOMPARE(settings.branchMode, branchMode);
    }

    // Each control is written by property name, then a full run shows which settings field each
    // value reached.
    void everyControlReachesItsField() {
        Fixture f;
        const struct {
            const char *control;
            const char *property;
            QVariant value;
        } writes[] = {
            {"edItera", "value", 321},
            {"edRadius", "value", 17},
            {"edBranchNumber", "value", 6},
            {"trackAver", "value", 33},
            {"trackVaryProb", "value", 12},
            {"trackVaryIntensity", "value", 44},
            {"trackColorTolerance", "value", 55},
            {"trackBranchProb", "value", 66},
            {"chkDitherGrid", "checked", false},
            {"trackSeedRange", "PosLeft", 50.6},
            {"trackSeedRange", "PosRight", 199.2},
            {"chkRangeOutsideFix", "checked", true},
            {"trackContourFixThreshold", "value", 123},
            {"chkBlurMomentMask", "checked", true},
            {"edBlurKernel", "value", 7},
            {"chkFixedStroke", "checked", true},
            {"edFixedStroke", "value", 9},
            {"edAttrWindow", "value", 250},
            {"edReduceDensity", "value", -4},
            {"chkIntensitySlope", "checked", true},
            {"edLowerSlope", "value", 1.25},
            {"edUpperSlope", "value", -2.5},
            {"chkVaryOnBranch", "checked", true},
            {"edMomentWindow", "value", 31},
            {"trackIntensityRange", "PosLeft", 3.0},
            {"trackIntensityRange", "PosRight", 250.0},
            {"chkInactiveColor", "checked", true},
            {"colorPicker", "color", QColor(10, 20, 30)},
        };
        for (const auto &w : writes) {
            QObject *control = f.window.findChild<QObject *>(QString::fromLatin1(w.control));
            // setProperty returns false when the name is not a declared property, so a misspelled
            // property such as PosLeft fails here, as does a missing control.
            QVERIFY2(control && control->setProperty(w.property, w.value), w.control);
        }
        f.Run();
        const AutomataSettings &s = f.capture.settings;
        QCOMPARE(s.maxIterations, 321);
        QCOMPARE(s.seedWindow, 17);
        QCOMPARE(s.branchCount, 6);
        // The blend percent arrives as a double, so the whole number 33 compares as 33.0.
        QCOMPARE(s.blendPercent, 33.0);
        QCOMPARE(s.varyProbability, 12);
        QCOMPARE(s.varyIntensity, 44);
        QCOMPARE(s.colorTolerance, 55);
        QCOMPARE(s.branchProbability, 66);
        QCOMPARE(s.ditherGrid, false);
        QCOMPARE(s.seedRangeLow, 50);  // the slider reads whole numbers: left down, right up
        QCOMPARE(s.seedRangeHigh, 200);
        QCOMPARE(s.fixOutsideRange, true);
        QCOMPARE(s.contourFixThreshold, 123);
        // The blur size arrives because chkBlurMomentMask is checked in the same write list;
        // unchecked it reads 0, as uncheckedOptionsZeroTheirSizes shows.
        QCOMPARE(s.momentBlurSize, 7);
        QCOMPARE(s.fixedStrokeWidth, 9);
        QCOMPARE(s.attractWindow, 250);
        QCOMPARE(s.reduceDensity, -4);
        QCOMPARE(s.intensitySlope, true);
        QCOMPARE(s.lowerSlope, 1.25);
        QCOMPARE(s.upperSlope, -2.5);
        QCOMPARE(s.varyOnBranchOnly, true);
        QCOMPARE(s.momentWindow, 31);
        QCOMPARE(int(s.intensityRangeLow), 3);
        QCOMPARE(int(s.intensityRangeHigh), 250);
        QCOMPARE(s.replaceUninfected, true);
        // Eliminate isolated is not written, so its default, unchecked, is expected.
        QCOMPARE(s.eliminateIsolated, false);
        // The colour's bytes are stored blue, green, red: QColor(10, 20, 30) arrives as 30, 20,
        // 10.
        QCOMPARE((Bytes{s.inactiveColor, s.inactiveColor + 3}), (Bytes{30, 20, 10}));
    }

    // With their check boxes left at the default, unchecked, the blur and stroke sizes read 0
    // however the spin boxes are set.
    void uncheckedOptionsZeroTheirSizes() {
        Fixture f;
        f.Find<QSpinBox>("edBlurKernel")->setValue(11);
        f.Find<QSpinBox>("edFixedStroke")->setValue(5);
        const AutomataSettings settings = f.window.ReadPanel().settings;
        QCOMPARE(settings.momentBlurSize, 0);
        QCOMPARE(settings.fixedStrokeWidth, 0);
    }

    void eliminateIsolatedIsReadEvenWhenDisabled() {
        Fixture f;
        auto *replace = f.Find<QCheckBox>("chkInactiveColor");
        auto *eliminate = f.Find<QCheckBox>("chkEliminateIsolated");
        replace->setChecked(true);
        eliminate->setChecked(true);
        replace->setChecked(false);
        // Unchecking the replace option disables eliminate-isolated, yet its checked state is
        // still read into the settings.
        QVERIFY(!eliminate->isEnabled());
        const AutomataSettings settings = f.window.ReadPanel().settings;
        QCOMPARE(settings.eliminateIsolated, true);
        QCOMPARE(settings.replaceUninfected, false);
    }

    void pickerWithoutColourGivesWhite() {
        Fixture f;
        // A fully transparent colour counts as no colour and is read as white, 255 for each byte.
        f.Find<TColorPicker>("colorPicker")->setColor(QColor(0, 0, 0, 0));
        const AutomataSettings settings = f.window.ReadPanel().settings;
        QCOMPARE((Bytes{settings.inactiveColor, settings.inactiveColor + 3}), (Bytes{255, 255, 255}));
    }

    // The current row of the sack list chooses which rule's per-rule settings the shapes, colour
    // and check box edit.
    void perRuleSettingsFollowTheirItem() {
        Fixture f;
        f.Find<QListWidget>("listSack")->setCurrentRow(kInfectHighItem);
        // Clicking Shape1 and Shape8 clears directions 0 and 7 for the current rule only; the
        // other rules keep all eight directions set.
        f.Find<TShape>("Shape1")->click();
        f.Find<TShape>("Shape8")->click();
        f.Find<TShape>("shpInfectColor")->setBrushColor(RgbColor(0x11, 0x22, 0x33));
        f.Find<QCheckBox>("chkUseSingleColor")->setChecked(true);
        const AutomataSettings s = f.window.ReadPanel().settings;
        for (int item = 0; item < kRuleItemCount; ++item) {
            const bool edited = item == kInfectHighItem;
            QCOMPARE(s.semaphores[item][0], !edited);
            QCOMPARE(s.semaphores[item][7], !edited);
            for (int d = 1; d < 7; ++d) QVERIFY(s.semaphores[item][d]);
            QCOMPARE(s.useSingleColor[item], edited);
            const Bytes color(s.infectColor[item], s.infectColor[item] + 3);
            // 0x11, 0x22, 0x33 is stored reversed as 0x33, 0x22, 0x11; rules left alone keep
            // white.
            QCOMPARE(color, edited ? (Bytes{0x33, 0x22, 0x11}) : (Bytes{255, 255, 255}));
        }
    }

    // The fixture's host supplies no contour, so contour seeding is not passed on: the run seeds
    // at random without contour clipping, and the panel's own controls are switched back to match.
    void missingContourFallsBackToRandomSeeds() {
        Fixture f;
        f.Find<QRadioButton>("rbtSeedContour")->setChecked(true);
        f.Find<QCheckBox>("chkContourFix")->setChecked(true);
        f.Run();
        QCOMPARE(f.capture.settings.seedStyle, ToSetting(SeedStyle::Random));
        QCOMPARE(f.capture.settings.contourFix, false);
        QVERIFY(f.Find<QRadioButton>("rbtSeedRandom")->isChecked());
        QVERIFY(!f.Find<QCheckBox>("chkContourFix")->isChecked());
    }

    void exceptionInAStageEndsTheClickAndReleasesEverything() {
        Fixture f;
        f.host.tile.emplace(4, 4);
        f.host.onRequest = [](int32_t request) {
            if (request == RequestSeedingDone) throw std::runtime_error("host gave up");
        };
        f.Run();  // the sanitizer build reports a tiled background or sack left behind
        // The label keeps the stage shown when the exception came, since the click ended before
        // setting the ready state.
        QCOMPARE(f.Find<QLabel>("labStage")->text(), QStringLiteral("Infecting..."));
        QCOMPARE(f.window.Automata().settings.sack, nullptr);
        // Removing the throwing hook lets the second click run to its end and show "Ready",
        // proving the first click left nothing that blocks another run.
        f.host.onRequest = nullptr;
        f.Run();
        QCOMPARE(f.Find<QLabel>("labStage")->text(), QStringLiteral("Ready"));
    }

    // ---- The two range sliders inside the window ----

    // Arrow keys reach the focused slider through the application hook, whichever widget they
    // are sent to; drags move a thumb or the range; the run reads what the slider shows. Keys
    // move both ends by whole pixels of the track (259 - 28 and 225 - 28 pixels for 0..255), and
    // the slider reads whole numbers with the low end rounded down and the high end up.
    void rangeSlidersInTheWindow_data() {
        QTest::addColumn<QString>("slider");
        // A key of 0 makes the row a drag instead of key presses.
        QTest::addColumn<int>("key");  // 0: a drag instead
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("presses");
        // The point's x is where the press lands and its y where the move and release land, both
        // on the thumb row.
        QTest::addColumn<QPoint>("drag");  // from x to y, on the thumb row
        QTest::addColumn<QList<int>>("range");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        QTest::newRow("seed range: two Right")
            << "trackSeedRange" << int(Qt::Key_Right) << none << 2 << QPoint() << QList<int>{51, 203};
        QTest::newRow("seed range: three Left")
            << "trackSeedRange" << int(Qt::Key_Left) << none << 3 << QPoint() << QList<int>{46, 197};
        QTest::newRow("seed range: Shift+Left moves the high end")
            << "trackSeedRange" << int(Qt::Key_Left) << shift << 3 << QPoint() << QList<int>{49, 197};
        // The high end is already at 255, so Right leaves both ends where they are.
        QTest::newRow("intensity range: Right at the top stays")
            << "trackIntensityRange" << int(Qt::Key_Right) << none << 2 << QPoint() << QList<int>{0, 255};
        // The intensity track has 225 - 28 = 197 pixels for 0..255, about 1.294 per press; ten
        // presses take the high end from 255 to about 242.06, which rounds up to 243.
        QTest::newRow("intensity range: Shift+Left")
            << "trackIntensityRange" << int(Qt::Key_Left) << shift << 10 << QPoint() << QList<int>{0, 243};
        QTest::newRow("seed range: drag the low thumb")
            << "trackSeedRange" << 0 << none << 0 << QPoint(59, 100) << QList<int>{94, 200};
        QTest::newRow("seed range: drag the range")
            << "trackSeedRange" << 0 << none << 0 << QPoint(127, 147) << QList<int>{71, 222};
        QTest::newRow("intensity range: drag the high thumb")
            << "trackIntensityRange" << 0 << none << 0 << QPoint(211, 171) << QList<int>{0, 204};
    }
    void rangeSlidersInTheWindow() {
        QFETCH(QString, slider);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, presses);
        QFETCH(QPoint, drag);
        QFETCH(QList<int>, range);
        Fixture f;
        const bool seedRange = slider == QLatin1String("trackSeedRange");
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // The slider must be on the current page to be visible and take focus: page 0 holds the
        // seed range, page 1 the intensity range.
        f.Find<QTabWidget>("cxPageControl1")->setCurrentIndex(seedRange ? 0 : 1);
        // Row 9 of the sack list is "Track intensity (grayscaled image)".
        if (!seedRange) f.Find<QListWidget>("listSack")->setCurrentRow(9);  // brings the intensity range up
        auto *s = f.Find<TMultiSlider>(qPrintable(slider));
        QVERIFY(s->isVisible());
        if (key != 0) {
            s->setFocus();
            QVERIFY(s->hasFocus());
            for (int i = 0; i < presses; ++i) QTest::keyClick(&f.window, Qt::Key(key), modifiers);
        } else {
            // Presses land halfway between the top and bottom of the slider rectangle, on the
            // thumbs.
            const int y = (s->GetSliderRect().top + s->GetSliderRect().bottom) / 2;
            SendMouse(s, QEvent::MouseButtonPress, {drag.x(), y}, Qt::LeftButton);
            SendMouse(s, QEvent::MouseMove, {drag.y(), y}, Qt::LeftButton);
            SendMouse(s, QEvent::MouseButtonRelease, {drag.y(), y}, Qt::LeftButton);
        }
        f.Run();
        QVERIFY(f.capture.seen);
        const AutomataSettings &st = f.capture.settings;
        const QList<int> read = seedRange ? QList<int>{st.seedRangeLow, st.seedRangeHigh}
                                          : QList<int>{st.intensityRangeLow, st.intensityRangeHigh};
        QCOMPARE(read, range);
        // The run reads the slider as it shows it.
        QCOMPARE(read, (QList<int>{int(s->GetDProperty(2)), int(s->GetDProperty(3))}));
    }

    // ---- Progress ----

    // The elapsed time since the run started, as hours without padding, minutes and seconds;
    // a start later in the day than now was yesterday.
    void progressShowsTheElapsedTime_data() {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("just started") << 300 << "0:00:00";
        QTest::newRow("past one second") << 1300 << "0:00:01";
        QTest::newRow("past a minute") << 61300 << "0:01:01";
        QTest::newRow("hours") << (3 * 3600 + 4 * 60 + 5) * 1000 + 300 << "3:04:05";
        QTest::newRow("nearly a day") << (23 * 3600 + 59 * 60 + 59) * 1000 + 300 << "23:59:59";
    }
    void progressShowsTheElapsedTime() {
        QFETCH(int, elapsedMs);
        QFETCH(QString, text);
        Fixture f;
        // The start is elapsedMs before now, as a fraction of a day; a negative value wraps to the
        // previous day by adding 1.0.
        double start = TimeOfDay() - elapsedMs / kMillisecondsPerDay;
        if (start < 0) start += 1.0;  // started yesterday
        f.window.SetStartTime(start);
        f.window.ShowProgress();
        // Seconds are truncated: 1300 ms shows "0:00:01" and 300 ms "0:00:00".
        QCOMPARE(f.Find<QLabel>("labTime")->text(), text);
    }

    // Started at 23:59:00 yesterday: the time shown is now's time of day plus one minute.
    void progressAcrossMidnight() {
        const auto expected = [] {
            const int ms = QTime::currentTime().msecsSinceStartOfDay() + 60000;
            // Milliseconds are cut to whole seconds before formatting, matching the shown text's
            // resolution.
            return QTime::fromMSecsSinceStartOfDay(ms / 1000 * 1000).toString(QStringLiteral("H:mm:ss"));
        };
        // Keeps the start of 23:59:00 later than now, so the window counts it as yesterday.
        if (QTime::currentTime() >= QTime(23, 58, 50)) QSKIP("no midnight between 23:59 and now");
        Fixture f;
        // For a current time of 10:00:00 the elapsed time is 10 hours plus one minute, so
        // "10:01:00" is expected.
        f.window.SetStartTime(QTime(23, 59, 0).msecsSinceStartOfDay() / kMillisecondsPerDay);
        // The expected text is taken both before and after ShowProgress, so a second that ticks
        // over during the call still matches one of them.
        const QString before = expected();
        f.window.ShowProgress();
        const QString after = expected();
        const QString shown = f.Find<QLabel>("labTime")->text();
        QVERIFY2(shown == before || shown == after, qPrintable(shown + QStringLiteral(" instead of ") + before));
    }

    // The stages report once per row; the label is repainted only when its text changes, and a
    // text set elsewhere (a new run shows "0:00:00") is replaced at the next report.
    void progressRepaintsOnlyANewText() {
        Fixture f;
        f.window.show();
        // The window must be exposed before the label receives paint events to count.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        auto *label = f.Find<QLabel>("labTime");
        PaintCounter paints;
        label->installEventFilter(&paints);
        // A start 1.3 s ago makes every report show "0:00:01".
        f.window.SetStartTime(TimeOfDay() - 1300 / kMillisecondsPerDay);
        for (int row = 0; row < 100; ++row) f.window.ShowProgress();
        QCOMPARE(label->text(), QStringLiteral("0:00:01"));
        // A hundred reports of the same text give a single paint.
        QCOMPARE(paints.count, 1);
        // A text set elsewhere differs from the elapsed time, so the next report replaces it and
        // paints once more.
        label->setText(QStringLiteral("0:00:00"));
        f.window.ShowProgress();
        QCOMPARE(label->text(), QStringLiteral("0:00:01"));
        QCOMPARE(paints.count, 2);
    }

    void fixedRandomSeedRepeatsTheResult() {
        Fixture f;
        // A fixed seed makes the random choices of both runs the same.
        f.window.setRandomSeed(1234);
        f.CheckOnly({kPreferedDirectionItem, kRandomDirectionItem, kInfectLowItem, kExplodeItem});
        // The run paints the output and passes colours down through the source: both go back.
        const imaging::OwnedImage output = imaging::CloneImage(f.host.output.get());
        const imaging::OwnedImage source = imaging::CloneImage(f.host.source.get());
        f.Run();
        const testing_support::RgbPicture first = testing_support::FromColorImage(f.host.output.get());
        QVERIFY(first.rgb != testing_support::FromColorImage(output.get()).rgb);
        imaging::CopyImage(output.get(), f.host.output.get());
        imaging::CopyImage(source.get(), f.host.source.get());
        // The next-cell image is cleared to zero as well, so the second run starts from the same
        // host state as the first.
        imaging::SetImage(f.host.nextCell.get(), 0);
        f.Run();
        // Equal output bytes show that the same seed, panel and input give the same picture.
        QVERIFY(first.rgb == testing_support::FromColorImage(f.host.output.get()).rgb);
    }
};

QTEST_MAIN(RunDriverTest)
#include "RunDriverTest.moc"
