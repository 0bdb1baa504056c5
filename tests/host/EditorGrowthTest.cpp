// File > "Export growth animation..." with the real module: the file holds the frames asked for
// and ends in what Run paints with the same seed, and the document (picture, undo history, what
// the editor shows, the tool window's settings) is as it was, whether the export is written,
// cancelled or fails.
#include "AnimationDecoding.h"
#include "EditorTestKit.h"
#include "GrowthAnimation.h"
#include "HostFixtures.h"
#include "PanelAutomation.h"
#include "PanelSettings.h"
#include "PictureView.h"

#include <QAbstractButton>
#include <QColorSpace>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using editor_testing::DialogAnswer;
using editor_testing::EditorFixture;

constexpr qint64 kSeed = 5;

class EditorGrowthExport : public EditorFixture {
protected:
    QString ModulePath() const override { return QStringLiteral(REAL_MODULE); }

    // What the export must leave as it found it.
    struct Document {
        QImage picture;
        QImage shown;
        bool canUndo = false;
        bool canRedo = false;
        QList<host::PanelSetting> settings;
        QVariant seed;

        bool operator==(const Document &) const = default;
    };

    // A picture with a history both ways (two short runs, one undone), then `settings` and a seed
    // in the tool window. The runs use other seeds: painted again with its own seed a result
    // stays as it is.
    void PrepareDocument(int width, int height, const QStringList &settings = {}) {
        if (!host::CanWriteAnimation()) GTEST_SKIP() << "built without libwebp";
        picturePath = WritePicture(QStringLiteral("growth.png"), width, height);
        ASSERT_TRUE(editor->OpenPicture(picturePath));
        editor->OpenEffect();
        ASSERT_NE(editor->ToolWindow(), nullptr);
        host::PanelAutomation panel(editor->ToolWindow());
        QString error;
        ASSERT_TRUE(panel.Set(QStringLiteral("edItera=3"), &error)) << error.toStdString();
        for (const qint64 seed : {kSeed + 1, kSeed + 2}) {
            ASSERT_TRUE(panel.SetSeed(seed, &error)) << error.toStdString();
            ASSERT_TRUE(OpenEffectAndRun());
        }
        editor->Session().Undo();
        ASSERT_TRUE(editor->Session().CanUndo() && editor->Session().CanRedo());
        for (const QString &setting : QStringList{QStringLiteral("edItera=1000")} + settings)
            ASSERT_TRUE(panel.Set(setting, &error)) << error.toStdString();
        ASSERT_TRUE(panel.SetSeed(kSeed, &error)) << error.toStdString();
    }

    Document Snapshot() const {
        return {Current(),
                editor->View()->grab().toImage(),
                editor->Session().CanUndo(),
                editor->Session().CanRedo(),
                host::ReadSettings(editor->ToolWindow()),
                editor->ToolWindow()->property("randomSeed")};
    }

    // Files in the folder other than the pictures the test wrote.
    QStringList Leftovers() const {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^(?!.*\\.png$)")));
    }

    // The pixels alone: the editor's picture keeps its colour profile, a WebP frame has none.
    static QImage Rgb(const QImage &picture) {
        QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        pixels.setColorSpace(QColorSpace());
        return pixels;
    }
};

