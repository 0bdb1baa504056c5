// A job of several pictures, each read while the picture before it runs: every result comes
// from its own input, in order, and a damaged input among them changes nothing for the others.
#include "HostFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(BatchPipeline, EveryPictureComesBackFromItsOwnInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chelsea = host_testing::SamplePath(QStringLiteral("chelsea.png"));
    const QString coffee = host_testing::SamplePath(QStringLiteral("coffee.png"));
    const QByteArray sample = host_testing::ReadFile(chelsea);
    ASSERT_TRUE(host_testing::WriteFile(dir.filePath(QStringLiteral("cut.png")), sample.left(sample.size() / 2)));
    ASSERT_TRUE(QFile::copy(coffee, dir.filePath(QStringLiteral("again.png"))));
    const QStringList inputs{chelsea, dir.filePath(QStringLiteral("cut.png")), coffee,
                             dir.filePath(QStringLiteral("again.png"))};

    // Closed semaphores of the only rule: each result is exactly its input.
    QStringList arguments{QStringLiteral("--batch")};
    arguments << inputs << QStringLiteral("-o") << dir.filePath(QStringLiteral("out")) << QStringLiteral("--module")
              << QStringLiteral(REAL_MODULE) << QStringLiteral("--seed") << QStringLiteral("3")
              << QStringLiteral("--quiet") << QStringLiteral("--set") << QStringLiteral("listSack=2")
              << QStringLiteral("--set") << QStringLiteral("listSack.currentRow=2");
    for (int shape = 1; shape <= 8; ++shape)
        arguments << QStringLiteral("--set") << QStringLiteral("Shape%1=0").arg(shape);
    const host_testing::ProgramRun run = host_testing::RunHost(arguments);

    EXPECT_EQ(run.exitCode, 3) << "an input could not be read";
    EXPECT_EQ(run.err.count(QStringLiteral("cut.png")), 1) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/cut.png"))));
    for (const QString &input : {chelsea, coffee, dir.filePath(QStringLiteral("again.png"))}) {
        const QImage result(dir.filePath(QStringLiteral("out/") + QFileInfo(input).fileName()));
        ASSERT_FALSE(result.isNull()) << input.toStdString() << "\n" << run.err.toStdString();
        EXPECT_EQ(result.convertToFormat(QImage::Format_RGB32), QImage(input).convertToFormat(QImage::Format_RGB32))
            << input.toStdString();
    }
}

}  // namespace
