// --jobs through morvalen-host with the real module: worker processes give what one process gives.
#include "HostFixtures.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_testing::ProgramRun;
using host_testing::RunHost;

namespace {

// Each picture's lines ("[2/5] x.png: ..."), in the order printed, pictures sorted by name; the
// rest first.
std::string LinesByPicture(const QString &err) {
    // The pattern takes an optional error prefix, an optional "[n/m] " counter, then the shortest
    // run of non-space characters up to a colon. captured(2) is the picture's name.
    static const QRegularExpression label(QStringLiteral("^(?:morvalen-host: error: )?(\\[\\d+/\\d+\\] )?(\\S+?):"));
    QMap<QString, QStringList> lines;
    for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = label.match(line);
        // Unmatched lines, and module lines even when they match, go under the empty key. QMap
        // sorts the empty key first, which puts the rest ahead of the pictures.
        lines[match.hasMatch() && !line.startsWith(QLatin1String("morvalen-host: module")) ? match.captured(2)
                                                                                           : QString()]
            << line;
    }
    // Joining the groups in key order removes the interleaving that parallel workers cause, while
    // keeping the order within each picture.
    QStringList all;
    for (const QStringList &picture : lines) all << picture;
    return all.join(QLatin1Char('\n')).toStdString();
}

TEST(JobsProgram, WorkersGiveTheOutputsMessagesAndExitCodeOfOneProcess) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList inputs;
    for (int i = 0; i < 5; ++i) {
        const QString path = dir.filePath(QStringLiteral("in%1.png").arg(i));
        ASSERT_TRUE(host_testing::NoisePicture(160 + 7 * i, 120, 11u + static_cast<unsigned>(i)).save(path));
        inputs << path;
    }
    // Inserting a sample at index 2 and a broken file at index 4 makes seven inputs, which is why
    // the counter reaches "[7/7]".
    inputs.insert(2, host_testing::SamplePath(QStringLiteral("chelsea.png")));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // Only the first 300 bytes of in0.png are kept, so the file is a cut-off PNG.
    ASSERT_TRUE(host_testing::WriteFile(broken, host_testing::ReadFile(inputs[0]).left(300)));
    inputs.insert(4, broken);

    ProgramRun runs[2];
    const int jobs[2] = {1, 3};
    for (int r = 0; r < 2; ++r) {
        runs[r] =
            RunHost(QStringList{QStringLiteral("--batch"), QStringLiteral("--module"), QStringLiteral(REAL_MODULE),
                                QStringLiteral("--seed"), QStringLiteral("4"), QStringLiteral("--set"),
                                QStringLiteral("edItera=40"), QStringLiteral("--jobs"), QString::number(jobs[r]),
                                QStringLiteral("-o"), dir.filePath(QStringLiteral("out%1").arg(jobs[r]))} +
                    inputs);
    }
    // The single-job run's exit code is the reference. The three-job run must give the same code.
    EXPECT_EQ(runs[0].exitCode, 3) << runs[0].err.toStdString();
    EXPECT_EQ(runs[1].exitCode, runs[0].exitCode) << runs[1].err.toStdString();
    // Messages name each run's own output folder, so out3 is rewritten to out1 before the two are
    // compared.
    EXPECT_EQ(LinesByPicture(QString(runs[1].err).replace(QLatin1String("/out3/"), QLatin1String("/out1/"))),
              LinesByPicture(runs[0].err));
    EXPECT_TRUE(runs[1].err.contains(QLatin1String("[7/7]")) &&
                runs[1].err.contains(QLatin1String("broken.png: the picture is truncated")))
        << runs[1].err.toStdString();

    const QStringList one = QDir(dir.filePath(QStringLiteral("out1"))).entryList(QDir::Files, QDir::Name);
    // Seven inputs less the broken one leave six outputs. Both folders must hold the same names
    // and the same bytes.
    EXPECT_EQ(one.size(), 6);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out3"))).entryList(QDir::Files, QDir::Name), one);
    for (const QString &file : one)
        EXPECT_EQ(host_testing::ReadFile(dir.filePath(QStringLiteral("out3/") + file)),
                  host_testing::ReadFile(dir.filePath(QStringLiteral("out1/") + file)))
            << qPrintable(file);
}

// edRadius=1 is out of range. With two jobs, the message must still appear once, the exit code is
// 2, and nothing is written.
TEST(JobsProgram, ASettingTheWindowRefusesStopsTheJobOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sample = host_testing::SamplePath(QStringLiteral("coffee.png"));
    const ProgramRun run =
        RunHost({QStringLiteral("--batch"), QStringLiteral("--module"), QStringLiteral(REAL_MODULE),
                 QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--set"), QStringLiteral("edRadius=1"),
                 sample, host_testing::SamplePath(QStringLiteral("chelsea.png")), QStringLiteral("-o"),
                 dir.filePath(QStringLiteral("out"))});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.count(QLatin1String("out of range")), 1) << run.err.toStdString();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).isEmpty());
}

}  // namespace