TEST_F(EditorGrowthExport, WritesTheFramesAskedForEndingInWhatRunPaints) {
    PrepareDocument(96, 64);
    const Document before = Snapshot();
    const QString path = dir.filePath(QStringLiteral("grow"));  // the dialog adds .webp
    QAction *exportGrowth = FindAction(QStringLiteral("Export growth animation..."));
    ASSERT_NE(exportGrowth, nullptr);
    ASSERT_TRUE(exportGrowth->isEnabled());

    int proposedFrames = 0;
    QString start;
    DialogAnswer answer({[&](QWidget *dialog) {
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("growthStart"))) start = label->text();
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("growthFile"));
        auto *frames = dialog->findChild<QSpinBox *>(QStringLiteral("growthFrames"));
        auto *quality = dialog->findChild<QSpinBox *>(QStringLiteral("growthQuality"));
        if (!file || !frames || !quality) {
            dialog->close();
            return;
        }
        proposedFrames = frames->value();
        file->setText(path);
        frames->setValue(6);
        quality->setValue(100);
        QMetaObject::invokeMethod(dialog, "accept");
    }});
    exportGrowth->trigger();
    ASSERT_TRUE(answer.Seen());
    EXPECT_EQ(proposedFrames, host::kDefaultFrameCount);
    EXPECT_EQ(start.toStdString(), "The effect on the picture as opened (growth.png)");

    const QList<QImage> frames = host_testing::DecodeAnimation(host_testing::ReadFile(path + QStringLiteral(".webp")));
    ASSERT_EQ(frames.size(), 6);
    EXPECT_NE(frames.first(), frames.last());
    EXPECT_TRUE(Snapshot() == before) << "the export changed the document or the tool window";
    EXPECT_EQ(Leftovers(), QStringList{QStringLiteral("grow.webp")});

    // The animation is of the effect on the picture before it: Run with the same seed on that
    // picture paints the last frame.
    editor->Session().Undo();
    ASSERT_EQ(Current(), Original());
    ASSERT_TRUE(OpenEffectAndRun());
    EXPECT_EQ(Rgb(Current()), frames.last());
    EXPECT_NE(editor->View()->grab().toImage(), before.shown) << "the editor no longer hears of runs";
}

// A file typed into the export dialog (or kept from the last export) is replaced only when the
// user says so; the next picture gets a name of its own, not the last picture's.
TEST_F(EditorGrowthExport, AsksBeforeReplacingAFileAndNamesTheFileAfterThePicture) {
    PrepareDocument(48, 32, {QStringLiteral("edItera=20")});
    const QString old = dir.filePath(QStringLiteral("old.webp"));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("keep") == 4);
    }
    QAction *exportGrowth = FindAction(QStringLiteral("Export growth animation..."));
    ASSERT_NE(exportGrowth, nullptr);
    const auto typeAndOk = [&old](QWidget *dialog) {
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("growthFile"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!file || !buttons) return dialog->close();
        file->setText(old);
        // Clicked from the dialog's own loop: the question it asks is answered from there.
        QTimer::singleShot(0, buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click);
        return true;
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Yes" : "No");
        std::vector<DialogAnswer::Act> acts = {[&](QWidget *dialog) { typeAndOk(dialog); },
                                               DialogAnswer::Click(replace ? QMessageBox::Yes : QMessageBox::No)};
        if (!replace) acts.push_back([](QWidget *dialog) { QMetaObject::invokeMethod(dialog, "reject"); });
        DialogAnswer answer(std::move(acts));
        exportGrowth->trigger();
        ASSERT_EQ(answer.Answered(), replace ? 2 : 3);
        const QByteArray held = host_testing::ReadFile(old);
        if (replace) {
            EXPECT_GE(host_testing::DecodeAnimation(held).size(), 2);
        } else {
            EXPECT_EQ(held, QByteArray("keep")) << "No kept the file";
        }
    }

    {
        DialogAnswer discard = DialogAnswer::Next(QMessageBox::Discard);  // the runs are not saved
        ASSERT_TRUE(editor->OpenPicture(WritePicture(QStringLiteral("other.png"), 16, 16)));
    }
    QString proposed;
    DialogAnswer answer({[&proposed](QWidget *dialog) {
        if (auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("growthFile"))) proposed = file->text();
        QMetaObject::invokeMethod(dialog, "reject");
    }});
    exportGrowth->trigger();
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("other-growth.webp")));
}

