// morvalen-host --batch run as a user runs it, against the stand-in module (which inverts the
// picture, or paints the contour map when the host has one): results, exit codes and messages.
#include "HostFixtures.h"
#include "PictureAnalysis.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_testing::ProgramRun;
using host_testing::RunHost;

namespace {

class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        picture = host_testing::NoisePicture(31, 17, 5);
        ASSERT_TRUE(picture.save(Path("in.png")));
    }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The stand-in module with the arguments given, after --batch.
    ProgramRun Batch(QStringList arguments) {
        arguments.prepend(QStringLiteral("--batch"));
        arguments << QStringLiteral("--module") << QStringLiteral(FAKE_MODULE);
        return RunHost(arguments);
    }
    static QImage Inverted(const QImage &image) {
        QImage copy = image.convertToFormat(QImage::Format_RGB32);
        copy.invertPixels();
        return copy;
    }

    QTemporaryDir dir;
    QImage picture;
};

TEST_F(BatchProgram, AppliesTheEffectAndReportsTheStages) {
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("out.png"), QStringLiteral("--timings")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(Path("out.png")).convertToFormat(QImage::Format_RGB32), Inverted(picture));
    for (const char *text : {"Seeding...", "Infecting...", "Post processing...", "wrote", "timings", "decode", "module", "encode"})
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(text))) << text << " missing from:\n" << run.err.toStdString();
}

TEST_F(BatchProgram, ContoursReachTheModuleAsAnEdgeMap) {
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("out.png"), QStringLiteral("--contours")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto edges = host::SobelEdgeMap(*host::MakeColorImage(picture));
    EXPECT_EQ(QImage(Path("out.png")).convertToFormat(QImage::Format_Grayscale8), host::ToGrayPicture(*edges));
}

