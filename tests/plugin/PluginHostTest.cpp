// The module as a host sees it: loaded with dlopen, driven through its six exports, its window
// and controls found by object name and used as a user would. Requests are answered from
// pictures in memory by a recording host.
#include "RecordingHost.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include <dlfcn.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace morvalen;

namespace {

// Colours are packed with red in the lowest byte: the dialog colour (0x10, 0x20, 0x30) reads back
// below as 0x302010, so red is 0x0000FF here and green 0x008000.
constexpr uint kGreen = 0x008000, kRed = 0x0000FF, kWhite = 0xFFFFFF;
// Values of a semaphore shape's "Shape" property: a toggle that is on draws a rectangle, one that
// is off a circle, as semaphoreTogglesBelongToTheSelectedItem checks.
constexpr int kRectangle = 0, kCircle = 1;

// Copies the zero-terminated UTF-16 text an export returns into a QString of its own, so the copy
// stays valid after the next export call reuses the holder.
QString Text16(const char16_t *text) { return QString::fromUtf16(text); }

// The offscreen platform cannot raise windows or pass on size hints, and says so at every showing.
QtMessageHandler defaultMessageHandler = nullptr;
// Drops only messages that begin "This plugin does not support" and forwards every other one to
// the handler it replaced, which initTestCase stores before the module can show a window.
void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    defaultMessageHandler(type, context, message);
}

// Returns the first "frmMorvalen" top-level widget that was not in `before`, or null when the call
// opened no new window; an older window still open is never mistaken for the new one.
QWidget *NewestWindow(const QList<QWidget *> &before) {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmMorvalen") && !before.contains(widget)) return widget;
    return nullptr;
}

// What hostCallsTheModuleFromARequest does when its chosen request arrives; ShutdownAndExecute
// calls PPI_Shutdown and then PPI_Execute from inside the same callback.
enum HostAction { Shutdown, Hide, Show, Execute, ShutdownAndExecute };

// A picture of the host's with one header field changed; the pixels stay as they are.
void Change(RecordingHost &host, int32_t request, const std::function<void(WorkImage &)> &change) {
    // answers is indexed by request code minus one. The change edits the WorkImage that slot
    // already points at, so only the header disagrees with the pixel buffer behind it.
    change(*host.answers[request - 1].image);
}

// Another picture of the given size and kind in place of the host's answer to `request`.
void Replace(RecordingHost &host, std::vector<imaging::OwnedImage> &keep, int32_t request, int32_t width,
             int32_t height, int32_t kind) {
    // keep owns the new picture until the test ends, because the host's answer holds only the raw
    // pointer from get(); the picture must stay alive through the click that runs.
    keep.push_back(testing_support::MakeImage(width, height, kind, 77));
    // Each entry replaces at most one answer, so keep holds one picture at most and the pointer
    // taken from its back stays the one the host hands out.
    host.answers[request - 1].image = keep.back().get();
}

// One way of spoiling the host's pictures before a run, paired with the text labStage must show
// once the run has refused them.
struct PictureFault {
    const char *name;
    const char *reason;  // the stage label afterwards
    // Changes the host before the click; pictures it creates go into the vector so they outlive
    // the run that reads them.
    void (*apply)(RecordingHost &host, std::vector<imaging::OwnedImage> &keep);
};