// After a Run the export animates the effect on the picture the run started from, never a second
// pass over its result; with runs stacked the dialog offers the picture before the last run or
// the picture as opened.
TEST_F(EditorGrowthExport, StartsFromThePictureBeforeTheEffect) {
    if (!host::CanWriteAnimation()) GTEST_SKIP() << "built without libwebp";
    picturePath = WritePicture(QStringLiteral("growth.png"), 96, 64);
    ASSERT_TRUE(editor->OpenPicture(picturePath));
    editor->OpenEffect();
    host::PanelAutomation panel(editor->ToolWindow());
    QString error;
    ASSERT_TRUE(panel.SetSeed(kSeed, &error)) << error.toStdString();
    // Colours through the 3x3 filter: a second pass over a result blurs it once more, where the
    // copied seed colours of the defaults would paint the result again.
    ASSERT_TRUE(panel.Set(QStringLiteral("rbtAverCustom=1"), &error)) << error.toStdString();
    const auto lastFrame = [this](int start) {
        const QString path = dir.filePath(QStringLiteral("grow.webp"));
        if (!editor->ExportGrowth({path, 4, 100, start})) return QImage();
        return host_testing::DecodeAnimation(host_testing::ReadFile(path)).value(3);
    };

    ASSERT_TRUE(OpenEffectAndRun());
    const QImage once = Rgb(Current());
    EXPECT_EQ(lastFrame(0), once) << "the animation is a second pass over the result";

    ASSERT_TRUE(OpenEffectAndRun());  // the same effect again, on the result
    const QImage twice = Rgb(Current());
    ASSERT_NE(twice, once);
    bool offered = false;
    DialogAnswer answer({[&](QWidget *dialog) {
        auto *before = dialog->findChild<QRadioButton *>(QStringLiteral("growthStart0"));
        auto *opened = dialog->findChild<QRadioButton *>(QStringLiteral("growthStart1"));
        offered = before && opened && before->isChecked() &&
                  before->text().contains(QLatin1String("before the last run")) &&
                  opened->text().contains(QLatin1String("as opened"));
        dialog->close();
    }});
    FindAction(QStringLiteral("Export growth animation..."))->trigger();
    ASSERT_TRUE(answer.Seen());
    EXPECT_TRUE(offered) << "the dialog does not offer both pictures, the one before the last run first";
    EXPECT_EQ(lastFrame(0), twice);
    EXPECT_EQ(lastFrame(1), once);
}

// Without a seed the export takes one, names it, and leaves the window without one.
TEST_F(EditorGrowthExport, AWindowWithoutASeedLendsOneToTheExport) {
    PrepareDocument(96, 64);
    host::PanelAutomation panel(editor->ToolWindow());
    QString error;
    ASSERT_TRUE(panel.SetSeed(-1, &error)) << error.toStdString();
    const QString path = dir.filePath(QStringLiteral("grow.webp"));
    ASSERT_TRUE(editor->ExportGrowth({path, 6, 100}));
    EXPECT_EQ(editor->ToolWindow()->property("randomSeed").toLongLong(), -1);

    const QList<QImage> frames = host_testing::DecodeAnimation(host_testing::ReadFile(path));
    ASSERT_EQ(frames.size(), 6);
    const QRegularExpressionMatch seed =
        QRegularExpression(QStringLiteral("seed (\\d+)")).match(editor->statusBar()->currentMessage());
    ASSERT_TRUE(seed.hasMatch()) << editor->statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(panel.SetSeed(seed.captured(1).toLongLong(), &error)) << error.toStdString();
    editor->Session().Undo();  // to the picture the export started from
    ASSERT_TRUE(OpenEffectAndRun());
    EXPECT_EQ(Rgb(Current()), frames.last());
}

// A sink that notes when each frame comes, and can refuse one.
class FrameLog : public host::GrowthSink {
public:
    FrameLog(const host::HostSession &session, int refuseAt) : session_(session), refuseAt_(refuseAt) {}
    bool Add(const host::GrowthFrame &frame, QString *error) override {
        runsAt << session_.CompletedRuns();
        sweeps << frame.sweeps;
        if (static_cast<int>(sweeps.size()) - 1 != refuseAt_) return true;
        *error = QStringLiteral("refused");
        return false;
    }
    bool Finish(QString *) override { return true; }

    QList<int> runsAt;  // the runs done when each frame came
    QList<int> sweeps;

private:
    const host::HostSession &session_;
    int refuseAt_;
};