TEST_F(BatchProgram, SeveralInputsGoIntoAFolderInEveryWritableFormat) {
    QStringList inputs;
    for (const char *name : {"a.jpg", "b.bmp", "c.tif", "d.webp", "e.ppm"}) {
        if (!QImageReader::supportedImageFormats().contains(QFileInfo(QString::fromLatin1(name)).suffix().toLatin1())) continue;
        ASSERT_TRUE(picture.save(Path(name))) << name;
        inputs << Path(name);
    }
    const ProgramRun run = Batch(inputs + QStringList{QStringLiteral("-o"), Path("results")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString &input : inputs) {
        QString name = QFileInfo(input).fileName();
        if (name.endsWith(QLatin1String(".ppm"))) name = QStringLiteral("e.png");  // a format the host reads but does not write
        const QImage result(QDir(Path("results")).filePath(name));
        EXPECT_EQ(result.size(), picture.size()) << name.toStdString();
    }
}

TEST_F(BatchProgram, BadInputGivesAClearMessageADistinctExitAndNoOutput) {
    const QByteArray sample = host_testing::ReadFile(host_testing::SamplePath(QStringLiteral("chelsea.png")));
    ASSERT_FALSE(sample.isEmpty());
    ASSERT_TRUE(host_testing::WriteFile(Path("empty.png"), {}));
    ASSERT_TRUE(host_testing::WriteFile(Path("truncated.png"), sample.left(sample.size() / 2)));
    ASSERT_TRUE(host_testing::WriteFile(Path("corrupt.png"), sample.left(64) + QByteArray(4096, '\x5a')));
    ASSERT_TRUE(host_testing::WriteFile(Path("text.png"), "not a picture\n"));
    ASSERT_TRUE(picture.save(Path("whole.jpg")));
    const QByteArray jpeg = host_testing::ReadFile(Path("whole.jpg"));
    ASSERT_TRUE(host_testing::WriteFile(Path("truncated.jpg"), jpeg.left(jpeg.size() * 2 / 3)));
    ASSERT_TRUE(host_testing::WriteFile(Path("notes.ppi"), "not a module\n"));

    const QString out = Path("out.png");
    const struct {
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{Path("missing.png"), QStringLiteral("-o"), out}, 3, "No such file or directory"},
        {{Path("empty.png"), QStringLiteral("-o"), out}, 3, "empty file"},
        {{Path("truncated.png"), QStringLiteral("-o"), out}, 3, "truncated.png"},
        {{Path("corrupt.png"), QStringLiteral("-o"), out}, 3, "corrupt.png"},
        {{Path("truncated.jpg"), QStringLiteral("-o"), out}, 3, "truncated or corrupt"},
        {{Path("text.png"), QStringLiteral("-o"), out}, 3, "not a picture"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--max-megapixels"), QStringLiteral("0.0004")}, 3, "budget"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--tile"), Path("missing.png")}, 3, "tile"},
        {{Path("in.png"), QStringLiteral("-o"), Path("no/such/folder/out.png")}, 4, "cannot write into"},
        {{Path("in.png"), QStringLiteral("-o"), Path("in.png")}, 4, "would replace the input"},
        {{Path("in.png"), QStringLiteral("-o"), Path("out.xyz")}, 2, "cannot write pictures of this kind"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("edNothing=3")}, 2, "no control named edNothing"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("edItera=100000")}, 2, "out of range"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("listSack=none")}, 1, "Seed sack empty!"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--module"), Path("missing.ppi")}, 5, "no such file"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--module"), Path("notes.ppi")}, 5, "not a loadable module"},
        {{Path("in.png"), QStringLiteral("-o"), out, QStringLiteral("--module"), QStringLiteral(FAKE_MODULE_WITHOUT_SVC)}, 5, "lacks the entry point PPI_Svc"},
        {{QStringLiteral("--frobnicate")}, 2, "unknown option"},
    };
    const QByteArray before = host_testing::ReadFile(Path("in.png"));
    for (const auto &c : cases) {
        // A later --module wins over the stand-in the fixture adds, so the module cases stay honest.
        QStringList arguments = c.arguments;
        arguments.prepend(QStringLiteral("--batch"));
        if (!arguments.contains(QStringLiteral("--module"))) arguments << QStringLiteral("--module") << QStringLiteral(FAKE_MODULE);
        const ProgramRun run = RunHost(arguments);
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << label << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << label << "\n" << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << label;
        EXPECT_FALSE(run.err.contains(QLatin1String("Sanitizer"))) << label;
    }
    EXPECT_EQ(host_testing::ReadFile(Path("in.png")), before) << "the input is never overwritten";
}

TEST_F(BatchProgram, OverwritesTheInputOnlyWhenAsked) {
    const ProgramRun run = Batch({Path("in.png"), QStringLiteral("-o"), Path("in.png"), QStringLiteral("--overwrite")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(Path("in.png")).convertToFormat(QImage::Format_RGB32), Inverted(picture));
}

TEST_F(BatchProgram, PngLevelTradesSpeedForSize) {
    const QImage smooth = host_testing::MakePicture(256, 256, [](int x, int y) { return QColor(x, y, (x + y) / 2); });
    ASSERT_TRUE(smooth.save(Path("smooth.png")));
    ASSERT_EQ(Batch({Path("smooth.png"), QStringLiteral("-o"), Path("fast.png")}).exitCode, 0);
    ASSERT_EQ(Batch({Path("smooth.png"), QStringLiteral("-o"), Path("small.png"), QStringLiteral("--png-level"), QStringLiteral("9")}).exitCode, 0);
    EXPECT_LT(QFileInfo(Path("small.png")).size(), QFileInfo(Path("fast.png")).size());
    EXPECT_EQ(QImage(Path("small.png")), QImage(Path("fast.png")));
}

TEST(HostProgram, HelpVersionAndListingControls) {
    const ProgramRun help = RunHost({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QLatin1String("Exit codes")));
    const ProgramRun version = RunHost({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.contains(QLatin1String("protocol version 30")));
    const ProgramRun list = RunHost({QStringLiteral("--list-controls"), QStringLiteral("--module"), QStringLiteral(FAKE_MODULE)});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(QLatin1String("edItera")) && list.out.contains(QLatin1String("1000 (1 to 99999)"))) << list.out.toStdString();
}

}  // namespace