// Drives unusablePicturesRefuseTheRun, one data row per entry named by `name`. The entries cover
// answers or pixels that are absent, a zero size, sizes that disagree between pictures, channel
// counts, depth or stride the run does not take, data sizes too small (including negative), and
// background tiles whose claimed size does not fit their rows.
const PictureFault kPictureFaults[] = {
    {"no source answer", "Picture missing", [](RecordingHost &h, auto &) { h.nullAnswer = RequestSourceImage; }},
    {"no next-cell answer", "Picture missing", [](RecordingHost &h, auto &) { h.nullAnswer = RequestNextCellImage; }},
    {"no cell answer", "Picture missing", [](RecordingHost &h, auto &) { h.nullAnswer = RequestCellImage; }},
    {"output answer without picture", "Picture missing",
     [](RecordingHost &h, auto &) { h.answers[0].image = nullptr; }},
    {"cell answer without picture", "Picture missing",
     [](RecordingHost &h, auto &) { h.answers[RequestCellImage - 1].image = nullptr; }},
    {"source without pixels", "Picture missing",
     [](RecordingHost &h, auto &) { Change(h, RequestSourceImage, [](WorkImage &i) { i.imageData = nullptr; }); }},
    {"output of width 0", "Picture empty",
     [](RecordingHost &h, auto &) { Change(h, RequestOutputImage, [](WorkImage &i) { i.width = 0; }); }},
    {"source narrower", "Pictures do not match",
     [](RecordingHost &h, auto &k) { Replace(h, k, RequestSourceImage, h.width - 1, h.height, kColorImage); }},
    {"cell shorter", "Pictures do not match",
     [](RecordingHost &h, auto &k) { Replace(h, k, RequestCellImage, h.width, h.height - 1, kGrayImage); }},
    {"next cell taller", "Pictures do not match",
     [](RecordingHost &h, auto &k) { Replace(h, k, RequestNextCellImage, h.width, h.height + 1, kGrayImage); }},
    {"contour wider", "Pictures do not match",
     [](RecordingHost &h, auto &k) {
         // Without withContour the host gives no contour answer at all, and the size check would
         // never see the wider picture.
         h.withContour = true;
         // Three pixels wider than every other picture, the height unchanged, so only the width
         // disagrees.
         Replace(h, k, RequestContourImage, h.width + 3, h.height, kGrayImage);
     }},
    {"tile with an output bitmap of another size", "Pictures do not match",
     [](RecordingHost &h, auto &) {
         // The 2 by 2 tile alone is usable; the mismatch comes from the output bitmap claimed one
         // row taller than the host's pictures.
         h.tile.emplace(2, 2);
         h.outputBitmap.Claim(h.width, h.height + 1);
     }},
    {"one-channel output", "Picture format not supported",
     [](RecordingHost &h, auto &k) { Replace(h, k, RequestOutputImage, h.width, h.height, kGrayImage); }},
    {"three-channel next cell", "Picture format not supported",
     [](RecordingHost &h, auto &) { Change(h, RequestNextCellImage, [](WorkImage &i) { i.channels = 3; }); }},
    {"float source", "Picture format not supported",
     [](RecordingHost &h, auto &) { Change(h, RequestSourceImage, [](WorkImage &i) { i.depth = 32; }); }},
    {"next cell with a wider stride", "Picture format not supported",
     [](RecordingHost &h, auto &) { Change(h, RequestNextCellImage, [](WorkImage &i) { i.widthStep += 4; }); }},
    {"cell data a byte short", "Picture data too short",
     [](RecordingHost &h, auto &) { Change(h, RequestCellImage, [](WorkImage &i) { i.imageSize -= 1; }); }},
    {"output data a row short", "Picture data too short",
     [](RecordingHost &h, auto &) { Change(h, RequestOutputImage, [](WorkImage &i) { i.imageSize -= i.widthStep; }); }},
    {"negative data size", "Picture data too short",
     [](RecordingHost &h, auto &) { Change(h, RequestSourceImage, [](WorkImage &i) { i.imageSize = -1; }); }},
    {"tile wider than its rows", "Background tile not usable",
     [](RecordingHost &h, auto &) { h.tile.emplace(4, 3).Claim(5, 3); }},
    {"tile taller than its rows", "Background tile not usable",
     [](RecordingHost &h, auto &) { h.tile.emplace(4, 3).Claim(4, 4); }},
    {"tile taller than its rows, the first, second and last where they would be", "Background tile not usable",
     [](RecordingHost &h, auto &) { h.tile.emplace(4, 16).Stretch(64); }},
    {"tile narrower than its rows", "Background tile not usable",
     [](RecordingHost &h, auto &) { h.tile.emplace(8, 3).Claim(4, 3); }},
    {"tile of height 0", "Background tile not usable",
     [](RecordingHost &h, auto &) { h.tile.emplace(4, 3).Claim(4, 0); }},
    {"tile of width 0", "Background tile not usable",
     [](RecordingHost &h, auto &) { h.tile.emplace(4, 1).Claim(0, 1); }},
};

}  // namespace

using Codes = std::vector<int32_t>;

// Each test function gets a fresh recording host and a newly opened window from init, and cleanup
// shuts the module down again; the module itself is loaded once for all of them and unloaded at
// the end.
class PluginHostTest : public QObject {
    Q_OBJECT

    void *module = nullptr;
    // The six exports, resolved with dlsym in initTestCase; they stay valid for every test because
    // the module is closed only in cleanupTestCase.
    PPI_IdentificationFn identification = nullptr;
    PPI_PlugInVersionFn version = nullptr;
    PPI_DescriptionFn description = nullptr;
    PPI_ExecuteFn execute = nullptr;
    PPI_ShutdownFn shutdown = nullptr;
    PPI_SvcFn svc = nullptr;

    // Made anew in init and destroyed in cleanup only after PPI_Shutdown has run, so the callback
    // context passed to PPI_Execute outlives the window that uses it.
    std::unique_ptr<RecordingHost> host;
    // A QPointer turns null when the widget is deleted, which is how the tests see the module
    // release its window, often only after deferred deletes are sent.
    QPointer<QWidget> window;

    // PPI_Execute for the recording host; the new window.
    QWidget *Open(RecordingHost &onHost, intptr_t tag = 42, intptr_t hostWindow = 0) {
        // Snapshot taken before the call so NewestWindow can pick out the window this call opened
        // while an older one is still shown.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        // Any answer but 1 counts as failure. hostWindow 0 means no host window; the tag comes
        // back with the window-closed report, as 42 in userCloseNotifiesHostAndReleasesWindow.
        if (execute(hostWindow, &RecordingHost::Callback, onHost.context(), tag) != 1) return nullptr;
        return NewestWindow(before);
    }

    // Looks a control up by object name among the current window's descendants; a missing control
    // or window ends the whole program through qFatal rather than failing one test.
    template <class T = QWidget>
    T *Find(const char *name) {
        T *control = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        if (!control) qFatal("no control %s", name);
        return control;
    }

    // Brings the control's tab page (and options page) to the front and clicks it.
    void Click(const char *name) {
        // Walks from the control up to its top-level window and, wherever a parent is a
        // QStackedWidget (the tab widget's pages or pageAuto), makes that ancestor its current
        // page, so the control is on the shown page before the mouse event reaches it.
        QWidget *control = Find(name);
        for (QWidget *child = control; child->parentWidget(); child = child->parentWidget()) {
            if (auto *pages = qobject_cast<QStackedWidget *>(child->parentWidget())) pages->setCurrentWidget(child);
        }
        QTest::mouseClick(control, Qt::LeftButton);
    }
    QString Label(const char *name) { return Find<QLabel>(name)->text(); }
    // Changing the current row switches every per-item editor (toggles, colour, single colour,
    // options page) to that item's settings.
    void SelectItem(int row) { Find<QListWidget>("listSack")->setCurrentRow(row); }

