// --animation and --frames through morvalen-host with the real module, as a user runs them.
#include "AnimationDecoding.h"
#include "HostFixtures.h"

#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_testing::DecodeAnimation;
using host_testing::ProgramRun;
using host_testing::RunHost;

namespace {

// Each test gets a fresh temporary directory for the host's outputs.
class GrowthProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString &name) const { return dir.filePath(name); }
    // Every run paints one sample with the real module, seed 9 and -q. The caller's arguments
    // follow these, so they can add to them.
    ProgramRun Paint(const QString &sample, const QStringList &more) {
        return RunHost(QStringList{QStringLiteral("--batch"), host_testing::SamplePath(sample),
                                   QStringLiteral("--module"), QStringLiteral(REAL_MODULE), QStringLiteral("--seed"),
                                   QStringLiteral("9"), QStringLiteral("-q")} +
                       more);
    }
    // The pixels alone: a PNG keeps the photo's colour profile, a WebP frame has none.
    static QImage Rgb(const QImage &picture) {
        // RGB32 drops alpha differences, and an empty colour space makes two pictures compare
        // equal when only their profiles differ.
        QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        pixels.setColorSpace(QColorSpace());
        return pixels;
    }
    // A QTemporaryDir removes itself and its contents when the test ends.
    QTemporaryDir dir;
};

// The frames rest on this: with a fixed seed, a run stopped after k sweeps is the first k sweeps
// of the full run. Every pixel it painted is painted so in the full run too.
TEST_F(GrowthProgram, AShortRunIsTheStartOfTheFullRun) {
    const QString sample = QStringLiteral("coffee.png");
    const QImage original = Rgb(QImage(host_testing::SamplePath(sample)));
    ASSERT_EQ(Paint(sample, {QStringLiteral("-o"), Path(QStringLiteral("full.png"))}).exitCode, 0);
    const QImage full = Rgb(QImage(Path(QStringLiteral("full.png"))));
    // edItera sets the number of sweeps, as the tool window's field does.
    for (int sweeps : {1, 4, 12}) {
        const QString name = QStringLiteral("k%1.png").arg(sweeps);
        ASSERT_EQ(Paint(sample, {QStringLiteral("--set"), QStringLiteral("edItera=%1").arg(sweeps),
                                 QStringLiteral("-o"), Path(name)})
                      .exitCode,
                  0);
        const QImage part = Rgb(QImage(Path(name)));
        qint64 painted = 0, different = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                // A pixel that still has its original colour counts as unpainted, even if it was
                // painted back to that same colour.
                if (part.pixel(x, y) == original.pixel(x, y)) continue;
                ++painted;
                different += part.pixel(x, y) != full.pixel(x, y);
            }
        // painted > 0 shows the short run changed something, and part != full shows the full run
        // went further.
        EXPECT_GT(painted, 0) << sweeps;
        EXPECT_EQ(different, 0) << sweeps << " sweeps: pixels painted otherwise than in the full run";
        EXPECT_NE(part, full) << sweeps;
    }
}

