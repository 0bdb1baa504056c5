// The tool window's session over one image, with the real module's window and an image in
// memory in place of GIMP's: a closed image, a layer group, the image's own active layer, Stop,
// closing during a run, the window's Undo after another edit, the look chooser, GIMP's progress.
// Also where the window goes beside GIMP's, and when it follows a dark GIMP theme.
#include "DarkTheme.h"
#include "ImageLink.h"
#include "PanelAutomation.h"
#include "ProcedureSettings.h"
#include "ToolSession.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>

// Readable strings in the failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// gtest uses these overloads in failure messages in place of raw bytes.
inline void PrintTo(const QPoint &point, std::ostream *out) { *out << point.x() << "," << point.y(); }

namespace effect = morvalen::effect;
using gimphost::NoTarget;
using gimphost::ToolSession;

namespace {

// A layer of the image: its pixels, and what the session wrote into it.
struct FakeLayer {
    QImage pixels;
    QStringList undoSteps;  // the names of the steps that changed it, oldest first
};

// The image: layers by id, the active one, and what GIMP would be told.
class FakeImage : public gimphost::ImageLink {
public:
    // Layers are found by id. Target paints layers[active], and operator[] would make an empty
    // layer for an id that is not in the map.
    std::map<int, FakeLayer> layers;
    int active = 1;
    bool open = true;
    NoTarget refusal = NoTarget::None;  // what Check says of the active layer
    QStringList stagesShown;            // progress stages, each once as it begins
    // Counted by EndProgress; a run that finishes or is abandoned is expected to end GIMP's
    // progress exactly once.
    int progressEnds = 0;

    QString Name() const override { return QStringLiteral("cat.png-3"); }
    bool IsOpen() const override { return open; }
    // A closed image is reported before any refusal set on the layer.
    gimphost::TargetCheck Check() const override {
        if (!open) return {NoTarget::ImageClosed, QStringLiteral("the image was closed")};
        if (refusal != NoTarget::None) return {refusal, QStringLiteral("not this layer")};
        return {};
    }
    // The check is written out even on success. The target binds to the layer active at this call,
    // so changing active before Run paints the new layer.
    std::unique_ptr<gimphost::PaintTarget> Target(gimphost::TargetCheck *check) override {
        *check = Check();
        if (check->kind != NoTarget::None) return nullptr;
        return std::make_unique<Target_>(layers[active]);
    }
    QImage Tile() const override { return {}; }
    // Only a change of stage is recorded; repeated progress ticks of the same stage add nothing.
    void ShowProgress(const QString &stage, double) override {
        if (stagesShown.isEmpty() || stagesShown.back() != stage) stagesShown << stage;
    }
    void EndProgress() override { ++progressEnds; }
    WId Window() const override { return 0; }
    QRect WindowGeometry() const override { return {}; }

private:
    class Target_ : public gimphost::PaintTarget {
    public:
        explicit Target_(FakeLayer &layer) : layer_(layer) {}
        QImage Colors() const override { return layer_.pixels.convertToFormat(QImage::Format_RGB888); }
        // Keeps the layer as it was and as it became, for Undo and WhyNoUndo later.
        bool Commit(const QImage &result, const QString &undoName, QString *) override {
            before_ = layer_.pixels;
            layer_.pixels = after_ = result.convertToFormat(QImage::Format_RGB888);
            layer_.undoSteps << undoName;
            return true;
        }
        // Once the layer no longer holds exactly what Commit wrote, for example after another
        // edit, undo is refused with a reason.
        QString WhyNoUndo() const override {
            return layer_.pixels == after_ ? QString() : QStringLiteral("the layer changed");
        }
        // Restores the pixels from before the commit and records the undo as one more named step.
        bool Undo(const QString &undoName, QString *) override {
            layer_.pixels = before_;
            layer_.undoSteps << undoName;
            return true;
        }

    private:
        // A reference into the map, valid as long as the layer is not erased.
        FakeLayer &layer_;
        QImage before_, after_;
    };
};

// Red grows with x and green with y; e.g. side 48 and x = 47 give red 47 * 255 / 48 = 249.
QImage Gradient(int side) {
    QImage picture(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) picture.setPixel(x, y, qRgb((x * 255) / side, (y * 255) / side, 128));
    return picture;
}

// Noise: a growth over it takes many sweeps, as few neighbours are alike.
QImage Noise(int side) {
    QImage picture(side, side, QImage::Format_RGB888);
    // A fixed start state makes the same noise every time; each pixel takes its red, green and
    // blue from the top three bytes of the state.
    uint32_t state = 9;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgb(state >> 24 & 0xFF, state >> 16 & 0xFF, state >> 8 & 0xFF));
        }
    return picture;
}

