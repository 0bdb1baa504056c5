// A long run of the real module in the editor: the editor keeps painting and shows the stage and
// progress, input made during the run is dropped rather than replayed, and Escape or the status
// bar's Stop ends the growth early with a normal end of the run.
#include "EditorTestKit.h"
#include "HostFixtures.h"
#include "PanelAutomation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#ifdef REAL_MODULE

namespace {

using editor_testing::EditorFixture;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

enum class StopBy { kStopButton, kEscapeInEditor, kEscapeInToolWindow, kNothing };

struct RunCase {
    const char *name;
    StopBy stop;
};

class EditorRun : public EditorFixture, public ::testing::WithParamInterface<RunCase> {
protected:
    QString ModulePath() const override { return QStringLiteral(REAL_MODULE); }

    // A picture and settings whose growth takes hundreds of sweeps: few seeds far apart.
    void PrepareLongRun(int side) {
        ASSERT_TRUE(editor->OpenPicture(WritePicture(QStringLiteral("large.png"), side, side)));
        editor->OpenEffect();
        ASSERT_NE(editor->ToolWindow(), nullptr);
        host::PanelAutomation panel(editor->ToolWindow());
        QString error;
        for (const char *setting : {"rbtSeedRandom=1", "edRadius=1000", "edItera=99999"})
            ASSERT_TRUE(panel.Set(QString::fromLatin1(setting), &error)) << error.toStdString();
        ASSERT_TRUE(panel.SetSeed(7, &error)) << error.toStdString();
    }

    // Clicks Run; `during` is called once, from a timer, when the run is in its infection stage.
    void RunWith(const std::function<void()> &during) {
        QTimer poll;
        poll.setInterval(15);
        bool done = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *tool = editor->ToolWindow();
            if (done || !tool || !tool->property("runActive").toBool()) return;
            if (host::PanelAutomation(tool).StageText() != QLatin1String("Infecting...")) return;
            done = true;
            during();
        });
        poll.start();
        QString error;
        ASSERT_TRUE(host::PanelAutomation(editor->ToolWindow()).ClickRun(&error));
        poll.stop();
        sawInfection = done;
    }

    bool sawInfection = false;
};

TEST_P(EditorRun, InputDuringARunIsDroppedAndAStopEndsItNormally) {
    PrepareLongRun(1600);
    QWidget *tool = editor->ToolWindow();
    auto *progress = editor->findChild<QProgressBar *>();
    auto *stop = editor->findChild<QPushButton *>(QStringLiteral("stopButton"));
    ASSERT_TRUE(progress && stop);
    PaintCounter paints(progress);
    const QImage original = Current();

    QString stageShown;
    bool stopShown = false, busy = false;
    RunWith([&] {
        if (auto *stage = editor->statusBar()->findChild<QLabel *>(QStringLiteral("runStage")))
            stageShown = stage->text();
        stopShown = stop->isVisible();
        // The growth's length is not known ahead: no percentage that stands still for most of it.
        busy = progress->maximum() == 0;
        // A second Run and an Undo, by mouse and keyboard: neither may act now or after the run.
        ClickThroughWindow(tool->findChild<QAbstractButton *>(QStringLiteral("btnRun")));
        QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
        switch (GetParam().stop) {
            case StopBy::kStopButton: ClickThroughWindow(stop); break;
            case StopBy::kEscapeInEditor: QTest::keyClick(editor.get(), Qt::Key_Escape); break;
            case StopBy::kEscapeInToolWindow: QTest::keyClick(tool, Qt::Key_Escape); break;
            case StopBy::kNothing: break;
        }
    });
    ASSERT_TRUE(sawInfection) << "the run let no timer through";
    EXPECT_TRUE(stageShown.startsWith(QLatin1String("Infecting..."))) << stageShown.toStdString();
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(busy);
    EXPECT_GT(paints.paints, 0) << "no paint event reached the editor during the run";

    EXPECT_EQ(editor->Session().CompletedRuns(), 1) << "a click during the run was replayed";
    EXPECT_EQ(host::PanelAutomation(tool).StageText(), QStringLiteral("Ready"))
        << "post-processing and the end of the run";
    EXPECT_NE(Current(), original) << "the result is the picture";
    EXPECT_TRUE(editor->Session().CanUndo()) << "an undo during the run acted";
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(tool->property("runActive").toBool());
    const QString told = editor->statusBar()->currentMessage();
    EXPECT_TRUE(told.startsWith(GetParam().stop == StopBy::kNothing ? QLatin1String("Done in ")
                                                                    : QLatin1String("Stopped after ")))
        << told.toStdString();

    const QImage result = Current();
    if (GetParam().stop == StopBy::kNothing) return;
    editor->Session().Undo();
    QString error;
    ASSERT_TRUE(host::PanelAutomation(tool).ClickRun(&error));
    EXPECT_NE(Current(), result) << "the same seed without a stop paints the same as the stopped run";
}

struct ContourCase {
    const char *name;
    bool contours;
    QStringList settings;
    const char *told;  // in the message after the run; null: nothing about contours
};

class EditorContours : public EditorFixture, public ::testing::WithParamInterface<ContourCase> {
protected:
    QString ModulePath() const override { return QStringLiteral(REAL_MODULE); }
};

// Contour seeding and the contour fix need the host's contours: without them the run seeds at
// random, and the status bar says so, during the run and after it.
TEST_P(EditorContours, ARunWithoutContoursSaysThatContourSeedingFellBack) {
    editor->SetContours(GetParam().contours);
    editor->OpenEffect();
    host::PanelAutomation panel(editor->ToolWindow());
    QString error;
    for (const QString &setting : GetParam().settings) ASSERT_TRUE(panel.Set(setting, &error)) << error.toStdString();
    ASSERT_TRUE(panel.ClickRun(&error)) << error.toStdString();
    const QString told = editor->statusBar()->currentMessage();
    EXPECT_TRUE(told.startsWith(QLatin1String("Done in "))) << told.toStdString();
    if (GetParam().told) {
        EXPECT_TRUE(told.contains(QLatin1String(GetParam().told))) << told.toStdString();
    } else {
        EXPECT_FALSE(told.contains(QLatin1String("Contours"))) << told.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorContours,
    ::testing::Values(
        ContourCase{"ContourSeeding", false, {"rbtSeedContour=1"}, "contour seeding becomes random seeding"},
        ContourCase{"ContourFix", false, {"chkContourFix=1"}, "no contour fix"},
        ContourCase{"WithContours", true, {"rbtSeedContour=1", "chkContourFix=1"}, nullptr},
        ContourCase{"NoContourSetting", false, {}, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Stops, EditorRun,
                         ::testing::Values(RunCase{"StopButton", StopBy::kStopButton},
                                           RunCase{"EscapeInEditor", StopBy::kEscapeInEditor},
                                           RunCase{"EscapeInToolWindow", StopBy::kEscapeInToolWindow},
                                           RunCase{"NoStop", StopBy::kNothing}),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

}  // namespace

#endif