    // Unchecks all items first, so only the listed rows stay checked; an empty list leaves the
    // sack empty, and a run then stops with "Seed sack empty!".
    void CheckOnly(std::initializer_list<int> items) {
        auto *list = Find<QListWidget>("listSack");
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        for (int item : items) list->item(item)->setCheckState(Qt::Checked);
    }

private slots:
    void initTestCase() {
        // Installed before the module loads, so the notices from its window showings are filtered
        // from the first one; the previous handler is kept for forwarding.
        defaultMessageHandler = qInstallMessageHandler(QuietOffscreenMessages);
        // RTLD_NOW resolves every symbol at load time so an unresolved one fails here, and
        // RTLD_LOCAL keeps the module's symbols out of the global scope, leaving dlsym as the only
        // way in.
        module = dlopen(MORVALEN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(module, dlerror());
        identification = reinterpret_cast<PPI_IdentificationFn>(dlsym(module, "PPI_Identification"));
        version = reinterpret_cast<PPI_PlugInVersionFn>(dlsym(module, "PPI_PlugInVersion"));
        description = reinterpret_cast<PPI_DescriptionFn>(dlsym(module, "PPI_Description"));
        execute = reinterpret_cast<PPI_ExecuteFn>(dlsym(module, "PPI_Execute"));
        shutdown = reinterpret_cast<PPI_ShutdownFn>(dlsym(module, "PPI_Shutdown"));
        svc = reinterpret_cast<PPI_SvcFn>(dlsym(module, "PPI_Svc"));
        // All six exports must be present before any test runs.
        QVERIFY(identification && version && description && execute && shutdown && svc);
    }

    void init() {
        // A recording host with pictures of the given size in memory; the same object answers
        // every request of this test's window.
        host = std::make_unique<RecordingHost>(32, 20);
        window = Open(*host);
        QVERIFY(window);
        // Every test starts with edItera at 10, whatever its default is.
        Find<QSpinBox>("edItera")->setValue(10);
    }

    void cleanup() {
        // Called outside a host request, PPI_Shutdown removes the window at once, which the
        // QVERIFY after it relies on; from inside a request the deletion waits for the event loop
        // instead.
        shutdown();
        QVERIFY(!window);
        // The module does not notify a host it shuts down itself.
        for (const auto &request : host->requests) QVERIFY(request.first != RequestWindowClosed);
        host.reset();
    }

    // dlclose answers 0 on success; every window is gone by now, since each cleanup shut its one
    // down.
    void cleanupTestCase() { QCOMPARE(dlclose(module), 0); }

    // ---- Entry points ----

    void exportTextsShareOneHolder() {
        // Copied at once, because the description call below fills the same holder the name was
        // read from.
        const QString name = Text16(identification());
        QCOMPARE(name, QStringLiteral("Image Morvalen v2.0"));
        const QString html = Text16(description());
        QVERIFY(html.startsWith(QStringLiteral(
            "<b>Image Morvalen</b> is cellular automata plugin based on two artiles:<i>Image Effects with Cellular "
            "Automata</i> and <i>Painterly Rendering Using Cellular Automata</i>.<br><br>For more information, "
            "please visit <a href=")));
        // Checks the tail: the first link's text must equal its href through the backreference \1,
        // and the description must end with the sentence about PDF articles, as $ demands.
        const QRegularExpression links(QStringLiteral(
            "visit <a href=\"([^\"]+)\">\\1</a> and got to <a href=\"[^\"]+\">[^<]+</a> page where you'll find "
            "articles in PDF\\.$"));
        QVERIFY2(links.match(html).hasMatch(), qPrintable(html));
        // The description replaced the name in the one holder; asking again brings the name back.
        QCOMPARE(Text16(identification()), name);
        QCOMPARE(version(), 30);
    }

    void shutdownWithoutWindowDoesNothing() {
        // The first call closes the window init opened; from then on no window is current, so the
        // second shutdown and both svc codes must return without acting.
        QCOMPARE(shutdown(), 0);
        QVERIFY(!window);
        QCOMPARE(shutdown(), 0);
        svc(kSvcShowWindow, 0);
        svc(kSvcHideWindow, 0);
        QCOMPARE(version(), 30);
        window = Open(*host);  // the module can start again
        QVERIFY(window && window->isVisible());
    }

    // Every code but 3 and 4 must leave the window as it was; code 3 hides it and code 4 shows it.
    void svcActsForCodesThreeAndFourOnly_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("visibleAfter");
        for (int code : {0, 1, 2, 5, 12, -1})
            QTest::newRow(qPrintable(QStringLiteral("code %1").arg(code))) << code << true;
        QTest::newRow("3 hides") << 3 << false;
        QTest::newRow("4 shows") << 4 << true;
    }
    void svcActsForCodesThreeAndFourOnly() {
        QFETCH(int, code);
        QFETCH(bool, visibleAfter);
        // First on the shown window, then again after hiding it: code 5, say, leaves it shown the
        // first time and hidden the second, and only code 4 brings it back.
        svc(code, 0);
        QCOMPARE(window->isVisible(), visibleAfter);
        svc(kSvcHideWindow, 0);
        svc(code, 0);
        QCOMPARE(window->isVisible(), code == kSvcShowWindow);
    }

