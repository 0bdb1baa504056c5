// Every kind of file the host writes, asked to go where it must not or may: a fifo, a device
// behind a link, a folder, an input, another target of the job, an existing file with and without
// --overwrite, a read-only folder and a full disk. The batch program's files (result, result in an
// output folder, animation, frames, preset) are written by morvalen-host with the stand-in
// module; the editor's saves and settings files by the calls the editor makes. A refusal comes
// before anything runs (but for the full disk, found as the file is written), names the file and
// the reason, and leaves everything as it was; no temporary file is ever left behind.
#include "GrowthAnimation.h"
#include "HostFixtures.h"
#include "PictureFiles.h"
#include "SafeWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sched.h>
#include <string>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using host_testing::ProgramRun;

namespace {

enum class Place { kFifo, kDeviceLink, kFolder, kInput, kOtherTarget, kExisting, kExistingOverwrite, kReadOnly, kFull };
enum class Kind { kResult, kFolderResult, kAnimation, kFrames, kPreset, kEditorSave, kSettings };

const char *Name(Place place) {
    constexpr const char *kNames[] = {
        "fifo",          "link to a device",           "folder",           "input",    "another target",
        "existing file", "existing file, --overwrite", "read-only folder", "full disk"};
    return kNames[static_cast<int>(place)];
}
const char *Name(Kind kind) {
    constexpr const char *kNames[] = {"result", "result in a folder", "animation",    "frames",
                                      "preset", "editor save",        "settings file"};
    return kNames[static_cast<int>(kind)];
}

bool InProcess(Kind kind) { return kind == Kind::kEditorSave || kind == Kind::kSettings; }

// What the place should give: refused with this text in the message, or written (null).
const char *Refusal(Kind kind, Place place) {
    switch (place) {
        case Place::kFifo: return "not a regular file (a fifo)";
        case Place::kDeviceLink: return "not a regular file (a device)";
        case Place::kFolder: return "is a folder";
        case Place::kInput: return "would replace the input";
        case Place::kOtherTarget: return "would both be written to";
        case Place::kExisting:
            return kind == Kind::kFolderResult ? "already exists and would be replaced; pass --overwrite"
                   : kind == Kind::kFrames     ? "holds files already; pass --overwrite"
                                               : nullptr;
        case Place::kExistingOverwrite: return nullptr;
        case Place::kReadOnly: return "Read-only file system";
        case Place::kFull: return "No space left on device";
    }
    return nullptr;
}

constexpr char kOld[] = "the old file";

class OutputSafety : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // One case in a folder of its own: the target's path, the job's arguments and what to check.
    struct Case {
        QString folder, target, input, result, otherTarget;
        QStringList arguments;
    };

    Case Prepare(Kind kind, Place place) {
        Case c;
        c.folder = dir.filePath(QStringLiteral("%1-%2").arg(static_cast<int>(kind)).arg(static_cast<int>(place)));
        QDir().mkpath(c.folder);
        c.input = c.folder + QStringLiteral("/in.png");
        c.result = c.folder + QStringLiteral("/result.png");
        const QString suffix = kind == Kind::kAnimation  ? QStringLiteral("webp")
                               : kind == Kind::kSettings ? QStringLiteral("conf")
                               : kind == Kind::kPreset && place != Place::kOtherTarget && place != Place::kInput
                                   ? QStringLiteral("preset")
                                   : QStringLiteral("png");
        switch (kind) {
            case Kind::kFolderResult: c.target = c.folder + QStringLiteral("/out/in.png"); break;
            case Kind::kFrames: c.target = c.folder + QStringLiteral("/frames/frame-000.png"); break;
            default: c.target = c.folder + QStringLiteral("/to/target.") + suffix; break;
        }
        if (place == Place::kInput) {
            if (kind == Kind::kFolderResult) c.target = c.input;
            c.input = c.target;
        }
        QDir().mkpath(QFileInfo(c.target).path());
        EXPECT_TRUE(picture.save(c.input)) << c.input.toStdString();
        EXPECT_TRUE(picture.save(c.folder + QStringLiteral("/second.png")));
        if (!InProcess(kind)) c.arguments = Arguments(kind, place, c);

        const QByteArray target = QFile::encodeName(c.target);
        switch (place) {
            case Place::kFifo: EXPECT_EQ(::mkfifo(target.constData(), 0600), 0); break;
            case Place::kDeviceLink: EXPECT_EQ(::symlink(Device(c).constData(), target.constData()), 0); break;
            case Place::kFolder: EXPECT_TRUE(QDir().mkdir(c.target)); break;
            case Place::kExisting:
            case Place::kExistingOverwrite:
                EXPECT_TRUE(host_testing::WriteFile(c.target, kOld));
                if (kind == Kind::kFrames) {
                    EXPECT_TRUE(host_testing::WriteFile(c.folder + QStringLiteral("/frames/frame-007.png"), kOld));
                    EXPECT_TRUE(host_testing::WriteFile(c.folder + QStringLiteral("/frames/notes.txt"), kOld));
                }
                break;
            default: break;
        }
        return c;
    }

