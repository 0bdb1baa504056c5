// morvalen-host's processes when things end badly: a signal while a result is being written, a
// worker killed outright, the main process gone while its workers run, temporary files an ended
// process left, and the worker's ways tried from outside. No temporary file is left, no result
// is written after the end, and no user option reaches a worker's ways.
#include "HostFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using host_testing::ProgramRun;

namespace {

// Polls every half millisecond until condition holds, and gives false once more than milliseconds
// have passed without it.
bool WaitFor(const std::function<bool()> &condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QThread::usleep(500);
    }
    return true;
}

QStringList Temporaries(const QString &folder) {
    // Hidden is needed because every temporary name starts with a dot.
    return QDir(folder).entryList({QStringLiteral(".morvalen-host-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The fields of /proc/PID/stat after the command name: state, parent, ...; empty when gone.
QStringList ProcessStatus(pid_t pid) {
    const QByteArray text = host_testing::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name sits in parentheses and may itself hold ')' or spaces, so the last ')' ends
    // it; the fields start two characters later, past ") ". A process that is gone gives no ')'
    // and an empty list.
    const qsizetype name = text.lastIndexOf(')');
    if (name < 0) return {};
    return QString::fromLatin1(text.mid(name + 2)).split(QLatin1Char(' '));
}

// Whether the process has ended (a zombie no one reaps has).
bool Ended(pid_t pid) {
    const QStringList status = ProcessStatus(pid);
    // Z is a zombie and X a dead process; both count as ended, as does a missing /proc entry.
    return status.isEmpty() || status[0] == QLatin1String("Z") || status[0] == QLatin1String("X");
}

QList<pid_t> ChildrenOf(pid_t parent) {
    QList<pid_t> children;
    // Scans each numeric /proc entry; status field 1 is the parent pid, and ended children are
    // left out, so zombie workers are not counted.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        const QStringList status = ProcessStatus(pid);
        if (status.size() > 1 && status[1].toInt() == parent && !Ended(pid)) children << pid;
    }
    return children;
}

class ProcessSafety : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString &name) const { return dir.filePath(name); }

    // A binary PPM of noise: large enough that its PNG takes a while to deflate at level 9.
    QString NoisePpm(const QString &name, int side) const {
        QByteArray file = QStringLiteral("P6\n%1 %1\n255\n").arg(side).toLatin1();
        // Seeded by side, so sides 1600 and 1601 give different but repeatable noise; random() >>
        // 24 keeps the top 8 of 32 bits. A side of 1600 gives 1600 * 1600 * 3 = 7680000 pixel
        // bytes.
        std::mt19937 random(static_cast<unsigned>(side));
        const qsizetype header = file.size();
        file.resize(header + qsizetype{side} * side * 3);
        for (qsizetype i = header; i < file.size(); ++i) file[i] = static_cast<char>(random() >> 24);
        EXPECT_TRUE(host_testing::WriteFile(Path(name), file));
        return Path(name);
    }

    QStringList Batch(const QStringList &more) const {
        // Every run goes through batch mode with the module named by FAKE_MODULE.
        return QStringList{QStringLiteral("--batch"), QStringLiteral("--module"), QStringLiteral(FAKE_MODULE)} + more;
    }

    QTemporaryDir dir;
};

TEST_F(ProcessSafety, ASignalWhileAResultIsWrittenEndsTheProgramAndLeavesNoTemporaryFile) {
    const QString input = NoisePpm(QStringLiteral("noise.ppm"), 1600);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const QString out = Path(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        host_testing::StartedHost host(Batch({input, QStringLiteral("-o"), out + QStringLiteral("/result.png"),
                                              QStringLiteral("--png-level"), QStringLiteral("9")}),
                                       {}, Path(QStringLiteral("messages")));
        ASSERT_GT(host.Pid(), 0);
        // The signal is sent only once a temporary file shows a result being written; up to 60
        // seconds are allowed for deflating at level 9.
        ASSERT_TRUE(WaitFor([&] { return !Temporaries(out).isEmpty(); }, 60000)) << "no result was being written";
        ::kill(host.Pid(), signal);
        // The program must end by the very signal it got, not by a normal exit, and the result
        // file must not exist.
        const int status = host.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_TRUE(Temporaries(out).isEmpty()) << Temporaries(out).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/result.png")));
    }
}

TEST_F(ProcessSafety, TheTemporaryFileOfAKilledWorkerIsRemovedByTheMainProcess) {
    const QString out = Path(QStringLiteral("out"));
    host_testing::StartedHost host(
        Batch({NoisePpm(QStringLiteral("a.ppm"), 1600), NoisePpm(QStringLiteral("b.ppm"), 1601),
               QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--png-level"), QStringLiteral("9"),
               QStringLiteral("-o"), out}),
        {}, Path(QStringLiteral("messages")));
    ASSERT_GT(host.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return !Temporaries(out).isEmpty(); }, 60000)) << "no result was being written";
    // The temporary file's name carries the process that writes it.
    const QRegularExpressionMatch writer =
        QRegularExpression(QStringLiteral("^\\.morvalen-host-(\\d+)-")).match(Temporaries(out).value(0));
    ASSERT_TRUE(writer.hasMatch()) << Temporaries(out).join(QLatin1Char(' ')).toStdString();
    const pid_t worker = writer.captured(1).toInt();
    ASSERT_TRUE(ChildrenOf(host.Pid()).contains(worker));
    ::kill(worker, SIGKILL);
    // A worker killed outright makes the main process exit with status 5 and report "ended
    // abnormally", and the worker's temporary file must be gone.
    const int status = host.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << "status " << status;
    EXPECT_TRUE(host_testing::ReadFile(Path(QStringLiteral("messages"))).contains("ended abnormally"));
    EXPECT_TRUE(Temporaries(out).isEmpty()) << Temporaries(out).join(QLatin1Char(' ')).toStdString();
}