// Settings whose growth over noise takes hundreds of sweeps: few seeds far apart.
effect::Settings LongRun() {
    effect::Settings settings;
    // edRadius=1000 is the top of its range (2 to 1000).
    for (const char *item : {"rbtSeedRandom=1", "edRadius=1000", "edItera=99999"}) EXPECT_TRUE(settings.Set(item));
    return settings;
}

class ToolSessionTest : public ::testing::Test {
protected:
    // Layer 2 is a mirrored gradient, so it always differs from layer 1. Seed 7 makes runs
    // repeatable, and Settle lets the session look at the image before the test acts.
    void Open(const effect::Settings &settings = {}, int side = 48, bool noise = false) {
        image.layers[1].pixels = noise ? Noise(side) : Gradient(side);
        image.layers[2].pixels = Gradient(side).mirrored(true, false);
        session = std::make_unique<ToolSession>(image);
        QString error;
        ASSERT_TRUE(session->Open(QStringLiteral(REAL_MODULE), settings, &error)) << qPrintable(error);
        ASSERT_NE(Window(), nullptr);
        host::PanelAutomation(Window()).SetSeed(7, &error);
        Window()->show();
        Settle();
    }
    // Lets the session look at the image again (it does twice a second).
    static void Settle() { QTest::qWait(650); }

    QWidget *Window() const { return session->Window(); }
    QString Stage() const { return host::PanelAutomation(Window()).StageText(); }
    QAbstractButton *Button(const char *name) const { return Window()->findChild<QAbstractButton *>(name); }
    void ClickRun() {
        QString error;
        ASSERT_TRUE(host::PanelAutomation(Window()).ClickRun(&error)) << qPrintable(error);
    }
    // Calls `during` once from a timer while the run's growth is under way, and clicks Run.
    bool RunWith(const std::function<void()> &during) {
        QTimer poll;
        poll.setInterval(15);
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Waits until the window says a run is active and the growth stage has begun.
            if (done || Window() == nullptr || !Window()->property("runActive").toBool() ||
                Stage() != QLatin1String("Infecting..."))
                return;
            // Set before calling during, so a during that pumps events cannot start itself a
            // second time.
            done = true;
            during();
        });
        poll.start();
        ClickRun();
        return done;
    }

    FakeImage image;
    std::unique_ptr<ToolSession> session;
};

TEST_F(ToolSessionTest, BelongsToItsImageAndPaintsItsActiveLayerAsOneNamedStep) {
    Open();
    EXPECT_TRUE(Window()->windowTitle().endsWith(QStringLiteral("cat.png-3"))) << qPrintable(Window()->windowTitle());
    EXPECT_FALSE(Button("btnUndo")->isEnabled()) << "nothing to undo yet";
    const QImage second = image.layers[2].pixels;
    // The active layer changes after the window opened; the run must paint the layer that is
    // active when Run is clicked.
    image.active = 2;
    ClickRun();
    EXPECT_EQ(image.layers[2].undoSteps, QStringList{ToolSession::kUndoName});
    EXPECT_NE(image.layers[2].pixels, second);
    EXPECT_TRUE(image.layers[1].undoSteps.isEmpty()) << "the layer active when the window opened is not painted";
    EXPECT_EQ(image.stagesShown, (QStringList{"Seeding...", "Infecting..."}))
        << "GIMP hears of the stages (post-processing is too short to be ticked here)";
    EXPECT_EQ(image.progressEnds, 1);
    Settle();
    EXPECT_TRUE(Button("btnUndo")->isEnabled());
    EXPECT_EQ(Stage(), QStringLiteral("Ready"));
}

