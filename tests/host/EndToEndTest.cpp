// morvalen-host --batch on the bundled sample picture through the real module: every run is
// seeded, so each result is repeatable.
#include "HostFixtures.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_testing::ProgramRun;
using host_testing::RunHost;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The original is converted to RGB32 once, so Changed compares pixel values in the same
        // format as each result.
        original =
            QImage(host_testing::SamplePath(QStringLiteral("chelsea.png"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(original.isNull());
    }
    // Runs the sample with the settings and returns the result (null when the run failed).
    QImage Paint(const QStringList &settings, const char *name = "out.png") {
        // --seed 7 is the same for every run, so equal settings must give equal files. Each
        // setting becomes its own pair: {"edItera=200"} adds --set edItera=200.
        QStringList arguments{QStringLiteral("--batch"),  host_testing::SamplePath(QStringLiteral("chelsea.png")),
                              QStringLiteral("-o"),       dir.filePath(QString::fromLatin1(name)),
                              QStringLiteral("--module"), QStringLiteral(REAL_MODULE),
                              QStringLiteral("--seed"),   QStringLiteral("7")};
        for (const QString &setting : settings) arguments << QStringLiteral("--set") << setting;
        // Kept so that failing assertions can print the run's stderr and callers can check its
        // exit code.
        last = RunHost(arguments);
        // Any non-zero exit gives a null image, so a refused run never reads a stale file left by
        // an earlier one.
        if (last.exitCode != 0) return {};
        return QImage(dir.filePath(QString::fromLatin1(name))).convertToFormat(QImage::Format_RGB32);
    }
    // The share of pixels that differ from the original.
    double Changed(const QImage &result) const {
        qint64 differing = 0;
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x) differing += result.pixel(x, y) != original.pixel(x, y);
        // This is a fraction of the original's pixel count: 1200 differing pixels in a 100 x 120
        // picture give 0.1.
        return static_cast<double>(differing) / (static_cast<double>(original.width()) * original.height());
    }
    qint64 CountColor(const QImage &result, QRgb color) const {
        qint64 count = 0;
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width(); ++x) count += result.pixel(x, y) == color;
        return count;
    }

    QTemporaryDir dir;
    QImage original;
    ProgramRun last;
};

TEST_F(EndToEnd, SettingsChangeThePictureWhereExpected) {
    const struct {
        const char *name;
        QStringList settings;
    } cases[] = {
        {"panel defaults", {}},
        {"seeding style: Bayer dither", {QStringLiteral("rbtSeedBayer=1"), QStringLiteral("edItera=200")}},
        {"rule: closest colour",
         {QStringLiteral("listSack=3"), QStringLiteral("listSack.currentRow=3"), QStringLiteral("edItera=200")}},
    };
    for (const auto &c : cases) {
        const QImage result = Paint(c.settings);
        ASSERT_FALSE(result.isNull()) << c.name << "\n" << last.err.toStdString();
        EXPECT_EQ(result.size(), original.size()) << c.name;
        // More than 5 % of the pixels must differ in each case, so a setting that changes little
        // or nothing fails here.
        EXPECT_GT(Changed(result), 0.05) << c.name;
    }
}

TEST_F(EndToEnd, PostProcessingPaintsUninfectedPixelsInTheChosenColour) {
    const QRgb magenta = qRgb(255, 0, 255);
    // The sample starts without magenta, so every magenta pixel in the result comes from the
    // post-processing.
    ASSERT_EQ(CountColor(original, magenta), 0);
    const QImage result = Paint(
        {QStringLiteral("edItera=1"), QStringLiteral("chkInactiveColor=1"), QStringLiteral("colorPicker=#ff00ff")});
    ASSERT_FALSE(result.isNull()) << last.err.toStdString();
    // One sweep infects little: most of the picture is never reached and takes the colour.
    EXPECT_GT(CountColor(result, magenta), original.width() * original.height() / 4);
}

TEST_F(EndToEnd, ClosedSemaphoresOfTheOnlyRuleLeaveThePictureUnchanged) {
    QStringList settings{QStringLiteral("listSack=2"), QStringLiteral("listSack.currentRow=2")};
    // All eight shapes are closed, along with choosing that single rule.
    for (int shape = 1; shape <= 8; ++shape) settings << QStringLiteral("Shape%1=0").arg(shape);
    const QImage result = Paint(settings);
    ASSERT_FALSE(result.isNull()) << last.err.toStdString();
    // Exactly zero means that no pixel moved at all, not merely few.
    EXPECT_EQ(Changed(result), 0.0);
    EXPECT_EQ(result.colorSpace(), original.colorSpace()) << "the colour profile stays with the picture";
}

TEST_F(EndToEnd, TheSameSeedRepeatsTheResult) {
    const QStringList settings{QStringLiteral("edItera=100")};
    const QImage first = Paint(settings, "first.png");
    const QImage second = Paint(settings, "second.png");
    ASSERT_FALSE(first.isNull() || second.isNull()) << last.err.toStdString();
    // QImage equality compares the size, format and every pixel, so any unseeded randomness shows
    // up here.
    EXPECT_EQ(first, second);
}

TEST_F(EndToEnd, RejectsUnknownControlsAndValuesOutOfTheirRange) {
    const struct {
        const char *setting;
        const char *message;
    } cases[] = {
        {"edNothing=1", "no control named edNothing"},
        {"edItera=0", "out of range"},
        {"edRadius=1001", "out of range"},
        {"trackSeedRange=10:300", "out of range"},
        {"listSack=13", "not an item number"},
        {"comboKernels=5", "out of range"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(Paint({QString::fromLatin1(c.setting)}).isNull()) << c.setting;
        // Each refused setting ends the run with exit code 2 and names the problem on stderr;
        // Paint returns null because the code is not zero.
        EXPECT_EQ(last.exitCode, 2) << c.setting;
        EXPECT_TRUE(last.err.contains(QString::fromLatin1(c.message))) << c.setting << "\n" << last.err.toStdString();
    }
}

}  // namespace