    // A device to link to: a null device node of the case's own where the system lets us make one,
    // so that a host that replaced it would not take the machine's.
    static QByteArray Device(const Case &c) {
        const QByteArray own = QFile::encodeName(c.folder + QStringLiteral("/null-device"));
        struct stat status {};
        if (::lstat(own.constData(), &status) == 0 || ::mknod(own.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            return own;
        return "/dev/null";
    }

    QStringList Arguments(Kind kind, Place place, Case &c) const {
        QStringList a{QStringLiteral("--batch"), c.input};
        if (kind == Kind::kFolderResult) a << c.folder + QStringLiteral("/second.png");
        a << QStringLiteral("--module") << QStringLiteral(FAKE_MODULE);
        const QString own = kind == Kind::kResult         ? c.target
                            : kind == Kind::kFolderResult ? QFileInfo(c.target).path()
                                                          : c.result;
        a << QStringLiteral("-o") << own;
        if (kind == Kind::kAnimation) a << QStringLiteral("--animation") << c.target;
        if (kind == Kind::kFrames) a << QStringLiteral("--frames") << QFileInfo(c.target).path();
        if (kind == Kind::kPreset) a << QStringLiteral("--save-preset") << c.target;
        if (place == Place::kOtherTarget) {
            // The result when the target is not one, else a preset, in the very same file.
            if (kind == Kind::kResult || kind == Kind::kFolderResult)
                a << QStringLiteral("--save-preset") << c.target;
            else
                a[a.indexOf(QStringLiteral("-o")) + 1] = c.target;
        }
        // Only the place itself keeps a file there or a frames folder that holds it from being replaced.
        if (place == Place::kExistingOverwrite || place == Place::kFull ||
            (kind == Kind::kFrames && place != Place::kExisting && place != Place::kInput))
            a << QStringLiteral("--overwrite");
        return a;
    }

    QTemporaryDir dir;
    QImage picture = host_testing::NoisePicture(9, 7, 3);
};

// Runs `write` in a child process with a mount namespace of its own and a small memory file
// system at `folder`: read-only, or full but for the old file at `target`. The child reports
// whether the write went through, its message, what the folder holds afterwards and the target's
// content. Empty when this machine allows no mount namespace.
struct MountedOutcome {
    bool ran = false, written = false;
    QString error, listing;
    QByteArray content;
};

MountedOutcome InMountedFolder(bool readOnly, const QString &folder, const QString &target,
                               const std::function<bool(QString *error)> &write) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const QByteArray at = QFile::encodeName(folder);
        // A user without the privilege gets a user namespace of its own too, where it may mount.
        const QByteArray user = QByteArray::number(::getuid()), group = QByteArray::number(::getgid());
        const bool own = ::unshare(CLONE_NEWNS) == 0 ||
                         (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                          host_testing::WriteFile(QStringLiteral("/proc/self/setgroups"), "deny") &&
                          host_testing::WriteFile(QStringLiteral("/proc/self/uid_map"), "0 " + user + " 1") &&
                          host_testing::WriteFile(QStringLiteral("/proc/self/gid_map"), "0 " + group + " 1"));
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", at.constData(), "tmpfs", 0, "size=8k") != 0)
            ::_exit(99);
        if (readOnly) {
            if (::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(99);
        } else {
            host_testing::WriteFile(target, kOld);
            host_testing::WriteFile(folder + QStringLiteral("/filler"), QByteArray(16384, 'x'));
        }
        QString error;
        const bool written = write(&error);
        const QByteArray report = QByteArray(written ? "1" : "0") + '\n' + error.toUtf8() + '\n' +
                                  QDir(folder)
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                      .join(QLatin1Char(' '))
                                      .toUtf8() +
                                  '\n' + host_testing::ReadFile(target);
        ::write(pipe[1], report.constData(), static_cast<size_t>(report.size()));
        ::_exit(0);
    }
    ::close(pipe[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const QList<QByteArray> lines = report.split('\n');
    MountedOutcome outcome;
    outcome.ran = lines.size() >= 4;
    outcome.written = lines.value(0) == "1";
    outcome.error = QString::fromUtf8(lines.value(1));
    outcome.listing = QString::fromUtf8(lines.value(2));
    outcome.content = report.mid(lines.value(0).size() + lines.value(1).size() + lines.value(2).size() + 3);
    return outcome;
}

// The same for morvalen-host: the script mounts, runs the program and reports on stdout.
ProgramRun HostInMountedFolder(bool readOnly, const QString &folder, const QString &target,
                               const QStringList &arguments) {
    const QString script = QStringLiteral(
        "at=$1; target=$2; mode=$3; shift 3\n"
        "mount -t tmpfs -o size=8k tmpfs \"$at\" || exit 99\n"
        "if [ $mode = ro ]; then mount -o remount,ro \"$at\" || exit 99\n"
        "else printf 'the old file' > \"$target\"; head -c 16384 /dev/zero > \"$at/filler\" 2>/dev/null; fi\n"
        "\"$HOST\" \"$@\"; code=$?\n"
        "ls -A \"$at\" | tr '\\n' ' '; echo; cat \"$target\" 2>/dev/null; exit $code");
    const QStringList all =
        QStringList{script, folder, target, readOnly ? QStringLiteral("ro") : QStringLiteral("full")} + arguments;
    ProgramRun run = host_testing::RunShell(QStringLiteral("s=$1; shift; exec unshare -m sh -c \"$s\" sh \"$@\""), all);
    if (run.exitCode == 99 || run.exitCode == 1)
        run = host_testing::RunShell(QStringLiteral("s=$1; shift; exec unshare -rm sh -c \"$s\" sh \"$@\""), all);
    return run;
}

QStringList Temporaries(const QString &folder) {
    QStringList found;
    for (QDirIterator it(folder, {QStringLiteral(".morvalen-host-*")}, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    return found;
}

// Makes a folder read-only by its permissions for as long as it lives, when that binds the user.
class ReadOnlyByPermissions {
public:
    ReadOnlyByPermissions(bool wanted, const QString &folder) : folder_(QFile::encodeName(folder)) {
        holds_ = wanted && ::geteuid() != 0 && ::chmod(folder_.constData(), 0555) == 0;
    }
    ~ReadOnlyByPermissions() {
        if (holds_) ::chmod(folder_.constData(), 0755);
    }
    ReadOnlyByPermissions(const ReadOnlyByPermissions &) = delete;
    ReadOnlyByPermissions &operator=(const ReadOnlyByPermissions &) = delete;
    bool Holds() const { return holds_; }

private:
    QByteArray folder_;
    bool holds_ = false;
};

TEST_F(OutputSafety, EveryKindOfFileInEveryKindOfPlace) {
    QStringList skipped;
    for (int k = 0; k <= static_cast<int>(Kind::kSettings); ++k) {
        const auto kind = static_cast<Kind>(k);
        if (kind == Kind::kAnimation && !host::CanWriteAnimation()) continue;
        for (int p = 0; p <= static_cast<int>(Place::kFull); ++p) {
            const auto place = static_cast<Place>(p);
            if (InProcess(kind) &&
                (place == Place::kInput || place == Place::kOtherTarget || place == Place::kExistingOverwrite))
                continue;  // no job: the editor asks before it replaces the picture it opened
            if (kind == Kind::kResult && place == Place::kFolder) continue;  // -o FOLDER puts the result in it
            SCOPED_TRACE(std::string(Name(kind)) + ", " + Name(place));
            Case c = Prepare(kind, place);
            const QByteArray inputBefore = host_testing::ReadFile(c.input);
            const char *refusal = Refusal(kind, place);
            const bool mounted = place == Place::kReadOnly || place == Place::kFull;
            const QString mountAt = QFileInfo(c.target).path();
            const auto writeInProcess = [&](QString *error) {
                return kind == Kind::kSettings ? host::WriteWholeFile(c.target, "look=mosaic\n", error)
                                               : host::WritePicture(picture, c.target, {}, error);
            };

            bool written = false, viaMount = mounted;
            QString message, listing;
            QByteArray content;
            if (InProcess(kind) && mounted) {
                const MountedOutcome outcome =
                    InMountedFolder(place == Place::kReadOnly, mountAt, c.target, writeInProcess);
                viaMount = outcome.ran;
                written = outcome.written, message = outcome.error, listing = outcome.listing;
                content = outcome.content;
            } else if (mounted) {
                const ProgramRun run = HostInMountedFolder(place == Place::kReadOnly, mountAt, c.target, c.arguments);
                viaMount = run.exitCode != 99;
                written = run.exitCode == 0, message = run.err;
                listing = run.out.section(QLatin1Char('\n'), 0, 0);
                content = run.out.section(QLatin1Char('\n'), 1).toUtf8();
                if (viaMount) {
                    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
                }
            }
            // Without a mount namespace a folder is read-only to everyone but the superuser by its
            // permissions, and a full disk cannot be had.
            const ReadOnlyByPermissions permissions(mounted && !viaMount && place == Place::kReadOnly, mountAt);
            if (mounted && !viaMount) {
                if (!permissions.Holds()) {
                    skipped << QString::fromLatin1(Name(kind)) + QStringLiteral(", ") +
                                   QString::fromLatin1(Name(place));
                    continue;
                }
                refusal = "Permission denied";
                content = host_testing::ReadFile(c.target);
            }
            if (InProcess(kind) && !viaMount) {
                written = writeInProcess(&message);
            } else if (!viaMount) {
                const ProgramRun run = host_testing::RunHost(c.arguments);
                written = run.exitCode == 0, message = run.err;
                EXPECT_EQ(run.exitCode, refusal != nullptr ? 4 : 0) << run.err.toStdString();
            }
            if (!InProcess(kind) && refusal != nullptr && place != Place::kFull) {
                EXPECT_FALSE(message.contains(QLatin1String("Seeding..."))) << "checked before anything runs";
                EXPECT_FALSE(QFileInfo::exists(c.result)) << "no result before the refusal";
            }
            EXPECT_EQ(written, refusal == nullptr) << message.toStdString();
            if (refusal != nullptr) {
                EXPECT_TRUE(message.contains(QLatin1String(refusal)) && message.contains(c.folder))
                    << message.toStdString();
            }

            // What was there stays as it was, and a written target holds the new file whole.
            struct stat status {};
            const QByteArray target = QFile::encodeName(c.target);
            switch (place) {
                case Place::kFifo:
                    EXPECT_TRUE(::lstat(target.constData(), &status) == 0 && S_ISFIFO(status.st_mode));
                    break;
                case Place::kDeviceLink:
                    EXPECT_TRUE(::stat(Device(c).constData(), &status) == 0 && S_ISCHR(status.st_mode))
                        << "the device is gone";
                    break;
                case Place::kFolder: EXPECT_TRUE(QDir(c.target).isEmpty()); break;
                case Place::kFull: EXPECT_EQ(content, QByteArray(kOld)); break;
                case Place::kReadOnly: EXPECT_TRUE(content.isEmpty()); break;
                case Place::kOtherTarget: EXPECT_FALSE(QFileInfo::exists(c.target)); break;
                case Place::kExisting:
                case Place::kExistingOverwrite:
                    if (refusal != nullptr) {
                        EXPECT_EQ(host_testing::ReadFile(c.target), QByteArray(kOld));
                    } else if (kind == Kind::kSettings) {
                        EXPECT_EQ(host_testing::ReadFile(c.target), QByteArray("look=mosaic\n"));
                    } else if (kind == Kind::kAnimation) {
                        EXPECT_TRUE(host_testing::ReadFile(c.target).startsWith("RIFF"));
                    } else if (kind == Kind::kPreset) {
                        EXPECT_TRUE(host_testing::ReadFile(c.target).startsWith("#"));
                    } else {
                        EXPECT_FALSE(QImage(c.target).isNull());
                    }
                    if (kind == Kind::kFrames && refusal == nullptr) {
                        EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/frames/frame-007.png")))
                            << "an earlier recording's frame is left";
                        EXPECT_EQ(host_testing::ReadFile(c.folder + QStringLiteral("/frames/notes.txt")), kOld);
                    }
                    break;
                default: break;
            }
            EXPECT_EQ(host_testing::ReadFile(c.input), inputBefore) << "the input changed";
            EXPECT_TRUE(Temporaries(c.folder).isEmpty()) << Temporaries(c.folder).join(QLatin1Char(' ')).toStdString();
            EXPECT_FALSE(listing.contains(QLatin1String(".morvalen-host-"))) << listing.toStdString();
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "no mount namespace here for: " << skipped.join(QStringLiteral("; ")).toStdString();
}

}  // namespace