TEST_F(ToolSessionTest, AClosedImageOrALayerGroupDisablesRunAndSaysWhy) {
    const struct {
        const char *name;
        bool open;
        NoTarget refusal;
        const char *stage;
    } cases[] = {
        {"closed image", false, NoTarget::None, "Image closed"},
        {"layer group", true, NoTarget::LayerGroup, "Layer group: pick a layer"},
        {"locked pixels", true, NoTarget::Locked, "Pixels locked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The session from the last case was reset at the end of that case, before the image it
        // refers to is replaced here.
        image = FakeImage();
        Open();
        image.open = c.open;
        image.refusal = c.refusal;
        Settle();
        EXPECT_FALSE(Button("btnRun")->isEnabled());
        EXPECT_EQ(Stage(), QLatin1String(c.stage));
        EXPECT_FALSE(Window()->findChild<QLabel *>(QStringLiteral("labStage"))->toolTip().isEmpty());
        EXPECT_EQ(Window()->windowTitle().endsWith(QStringLiteral("(closed)")), !c.open);
        // A run the module is asked for anyway (Run was enabled a moment ago) paints nothing.
        Button("btnRun")->setEnabled(true);
        ClickRun();
        EXPECT_TRUE(image.layers[1].undoSteps.isEmpty());
        EXPECT_EQ(Stage(), QLatin1String(c.stage));
        if (c.open) {
            image.refusal = NoTarget::None;
            Settle();
            EXPECT_TRUE(Button("btnRun")->isEnabled()) << "the layer can be painted again";
            EXPECT_EQ(Stage(), QStringLiteral("Ready"));
        }
        session.reset();
    }
}

TEST_F(ToolSessionTest, StopKeepsTheGrowthSoFarAsAStoppedStep) {
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Stop button");
        image = FakeImage();
        // A large noise picture with LongRun keeps the growth going long enough for the timer to
        // act during it.
        Open(LongRun(), 2400, true);
        auto *stop = Window()->findChild<QPushButton *>(gimphost::SessionControls::kStopName);
        ASSERT_NE(stop, nullptr);
        bool stopShown = false;
        ASSERT_TRUE(RunWith([&] {
            QTest::qWait(150);  // a tick of the session's timer comes through the run's pumps
            stopShown = stop->isVisible();
            // Both as the window system delivers them: to the window, which hands them on.
            if (byEscape)
                QTest::keyClick(Window()->windowHandle(), Qt::Key_Escape);
            else
                QTest::mouseClick(Window()->windowHandle(), Qt::LeftButton, {},
                                  stop->mapTo(Window(), stop->rect().center()));
        })) << "the run let no timer through";
        EXPECT_TRUE(stopShown);
        // A stopped run is still committed, under its own undo name.
        EXPECT_EQ(image.layers[1].undoSteps, QStringList{ToolSession::kStoppedUndoName});
        Settle();
        EXPECT_EQ(Stage(), QLatin1String(ToolSession::kStopped));
        EXPECT_FALSE(stop->isVisible());
        session.reset();
    }
}

TEST_F(ToolSessionTest, ClosingDuringARunLeavesTheImageAndClosesTheWindow) {
    Open(LongRun(), 2400, true);
    const QImage before = image.layers[1].pixels;
    bool closeSent = false;
    // Started from a zero timer, so the run begins inside session->Run()'s event loop, as it would
    // for a user.
    QTimer::singleShot(0, [&] {
        closeSent = RunWith([&] { Window()->windowHandle()->close(); });  // as the window manager's close button
    });
    // If the window never closes, the guard fails the test and closes the window after 60 s, so
    // Run returns.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the window stayed open";
        if (Window() != nullptr) Window()->close();
    });
    guard.start(60000);
    session->Run();  // returns when the window has closed
    guard.stop();
    // Deletes any widget scheduled for deletion, so the check that Window() is null does not
    // depend on a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closeSent);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(image.layers[1].undoSteps.isEmpty()) << "nothing committed";
    EXPECT_EQ(image.layers[1].pixels, before);
    EXPECT_EQ(image.progressEnds, 1) << "GIMP's progress ends too";
}