TEST_F(GrowthProgram, WritesFramesAndAnAnimationEndingInTheResult) {
    const QStringList growth{QStringLiteral("--animation"),   Path(QStringLiteral("grow.webp")),
                             QStringLiteral("--frames"),      Path(QStringLiteral("frames")),
                             QStringLiteral("--frame-count"), QStringLiteral("8"),
                             QStringLiteral("--quality"),     QStringLiteral("100")};
    // One run writes the frames, the animation and the result together.
    const ProgramRun run = Paint(QStringLiteral("chelsea.png"),
                                 growth + QStringList{QStringLiteral("-o"), Path(QStringLiteral("out.png"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage result = Rgb(QImage(Path(QStringLiteral("out.png"))));
    const QStringList files =
        QDir(Path(QStringLiteral("frames"))).entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 4);
    ASSERT_LE(files.size(), 8);
    // The three-digit zero-padded names make QDir::Name's order the frame order.
    EXPECT_EQ(files.first(), QStringLiteral("frame-000.png"));
    EXPECT_EQ(Rgb(QImage(Path(QStringLiteral("frames/") + files.last()))), result) << "the last frame is the result";
    EXPECT_NE(Rgb(QImage(Path(QStringLiteral("frames/") + files.first()))), result);

    // Frame i of the WebP must equal PNG frame i. Quality 100 is passed with that comparison in
    // mind.
    const QList<QImage> animation = DecodeAnimation(host_testing::ReadFile(Path(QStringLiteral("grow.webp"))));
    ASSERT_EQ(animation.size(), files.size());
    for (qsizetype i = 0; i < animation.size(); ++i)
        EXPECT_EQ(animation[i], Rgb(QImage(Path(QStringLiteral("frames/") + files[i])))) << "frame " << i;
    EXPECT_EQ(animation.last(), result);

    // The same seed gives the same animation.
    ASSERT_EQ(Paint(QStringLiteral("chelsea.png"),
                    QStringList{QStringLiteral("--animation"), Path(QStringLiteral("again.webp")),
                                QStringLiteral("--frame-count"), QStringLiteral("8"), QStringLiteral("--quality"),
                                QStringLiteral("100"), QStringLiteral("-o"), Path(QStringLiteral("again.png"))})
                  .exitCode,
              0);
    EXPECT_EQ(host_testing::ReadFile(Path(QStringLiteral("again.webp"))),
              host_testing::ReadFile(Path(QStringLiteral("grow.webp"))));
}

// Without --seed every run would take a random seed of its own: the growth picks one for the
// result's run and all the frames' runs, and names it so that the run can be repeated.
TEST_F(GrowthProgram, WithoutASeedTheFramesAreStatesOfTheResultsRunAndTheSeedIsNamed) {
    const QString sample = host_testing::SamplePath(QStringLiteral("chelsea.png"));
    // Every run here asks for frames, an animation and a result, all named after tag, and no seed
    // unless more supplies one.
    const auto paint = [&](const QString &tag, const QStringList &more) {
        return RunHost(QStringList{QStringLiteral("--batch"), sample, QStringLiteral("--module"),
                                   QStringLiteral(REAL_MODULE), QStringLiteral("--frame-count"), QStringLiteral("6"),
                                   QStringLiteral("--quality"), QStringLiteral("100"), QStringLiteral("--animation"),
                                   Path(tag + QStringLiteral(".webp")), QStringLiteral("--frames"), Path(tag),
                                   QStringLiteral("-o"), Path(tag + QStringLiteral(".png"))} +
                       more);
    };
    const ProgramRun run = paint(QStringLiteral("free"), {});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The seed is taken from the host's summary line on stderr, from the digits after "seed ".
    const QRegularExpressionMatch seed =
        QRegularExpression(QStringLiteral("wrote \\d+ frames of the growth .*seed (\\d+)")).match(run.err);
    ASSERT_TRUE(seed.hasMatch()) << run.err.toStdString();

    const QImage original = Rgb(QImage(sample));
    const QImage result = Rgb(QImage(Path(QStringLiteral("free.png"))));
    const QStringList files =
        QDir(Path(QStringLiteral("free"))).entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3);
    // A pixel a frame painted is painted so in the result: the frames are the result's run.
    for (const QString &file : files) {
        const QImage frame = Rgb(QImage(Path(QStringLiteral("free/") + file)));
        ASSERT_EQ(frame.size(), result.size());
        qint64 different = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                different += frame.pixel(x, y) != original.pixel(x, y) && frame.pixel(x, y) != result.pixel(x, y);
        EXPECT_EQ(different, 0) << file.toStdString() << ": pixels painted otherwise than in the result";
    }
    EXPECT_EQ(Rgb(QImage(Path(QStringLiteral("free/") + files.last()))), result);

    // The seed named repeats the run, frames and all.
    const ProgramRun again = paint(QStringLiteral("again"), {QStringLiteral("--seed"), seed.captured(1)});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("seed ") + seed.captured(1))) << again.err.toStdString();
    // Both the result and the animation must be byte for byte the same as the first run's.
    EXPECT_EQ(host_testing::ReadFile(Path(QStringLiteral("again.png"))),
              host_testing::ReadFile(Path(QStringLiteral("free.png"))));
    EXPECT_EQ(host_testing::ReadFile(Path(QStringLiteral("again.webp"))),
              host_testing::ReadFile(Path(QStringLiteral("free.webp"))));
}

}  // namespace