// The frames go out as they are painted, not kept to the end: each one before the run of the
// next; and a sink that fails ends the recording there.
TEST_F(EditorGrowthExport, HandsEachFrameOnBeforeTheNextRun) {
    PrepareDocument(96, 64);
    const Document before = Snapshot();
    host::PanelAutomation panel(editor->ToolWindow());
    QString error;
    FrameLog log(editor->Session(), -1);
    const host::GrowthSummary summary =
        host::RecordGrowth(panel, editor->Session(), Current(), QImage(), 6, log, &error);
    ASSERT_EQ(summary.frames, 6) << error.toStdString();
    ASSERT_EQ(log.sweeps.size(), 6);
    EXPECT_EQ(summary.sweeps, log.sweeps.last());
    // The last frame is the full run's result, painted first: no run comes before it.
    for (qsizetype i = 1; i + 1 < log.runsAt.size(); ++i)
        EXPECT_EQ(log.runsAt[i], log.runsAt[i - 1] + 1) << "frame " << i;
    EXPECT_EQ(log.runsAt.last(), log.runsAt[log.runsAt.size() - 2]);
    EXPECT_TRUE(Snapshot() == before);

    FrameLog refusing(editor->Session(), 2);
    EXPECT_EQ(host::RecordGrowth(panel, editor->Session(), Current(), QImage(), 6, refusing, &error).frames, 0);
    EXPECT_EQ(error, QStringLiteral("refused"));
    ASSERT_EQ(refusing.runsAt.size(), 3);
    EXPECT_EQ(editor->Session().CompletedRuns(), refusing.runsAt.last()) << "a run after the sink failed";
    EXPECT_TRUE(Snapshot() == before);
}

enum class StopBy { kCancelButton, kEscape, kUnwritableFile };

struct StopCase {
    const char *name;
    StopBy stop;
    int side;
    QStringList settings;
};

class EditorGrowthExportStopped : public EditorGrowthExport, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EditorGrowthExportStopped, LeavesNoFileAndTheDocumentAsItWas) {
    PrepareDocument(GetParam().side, GetParam().side, GetParam().settings);
    const Document before = Snapshot();
    const int runsBefore = editor->Session().CompletedRuns();
    const bool cancel = GetParam().stop != StopBy::kUnwritableFile;
    const QString path =
        cancel ? dir.filePath(QStringLiteral("grow.webp")) : dir.filePath(QStringLiteral("missing/grow.webp"));

    // The export is stopped in its progress dialog as a user does it: a click on Cancel through
    // the dialog's window, or Escape to the dialog, each while the first run is under way. A file
    // that cannot be written is told in a message box before any run.
    QString reported;
    DialogAnswer answer({[&reported](QWidget *dialog) {
        switch (GetParam().stop) {
            case StopBy::kCancelButton:
                if (auto *button = dialog->findChild<QAbstractButton *>(QStringLiteral("growthCancel")))
                    ClickThroughWindow(button);
                break;
            case StopBy::kEscape:
                // A window manager makes the dialog the active window: its keys go there.
                Activate(dialog);
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
                break;
            case StopBy::kUnwritableFile:
                if (auto *message = qobject_cast<QMessageBox *>(dialog)) reported = message->text();
                DialogAnswer::Click(QMessageBox::Ok)(dialog);
                break;
        }
    }});
    EXPECT_FALSE(editor->ExportGrowth({path, 48, 100}));
    if (cancel) {
        ASSERT_TRUE(answer.Seen());
        // The first run, of hundreds of sweeps, lets events through before it ends: the stop ends
        // it there, and no run follows.
        EXPECT_LE(editor->Session().CompletedRuns() - runsBefore, 1);
        EXPECT_EQ(editor->statusBar()->currentMessage().toStdString(), "Export of the growth cancelled");
    } else {
        ASSERT_EQ(answer.Answered(), 1);
        EXPECT_TRUE(reported.contains(path) && reported.contains(QLatin1String("No such file or directory")))
            << reported.toStdString();
        EXPECT_EQ(editor->Session().CompletedRuns(), runsBefore);
    }
    EXPECT_TRUE(Snapshot() == before) << "the export changed the document or the tool window";
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

const QStringList kLongGrowth{"rbtSeedRandom=1", "edRadius=1000", "edItera=99999"};

INSTANTIATE_TEST_SUITE_P(Stops, EditorGrowthExportStopped,
                         ::testing::Values(StopCase{"CancelButton", StopBy::kCancelButton, 1200, kLongGrowth},
                                           StopCase{"Escape", StopBy::kEscape, 1200, kLongGrowth},
                                           StopCase{"UnwritableFile", StopBy::kUnwritableFile, 64, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