TEST_F(ProcessSafety, WorkersEndWithTheirMainProcessAndWriteNothingAfter) {
    QStringList inputs;
    for (int i = 0; i < 4; ++i) {
        inputs << Path(QStringLiteral("in%1.png").arg(i));
        ASSERT_TRUE(host_testing::NoisePicture(20, 10, static_cast<unsigned>(i)).save(inputs.last()));
    }
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const QString out = Path(QStringLiteral("out%1").arg(signal));
        // Quiet: a worker that prints into the pipe of a main process gone ends at its next message.
        host_testing::StartedHost host(Batch(inputs + QStringList{QStringLiteral("--jobs"), QStringLiteral("2"),
                                                                  QStringLiteral("-q"), QStringLiteral("-o"), out}),
                                       {QStringLiteral("FAKE_MODULE_RUN_MS=2000")}, Path(QStringLiteral("messages")));
        ASSERT_GT(host.Pid(), 0);
        QList<pid_t> workers;
        // Waits for two workers, as --jobs 2 asks; the list from the last poll is kept so each can
        // be watched once the main process is gone.
        ASSERT_TRUE(WaitFor(
            [&] {
                workers = ChildrenOf(host.Pid());
                return workers.size() == 2;
            },
            20000));
        QThread::msleep(300);  // into their first runs
        ::kill(host.Pid(), signal);
        // Wait collects the main process; with SIGKILL it has no chance to act, so the workers
        // must end without its help.
        host.Wait();
        for (const pid_t worker : workers)
            EXPECT_TRUE(WaitFor([&] { return Ended(worker); }, 5000)) << "worker " << worker << " goes on";
        QThread::msleep(2500);  // past the end of the runs they were in
        // Neither results nor temporary files may appear, although the runs the workers were in
        // would have ended by now; a folder never made also lists empty.
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            << QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).join(QLatin1Char(' ')).toStdString();
    }
}

// Start times are in clock ticks after boot: field 22 of /proc/PID/stat.
QString StartOf(pid_t pid) { return ProcessStatus(pid).value(19); }

TEST_F(ProcessSafety, ALaterWriteRemovesOnlyTemporaryFilesOfEndedProcesses) {
    const QString out = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // A --version run that is waited for leaves a pid known to have ended.
    host_testing::StartedHost ended({QStringLiteral("--version")}, {}, Path(QStringLiteral("version")));
    ASSERT_GT(ended.Pid(), 0);
    ended.Wait();
    // This test process is alive, so its pid and start time stand for a writer that still runs.
    const QString self = QString::number(::getpid()), start = StartOf(::getpid());
    ASSERT_FALSE(start.isEmpty());
    // Names pair a pid with a start time. The ended pid is removed; this pid with a start one tick
    // later is another process that reused the pid and is removed too; this pid with its own start
    // is kept, as is a name with neither.
    const struct {
        QString name;
        bool left;
    } files[] = {
        {QStringLiteral(".morvalen-host-%1-%2-0badc0de").arg(ended.Pid()).arg(start), false},
        {QStringLiteral(".morvalen-host-%1-%2-00c0ffee").arg(self, QString::number(start.toULongLong() + 1)), false},
        {QStringLiteral(".morvalen-host-%1-%2-0000abcd").arg(self, start), true},
        {QStringLiteral(".morvalen-host-Ab12Cd"), true},
    };
    for (const auto &file : files) ASSERT_TRUE(host_testing::WriteFile(out + QLatin1Char('/') + file.name, "partial"));
    const QString input = Path(QStringLiteral("in.png"));
    ASSERT_TRUE(host_testing::NoisePicture(8, 8, 1).save(input));
    // The later write into the same folder does the removing; its own output is in.png.
    const ProgramRun run = host_testing::RunHost(Batch({input, QStringLiteral("-o"), out + QStringLiteral("/in.png")}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto &file : files)
        EXPECT_EQ(QFileInfo::exists(out + QLatin1Char('/') + file.name), file.left) << file.name.toStdString();
}

TEST_F(ProcessSafety, NoUserReachesTheWorkersWays) {
    const QString input = Path(QStringLiteral("in.png"));
    ASSERT_TRUE(host_testing::NoisePicture(8, 8, 2).save(input));
    const QByteArray before = host_testing::ReadFile(input);
    QStringList hex;
    // Encodes each batch word as hex, the form passed after the pid to --worker-arguments-in-hex
    // below.
    for (const char *word : {"--batch", "--module", FAKE_MODULE}) hex << QString::fromLatin1(QByteArray(word).toHex());
    const struct {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {Batch({QStringLiteral("--worker-job"), QStringLiteral("[1/1] in\n%1\n%1").arg(input)}),
         "unknown option --worker-job"},
        {QStringList{QStringLiteral("--worker-arguments-in-hex"), QString::number(::getpid())} + hex,
         "is for the worker processes morvalen-host starts itself"},
    };
    // Both are usage errors with exit code 2: the first option is unknown to users, the second is
    // refused with its own message.
    for (const auto &c : cases) {
        const ProgramRun run = host_testing::RunHost(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    // Neither run may touch the input: its bytes must be unchanged.
    EXPECT_EQ(host_testing::ReadFile(input), before);
}

}  // namespace