    void showingAgainResetsLabelsAndTab() {
        Find<QSpinBox>("edRadius")->setValue(33);
        Find<QTabWidget>("cxPageControl1")->setCurrentIndex(2);
        // An empty sack makes the run set labStage to a message, so there is a changed label for
        // the new showing to reset.
        CheckOnly({});
        Click("btnRun");
        QCOMPARE(Label("labStage"), QStringLiteral("Seed sack empty!"));
        svc(kSvcHideWindow, 0);
        svc(kSvcShowWindow, 0);
        QCOMPARE(Label("labStage"), QStringLiteral("Ready"));
        QCOMPARE(Label("labTime"), QStringLiteral("0:00:00"));
        QCOMPARE(Find<QTabWidget>("cxPageControl1")->currentIndex(), 0);
        // Spin box values are stored settings, unlike the labels and tab that a showing resets.
        QCOMPARE(Find<QSpinBox>("edRadius")->value(), 33);  // settings survive hiding
    }

    // A second PPI_Execute makes the newer window current: svc and PPI_Shutdown act on it only,
    // while the first stays open and keeps its own host and tag.
    void secondExecuteBecomesTheCurrentWindow() {
        RecordingHost second(8, 8);
        QPointer<QWidget> first = window;
        QPointer<QWidget> newer = Open(second, 7);
        QVERIFY(newer && newer != first);
        svc(kSvcHideWindow, 0);
        QVERIFY(!newer->isVisible());
        QVERIFY(first->isVisible());
        shutdown();
        QVERIFY(!newer);
        QVERIFY(first);
        // The second host hears nothing, since the module shut that window down itself.
        QVERIFY(second.requests.empty());
        // The first window lives on until its user closes it, and then reports with its own tag.
        first->close();
        QCOMPARE(host->requests, (std::vector<std::pair<int32_t, intptr_t>>{{RequestWindowClosed, 42}}));
        // Deletion of the closed window is deferred; sending DeferredDelete events runs it now, so
        // the QPointer turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // The close legitimately reported RequestWindowClosed, which cleanup would otherwise take
        // for a report sent by a shutdown.
        host->requests.clear();
    }

    void userCloseNotifiesHostAndReleasesWindow() {
        // A user close reports RequestWindowClosed once, with the tag 42 that init passed to
        // PPI_Execute.
        window->close();
        QCOMPARE(host->requests, (std::vector<std::pair<int32_t, intptr_t>>{{RequestWindowClosed, 42}}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        // The module no longer designates it: neither call may reach a destroyed window.
        svc(kSvcShowWindow, 0);
        QCOMPARE(shutdown(), 0);
        // Cleared for the same reason: cleanup's check must not see this close's report.
        host->requests.clear();
    }

    // The host window's native id is passed as the parent handle; winId() creates that native
    // window, and the module's window must become transient for it.
    void hostWindowBecomesTransientParent() {
        QWidget hostWindow;
        hostWindow.setObjectName(QStringLiteral("hostMainWindow"));
        hostWindow.resize(600, 400);
        hostWindow.show();
        // The window from init goes first, so the one opened next is the current window and is
        // made with the host window.
        shutdown();
        window = Open(*host, 5, static_cast<intptr_t>(hostWindow.winId()));
        QVERIFY(window && window->windowHandle());
        QCOMPARE(window->windowHandle()->transientParent(), hostWindow.windowHandle());
    }

    // ---- A new window ----

    void newWindowStartsFromDefaults() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Image Morvalen v2.0"));
        QCOMPARE(window->size(), QSize(425, 649));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The stored seed property starts at -1.
        QCOMPARE(window->property("randomSeed").toLongLong(), -1LL);

        auto *list = Find<QListWidget>("listSack");
        // Thirteen items, the third (row 2) current and the only one checked.
        QCOMPARE(list->count(), 13);
        QCOMPARE(list->currentRow(), 2);
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), i == 2 ? Qt::Checked : Qt::Unchecked);
        // For item 2 all eight semaphore toggles start on: Tag 1, green, rectangle.
        for (int i = 1; i <= 8; ++i) {
            QObject *shape = Find<QObject>(qPrintable(QStringLiteral("Shape%1").arg(i)));
            QCOMPARE(shape->property("Tag").toInt(), 1);
            QCOMPARE(shape->property("BrushColor").toUInt(), kGreen);
            QCOMPARE(shape->property("Shape").toInt(), kRectangle);
        }
        QCOMPARE(Find<QObject>("shpInfectColor")->property("BrushColor").toUInt(), kWhite);
        for (int i = 1; i <= 9; ++i)
            QCOMPARE(Find<QLineEdit>(qPrintable(QStringLiteral("cxMaskEdit%1").arg(i)))->text(), QStringLiteral("1"));
        QVERIFY(Find("panKernel")->isEnabled());
        QCOMPARE(Find<QComboBox>("comboKernels")->currentText(), QStringLiteral("Blur"));
        QCOMPARE(Find<QStackedWidget>("pageAuto")->currentWidget()->objectName(), QStringLiteral("tabAutoNone"));
        QCOMPARE(Label("labStage"), QStringLiteral("Ready"));
        QCOMPARE(Label("labTime"), QStringLiteral("0:00:00"));