TEST_F(ToolSessionTest, UndoTakesBackItsRunOnlyWhileTheLayerHoldsIt) {
    Open();
    const QImage original = image.layers[1].pixels;
    ClickRun();
    QImage edited = image.layers[1].pixels;
    edited.invertPixels();
    // Another edit to the layer after the run, so the layer no longer holds what the run wrote.
    image.layers[1].pixels = edited;  // Colors > Invert in GIMP
    Settle();
    Button("btnUndo")->click();
    // Undo is refused because the layer changed, and no undo step is added.
    EXPECT_EQ(image.layers[1].pixels, edited) << "the later edit stays";
    EXPECT_EQ(image.layers[1].undoSteps, QStringList{ToolSession::kUndoName});
    EXPECT_EQ(Stage(), QStringLiteral("Undo not possible"));
    EXPECT_FALSE(Window()->findChild<QLabel *>(QStringLiteral("labStage"))->toolTip().isEmpty());

    // Puts the original back, so the next run's undo has a layer that still holds the run's
    // result.
    image.layers[1].pixels = original;
    ClickRun();
    Settle();
    Button("btnUndo")->click();
    EXPECT_EQ(image.layers[1].pixels, original);
    EXPECT_EQ(image.layers[1].undoSteps.back(), QLatin1String(ToolSession::kUndoOfRunName));
    Settle();
    EXPECT_FALSE(Button("btnUndo")->isEnabled()) << "one run, one undo";
}

TEST_F(ToolSessionTest, TheLookChooserSetsTheWindowAndTheKeptSettingsFollow) {
    effect::Settings start;
    ASSERT_TRUE(start.Set("edItera=321"));
    Open(start);
    EXPECT_EQ(session->KeptSettings(), gimphost::ProcedureSettingsText(start));
    auto *looks = Window()->findChild<QComboBox *>(gimphost::SessionControls::kLookName);
    ASSERT_NE(looks, nullptr);
    EXPECT_TRUE(looks->isVisible());
    const int impasto = looks->findText(QStringLiteral("impasto"));
    // impasto must be found, and not as the first entry.
    ASSERT_GT(impasto, 0);
    looks->setCurrentIndex(impasto);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand.
    emit looks->activated(impasto);
    effect::Settings expected;
    ASSERT_TRUE(effect::ApplyLook(expected, "impasto"));
    // Choosing a look replaces the earlier settings: the kept text is the look on defaults,
    // without edItera=321.
    EXPECT_EQ(session->KeptSettings(), gimphost::ProcedureSettingsText(expected));
    EXPECT_EQ(Stage(), QStringLiteral("Look: impasto"));
}

TEST(WindowPlacement, BesideTheHostWhereItFitsElseInsideAtItsLeftEdgeAndOnTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize tool(425, 680);
    const struct {
        const char *name;
        QRect host;
        QPoint place;
    } cases[] = {
        {"room on the right", QRect(100, 50, 900, 800), QPoint(1008, 50)},
        {"room on the left only", QRect(600, 50, 990, 800), QPoint(167, 50)},
        {"no room: over GIMP's toolbox", QRect(200, 100, 1224, 790), QPoint(208, 180)},
        {"maximized: kept on the screen", QRect(0, 0, 1600, 1000), QPoint(8, 80)},
        {"low on the screen: lifted onto it", QRect(100, 700, 900, 300), QPoint(1008, 320)},
    };
    for (const auto &c : cases) EXPECT_EQ(gimphost::PlaceBeside(c.host, screen, tool), c.place) << c.name;
}

TEST(DarkTheme, FollowsTheBackgroundAThemeGives) {
    const struct {
        const char *gtkrc;
        bool dark;
    } cases[] = {
        {"style \"gimp-default-style\"\n{\n  color[\"clr9\"]  = \"#454545\"\n  bg[NORMAL] = @clr9\n}", true},
        {"  color[\"clr9\"] = \"#B2B2B2\"\n  bg[NORMAL] = @clr9 # the window\n", false},
        {"bg[NORMAL] = \"#383838\"", true},
        {"bg[NORMAL] = { 0.9, 0.9, 0.9 }", false},
        {"bg[NORMAL] = @undefined", false},
        {"# no colours at all", false},
        {"", false},
    };
    for (const auto &c : cases) EXPECT_EQ(gimphost::ThemeIsDark(c.gtkrc), c.dark) << c.gtkrc;
    // GIMP's own themes, where GIMP is installed.
    for (const auto &[theme, dark] : {std::pair{"Dark", true}, std::pair{"Gray", true}, std::pair{"Light", false}}) {
        QFile gtkrc(QStringLiteral("/usr/share/gimp/2.0/themes/%1/gtkrc").arg(QLatin1String(theme)));
        // A theme file that is not installed is skipped, so the test also passes where GIMP is
        // absent.
        if (!gtkrc.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = gtkrc.readAll();
        EXPECT_EQ(gimphost::ThemeIsDark(std::string_view(text.constData(), std::size_t(text.size()))), dark) << theme;
    }
}

}  // namespace