        // Expected start values as control, property name and QVariant; each is read through the
        // property system, so the names must be real properties of those controls.
        const struct {
            const char *control, *property;
            QVariant value;
        } defaults[] = {
            {"edRadius", "value", 10},
            {"edRadius", "minimum", 2},
            {"edRadius", "maximum", 1000},
            {"rbtSeedGrid", "checked", true},
            {"chkDitherGrid", "checked", true},
            {"chkRangeOutsideFix", "checked", false},
            {"trackSeedRange", "PosLeft", 50.0},
            {"trackSeedRange", "PosRight", 200.0},
            {"trackSeedRange", "PosMax", 255.0},
            {"trackIntensityRange", "PosLeft", 0.0},
            {"trackIntensityRange", "PosRight", 255.0},
            {"edReduceDensity", "value", 10},
            {"edReduceDensity", "maximum", 100},
            {"chkContourFix", "checked", false},
            {"trackContourFixThreshold", "value", 200},
            {"trackContourFixThreshold", "maximum", 250},
            {"trackColorTolerance", "value", 20},
            {"trackColorTolerance", "maximum", 250},
            {"edMomentWindow", "value", 14},
            {"edMomentWindow", "minimum", 2},
            {"edMomentWindow", "maximum", 200},
            {"chkBlurMomentMask", "checked", false},
            {"edBlurKernel", "value", 3},
            {"edBlurKernel", "maximum", 24},
            {"chkFixedStroke", "checked", false},
            {"edFixedStroke", "value", 2},
            {"edFixedStroke", "maximum", 20},
            {"edAttrWindow", "value", 100},
            {"edAttrWindow", "maximum", 1000},
            {"trackBranchProb", "value", 50},
            {"trackBranchProb", "maximum", 100},
            {"edBranchNumber", "value", 1},
            {"edBranchNumber", "maximum", 8},
            {"rbtLoopFixed", "checked", true},
            {"rbtAverNo", "checked", true},
            {"trackAver", "value", 80},
            {"custom33Div", "value", 9.0},
            {"custom33Bias", "value", 0.0},
            {"chkIntensitySlope", "checked", false},
            {"edLowerSlope", "value", 0.5},
            {"edUpperSlope", "value", -0.5},
            {"trackVaryProb", "value", 0},
            {"trackVaryIntensity", "value", 20},
            {"chkVaryOnBranch", "checked", false},
            {"chkInactiveColor", "checked", false},
            {"chkEliminateIsolated", "checked", false},
            {"chkEliminateIsolated", "enabled", false},
            {"chkUseSingleColor", "checked", false},
            {"edItera", "minimum", 1},
            {"edItera", "maximum", 99999},
        };
        // On a mismatch the message names the control and property, like "edRadius.value".
        for (const auto &d : defaults)
            QVERIFY2(Find<QObject>(d.control)->property(d.property) == d.value,
                     qPrintable(QStringLiteral("%1.%2").arg(d.control, d.property)));
        // These three bounds are only checked as very large, so the boxes take nearly any value.
        QVERIFY(Find<QDoubleSpinBox>("custom33Div")->maximum() > 1e300);
        QVERIFY(Find<QDoubleSpinBox>("edLowerSlope")->minimum() < -1e300);
        QVERIFY(Find<QSpinBox>("edReduceDensity")->minimum() < -1000000);
    }

    // ---- Per-rule editors ----

    void semaphoreTogglesBelongToTheSelectedItem() {
        // With item 5 current, clicking Shape3 turns it off: Tag 0, red, circle. Item 2 still
        // shows it on, and item 5 off again, so each item keeps its own toggles.
        SelectItem(5);
        QObject *shape = Find<QObject>("Shape3");
        Click("Shape3");
        QCOMPARE(shape->property("Tag").toInt(), 0);
        QCOMPARE(shape->property("BrushColor").toUInt(), kRed);
        QCOMPARE(shape->property("Shape").toInt(), kCircle);
        SelectItem(2);
        QCOMPARE(shape->property("Tag").toInt(), 1);
        QCOMPARE(shape->property("BrushColor").toUInt(), kGreen);
        SelectItem(5);
        QCOMPARE(shape->property("Tag").toInt(), 0);
        QVERIFY(QMetaObject::invokeMethod(shape, "click"));  // the automation path: same as a press
        QCOMPARE(shape->property("Tag").toInt(), 1);
        QCOMPARE(shape->property("Shape").toInt(), kRectangle);
    }

    // The single-colour box and infection colour set for item 5 are stored for item 5 only; each
    // of the other twelve still shows unchecked and white.
    void colourAndSingleColourBelongToTheSelectedItem() {
        SelectItem(5);
        Find<QCheckBox>("chkUseSingleColor")->setChecked(true);
        // setProperty answers true only for a declared property, so this also proves BrushColor is
        // one.
        QVERIFY(Find<QObject>("shpInfectColor")->setProperty("BrushColor", uint(0x123456)));
        for (int item = 0; item < 13; ++item) {
            SelectItem(item);
            const bool edited = item == 5;
            QCOMPARE(Find<QCheckBox>("chkUseSingleColor")->isChecked(), edited);
            QCOMPARE(Find<QObject>("shpInfectColor")->property("BrushColor").toUInt(), edited ? 0x123456u : kWhite);
        }
    }

    void colourDialogAcceptsOrCancels_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    // The colour dialog is modal and runs its own event loop inside Click, so the zero-delay timer
    // fires within that loop: it finds the dialog, records whether the window still stays on top,
    // sets the colour and ends the dialog.
    void colourDialogAcceptsOrCancels() {
        QFETCH(bool, accept);
        SelectItem(4);
        Find<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
        bool onTopDuringDialog = true;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            onTopDuringDialog = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            dialog->setCurrentColor(QColor(0x10, 0x20, 0x30));
            accept ? dialog->accept() : dialog->reject();
        });
        Click("shpInfectColor");
        // While the dialog is open the window drops its stays-on-top flag, and it has the flag
        // back once the dialog ends.
        QVERIFY(!onTopDuringDialog);
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->isVisible());
        QCOMPARE(Find<QTabWidget>("cxPageControl1")->currentIndex(), 1);  // not a new showing
        // Accepting stores (0x10, 0x20, 0x30) as 0x302010; cancelling leaves the white the item
        // started with.
        const uint expected = accept ? 0x302010u : kWhite;
        QCOMPARE(Find<QObject>("shpInfectColor")->property("BrushColor").toUInt(), expected);
        // Switching to item 0 and back proves the colour was stored for item 4 and not only drawn.
        SelectItem(0);
        SelectItem(4);
        QCOMPARE(Find<QObject>("shpInfectColor")->property("BrushColor").toUInt(), expected);
    }

    // Items 3 and 12 share tabAutoMBSP but only 12 shows panMBSP; 10 and 11 share tabAutoAR; 9 has
    // tabAutoRange; the rest have no options page.
    void optionsPageFollowsTheSelectedItem_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("strokeSettings");
        for (int item : {0, 1, 2, 4, 5, 6, 7, 8})
            QTest::newRow(qPrintable(QString::number(item))) << item << "tabAutoNone" << false;
        QTest::newRow("closest color") << 3 << "tabAutoMBSP" << false;
        QTest::newRow("track intensity") << 9 << "tabAutoRange" << false;
        QTest::newRow("attract") << 10 << "tabAutoAR" << false;
        QTest::newRow("repel") << 11 << "tabAutoAR" << false;
        QTest::newRow("moment strokes") << 12 << "tabAutoMBSP" << true;
    }
    void optionsPageFollowsTheSelectedItem() {
        QFETCH(int, item);
        QFETCH(QString, page);
        QFETCH(bool, strokeSettings);
        SelectItem(3);  // hides the stroke settings first
        SelectItem(item);
        QCOMPARE(Find<QStackedWidget>("pageAuto")->currentWidget()->objectName(), page);
        // isVisibleTo(pageAuto) judges panMBSP against the page stack, so the answer does not
        // depend on which tab is shown.
        if (page == QLatin1String("tabAutoMBSP"))
            QCOMPARE(Find("panMBSP")->isVisibleTo(Find("pageAuto")), strokeSettings);
    }

    // Setting row -1 would clear the selection; the list keeps row 7 current, so an item is always
    // selected.
    void listKeepsAnItemSelected() {
        SelectItem(7);
        Find<QListWidget>("listSack")->setCurrentRow(-1);
        QCOMPARE(Find<QListWidget>("listSack")->currentRow(), 7);
    }

    // ---- Infection colour and post-processing pages ----

    void kernelPresetsFillTheCells_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<double>("divisor");
        QTest::addColumn<double>("bias");
        QTest::newRow("soften") << 1 << QStringList{"1", "1", "1", "1", "9", "1", "1", "1", "1"} << 17.0 << 0.0;
        QTest::newRow("emboss horizontal")
            << 2 << QStringList{"-1", "-1", "-1", "0", "0", "0", "1", "1", "1"} << 1.0 << 128.0;
        QTest::newRow("emboss vertical") << 3 << QStringList{"-1", "0", "1", "-1", "0", "1", "-1", "0", "1"} << 1.0
                                         << 128.0;
        QTest::newRow("blur") << 0 << QStringList{"1", "1", "1", "1", "1", "1", "1", "1", "1"} << 9.0 << 0.0;
    }
    void kernelPresetsFillTheCells() {
        QFETCH(int, item);
        QFETCH(QStringList, cells);
        QFETCH(double, divisor);
        QFETCH(double, bias);
        auto *combo = Find<QComboBox>("comboKernels");
        // Starting from the custom kernel with an edited centre cell shows that choosing a preset
        // overwrites hand-edited cells, and the panel is disabled for every preset.
        combo->setCurrentIndex(4);
        Find<QLineEdit>("cxMaskEdit5")->setText(QStringLiteral("-7"));
        combo->setCurrentIndex(item);
        QStringList shown;
        for (int i = 1; i <= 9; ++i)
            shown << Find<QLineEdit>(qPrintable(QStringLiteral("cxMaskEdit%1").arg(i)))->text();
        QCOMPARE(shown, cells);
        QCOMPARE(Find<QDoubleSpinBox>("custom33Div")->value(), divisor);
        QCOMPARE(Find<QDoubleSpinBox>("custom33Bias")->value(), bias);
        QVERIFY(!Find("panKernel")->isEnabled());
    }

    // Going from a preset to custom keeps the preset's cells and bias: after emboss horizontal,
    // cell 1 stays -1 and the bias 128.
    void customKernelKeepsTheCells() {
        auto *combo = Find<QComboBox>("comboKernels");
        combo->setCurrentIndex(2);
        combo->setCurrentIndex(4);
        QVERIFY(Find("panKernel")->isEnabled());
        QCOMPARE(Find<QLineEdit>("cxMaskEdit1")->text(), QStringLiteral("-1"));
        QCOMPARE(Find<QDoubleSpinBox>("custom33Bias")->value(), 128.0);
    }

    // Eliminating isolated cells is enabled only while replacing uninfected colour is checked;
    // disabling it keeps its checked state.
    void replaceUninfectedEnablesEliminateIsolated() {
        auto *replace = Find<QCheckBox>("chkInactiveColor");
        auto *eliminate = Find<QCheckBox>("chkEliminateIsolated");
        replace->setChecked(true);
        QVERIFY(eliminate->isEnabled());
        eliminate->setChecked(true);
        replace->setChecked(false);
        QVERIFY(!eliminate->isEnabled());
        QVERIFY(eliminate->isChecked());
    }

    // Both buttons only ask the host, once each: 12 for the dominant colour, whose answer (0x99,
    // 0x66, 0x33) fills colorPicker, then 22 for undo.
    void dominantColourAndUndoAskTheHost() {
        Click("btnGetDominant");
        QCOMPARE(Find("colorPicker")->property("color").value<QColor>(), QColor(0x99, 0x66, 0x33, 255));
        Click("btnUndo");
        QCOMPARE(host->RequestCodes(), (Codes{RequestDominantColor, RequestUndo}));
    }

    // ---- Run ----

    void runAsksForPicturesAndReportsStages() {
        // A run with items 0, 2 and 10 sends requests 1 to 7 for its pictures and then 21 and 25,
        // each recorded with 0 as its second value, unlike the window-closed report that carries
        // the tag.
        const testing_support::RgbPicture before = testing_support::FromColorImage(host->output.get());
        CheckOnly({0, 2, 10});
        Click("btnRun");
        QCOMPARE(host->RequestCodes(), (Codes{1, 2, 3, 4, 5, 6, 7, 21, 25}));
        for (const auto &request : host->requests) QCOMPARE(request.second, intptr_t(0));
        QCOMPARE(Label("labStage"), QStringLiteral("Ready"));
        // The elapsed time is shown as hours, then two-digit minutes and seconds.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+:\\d\\d:\\d\\d$")).match(Label("labTime")).hasMatch());
        QVERIFY(before.rgb != testing_support::FromColorImage(host->output.get()).rgb);
    }

    // An empty sack still fetches the seven pictures but sends neither 21 nor 25, and it leaves
    // every cell pixel at 0.
    void emptySackStopsBeforeAnyStage() {
        CheckOnly({});
        Click("btnRun");
        QCOMPARE(host->RequestCodes(), (Codes{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(Label("labStage"), QStringLiteral("Seed sack empty!"));
        for (int y = 0; y < host->height; ++y)
            for (int x = 0; x < host->width; ++x) QCOMPARE(int(testing_support::At(host->cell.get(), x, y)), 0);
    }

    // A null answer to the output request ends the click with no message: the label stays "Ready",
    // the cell picture keeps its 77 and the output is unchanged.
    void missingOutputEndsTheClickSilently() {
        host->nullAnswer = RequestOutputImage;
        const testing_support::RgbPicture before = testing_support::FromColorImage(host->output.get());
        Click("btnRun");
        QCOMPARE(host->RequestCodes(), (Codes{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(Label("labStage"), QStringLiteral("Ready"));
        QCOMPARE(int(testing_support::At(host->cell.get(), 0, 0)), 77);
        QVERIFY(before.rgb == testing_support::FromColorImage(host->output.get()).rgb);
    }

    // Pictures a run cannot walk: the run says why, sends neither 21 nor 25, and touches nothing.
    void unusablePicturesRefuseTheRun_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason");
        for (int i = 0; i < int(std::size(kPictureFaults)); ++i)
            QTest::newRow(kPictureFaults[i].name) << i << QString::fromLatin1(kPictureFaults[i].reason);
    }
    void unusablePicturesRefuseTheRun() {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        // Holds the replacement pictures until the test ends, since the host points at them
        // through the click.
        std::vector<imaging::OwnedImage> replacements;
        kPictureFaults[fault].apply(*host, replacements);
        // Contour seeding is chosen so the end can show that a refused run leaves the panel alone,
        // unlike a run without contour.
        Find<QRadioButton>("rbtSeedContour")->setChecked(true);
        const testing_support::RgbPicture before = testing_support::FromColorImage(host->output.get());
        Click("btnRun");
        // All seven picture requests are still sent, so the checks come after fetching and stop
        // before 21 and 25.
        QCOMPARE(host->RequestCodes(), (Codes{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(Label("labStage"), reason);
        QVERIFY(before.rgb == testing_support::FromColorImage(host->output.get()).rgb);
        for (int y = 0; y < host->height; ++y)
            for (int x = 0; x < host->width; ++x) QCOMPARE(int(testing_support::At(host->cell.get(), x, y)), 77);
        QVERIFY(Find<QRadioButton>("rbtSeedContour")->isChecked());  // the panel is left as it was
    }

    // Both ways of lacking a contour picture must switch contour seeding and the contour fix off,
    // yet the run still completes.
    void missingContourTurnsContourOptionsOff_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("no answer") << false;
        QTest::newRow("answer without a picture") << true;
    }
    void missingContourTurnsContourOptionsOff() {
        QFETCH(bool, answered);
        // withContour false leaves the contour request unanswered; true with a null image answers
        // without a picture.
        host->withContour = answered;
        host->answers[RequestContourImage - 1].image = nullptr;
        Find<QRadioButton>("rbtSeedContour")->setChecked(true);
        Find<QCheckBox>("chkContourFix")->setChecked(true);
        Click("btnRun");
        QCOMPARE(Label("labStage"), QStringLiteral("Ready"));
        QVERIFY(Find<QRadioButton>("rbtSeedRandom")->isChecked());
        QVERIFY(!Find<QCheckBox>("chkContourFix")->isChecked());
        host->withContour = true;
        host->answers[RequestContourImage - 1].image = host->contour.get();
        Find<QRadioButton>("rbtSeedContour")->setChecked(true);
        Find<QCheckBox>("chkContourFix")->setChecked(true);
        Click("btnRun");
        // With the contour answered again, the same choices survive a run, so only a missing
        // contour turns them off.
        QVERIFY(Find<QRadioButton>("rbtSeedContour")->isChecked());
        QVERIFY(Find<QCheckBox>("chkContourFix")->isChecked());
    }

    // ---- A host that calls the module back from inside a request ----

    void hostCallsTheModuleFromARequest_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("action");
        QTest::addColumn<QList<int>>("requests");  // what the host saw, in order
        const QList<int> run{1, 2, 3, 4, 5, 6, 7, 21, 25};
        for (int request : {1, 4, 7, 21, 25})
            QTest::newRow(qPrintable(QStringLiteral("shutdown in %1").arg(request)))
                << "btnRun" << request << int(Shutdown) << run.mid(0, run.indexOf(request) + 1);
        QTest::newRow("shutdown in 12") << "btnGetDominant" << 12 << int(Shutdown) << QList<int>{12};
        QTest::newRow("shutdown in 22") << "btnUndo" << 22 << int(Shutdown) << QList<int>{22};
        // mid(0, 8) is requests 1 to 7 plus 21, so 25 never comes though a new window opens.
        QTest::newRow("shutdown and execute in 21") << "btnRun" << 21 << int(ShutdownAndExecute) << run.mid(0, 8);
        // Hiding, showing or opening a window from inside a request does not cut the run short;
        // the host sees the whole sequence.
        QTest::newRow("hide in 21") << "btnRun" << 21 << int(Hide) << run;
        QTest::newRow("show in 1") << "btnRun" << 1 << int(Show) << run;
        QTest::newRow("hide in 12") << "btnGetDominant" << 12 << int(Hide) << QList<int>{12};
        QTest::newRow("execute in 1") << "btnRun" << 1 << int(Execute) << run;
        QTest::newRow("execute in 25") << "btnRun" << 25 << int(Execute) << run;
        QTest::newRow("execute in 12") << "btnGetDominant" << 12 << int(Execute) << QList<int>{12};
    }
    void hostCallsTheModuleFromARequest() {
        QFETCH(QString, button);
        QFETCH(int, request);
        QFETCH(int, action);
        QFETCH(QList<int>, requests);
        const bool shutsDown = action == Shutdown || action == ShutdownAndExecute;
        QPointer<QWidget> opened;
        // Called by the host for every request it records; it acts only on the chosen code, which
        // each sequence holds once.
        host->onRequest = [&](int32_t code) {
            if (code != request) return;
            if (shutsDown) QCOMPARE(shutdown(), 0);
            if (action == Hide) svc(kSvcHideWindow, 0);
            if (action == Show) svc(kSvcShowWindow, 0);
            // The new window is opened with tag 9 and kept in `opened` to check after the click.
            if (action == Execute || action == ShutdownAndExecute) opened = Open(*host, 9);
        };
        const testing_support::RgbPicture before = testing_support::FromColorImage(host->output.get());
        const QColor picked = Find("colorPicker")->property("color").value<QColor>();
        Click(qPrintable(button));
        // Cleared so requests later in the test, as from cleanup, find no action to take.
        host->onRequest = nullptr;

        const Codes seen = host->RequestCodes();
        QCOMPARE(QList<int>(seen.begin(), seen.end()), requests);
        const bool ran = requests.contains(RequestRunDone);
        // The output picture changes exactly when the run got as far as RequestRunDone.
        QCOMPARE(before.rgb != testing_support::FromColorImage(host->output.get()).rgb, ran);
        if (!shutsDown) QCOMPARE(Label("labStage"), QStringLiteral("Ready"));
        if (shutsDown) {
            // The window waits for the event loop; until then it keeps still and hears nothing.
            QVERIFY(window && !window->isVisible());
            // A shutdown inside request 12 also keeps the dominant colour answer from reaching
            // colorPicker.
            QCOMPARE(Find("colorPicker")->property("color").value<QColor>(), picked);
            // svc must not reach the window that is waiting for deletion; it stays hidden.
            svc(kSvcShowWindow, 0);
            QVERIFY(!window->isVisible() || window == opened);
        }
        // Runs the deferred deletes: the window is gone exactly when a shutdown happened inside
        // the request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.isNull(), shutsDown);
        // Without a shutdown, the dominant colour is applied after the request returns even if the
        // host hid the window or opened another inside it.
        if (button == QLatin1String("btnGetDominant") && !shutsDown)
            QCOMPARE(Find("colorPicker")->property("color").value<QColor>(), QColor(0x99, 0x66, 0x33, 255));
        // A window opened inside a request is visible and current. If the first one survived,
        // shutdown closes only the newer, the first is closed by hand, and window then takes the
        // null opened so cleanup finds nothing left.
        if (opened) {
            QVERIFY(opened->isVisible());
            if (window) {  // the first window stays open on its own once a newer one is current
                QCOMPARE(shutdown(), 0);
                QVERIFY(!opened);
                window->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            window = opened;
        }
        // Clears the window-closed report the first window may have sent, which cleanup's check
        // would otherwise reject.
        host->requests.clear();
    }

    // PPI_Shutdown is called from inside the colour dialog's event loop; Click returns once the
    // dialog ends, the window is hidden then, and it is deleted only with the deferred deletes.
    void shutdownWhileTheColourDialogIsOpen() {
        Find<QTabWidget>("cxPageControl1")->setCurrentIndex(1);
        QTimer::singleShot(0, this, [&] {
            QVERIFY(qobject_cast<QColorDialog *>(QApplication::activeModalWidget()));
            QCOMPARE(shutdown(), 0);
        });
        Click("shpInfectColor");
        QVERIFY(window && !window->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }
};

QTEST_MAIN(PluginHostTest)
#include "PluginHostTest.moc"
