// host/files/ (morvalen_host_files): the host's files on disk, below everything else it writes or
// reads: names as the system keeps them (FileNames.h), the one safe writer every file goes through
// (this header), its temporary files (TemporaryFiles.h) and a job's targets checked together
// (WriteTargets.cpp). Qt Core only; it knows nothing of pictures, the module or the programs.
//
// Every file the host's programs write goes through here: batch results, growth animations and
// frames, presets, the editor's saves and settings files. The rules hold for all of them:
// - Only regular files are replaced. A folder, fifo, device or socket is refused; a symbolic link
//   is followed to the file it names, which must be a regular file itself.
// - A file is written under a temporary name in its target's folder, synced, and renamed over the
//   target: the target holds the old file or the whole new one, never a part.
// - A job's targets are checked together before anything runs (TargetSet): none may be a file
//   the job reads unless --overwrite allows it, no two may be the same file, and an existing file
//   the user did not name itself (a result in an output folder, a frame in a frames folder) is
//   replaced only with --overwrite. Files are compared by device and inode where they exist, by
//   their canonical path where they do not.
// - Temporary files carry the writing process's id and start time. They go on failure and on
//   SIGTERM, SIGHUP, SIGINT and SIGPIPE (InstallTemporaryCleanup); those of a process that ended
//   without removing them (killed with SIGKILL, a crash) go with the next write into the same
//   folder, or at once when its parent names the folders (RemoveTemporariesOfEndedProcesses).
// - Every message names the file and the system's reason.
// Paths are names as FileNames.h holds them. Everything here may be called from any thread.
#ifndef MORVALEN_HOST_SAFE_WRITER_H
#define MORVALEN_HOST_SAFE_WRITER_H

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace host {

// What a file written to `path` would replace.
struct OutputTarget {
    QString path;         // where the file goes: `path` with symbolic links resolved
    bool exists = false;  // a regular file is there now
    QString problem;      // why nothing may be written there, naming the file; empty when it may
};
OutputTarget InspectOutput(const QString &path);

// Makes a folder and the folders above it. False and `error` (naming the folder and the reason).
bool MakeFolders(const QString &path, QString *error);

// The files one job reads and writes. Each Add checks a target against the rules above and
// against everything added before it; the first failure is the job's, and nothing has been
// written yet. `what` names a target in messages ("the animation", "the result of a.png").
class TargetSet {
public:
    explicit TargetSet(bool overwrite) : overwrite_(overwrite) {}

    // A file the job reads: a picture, the tile, a preset, the module. Ignored when missing.
    void AddInput(const QString &path);
    // A file the job writes. `named`: the user named this very file (-o FILE, --animation FILE),
    // so an existing regular file there is replaced as asked; a file the job names itself (a
    // result in an output folder) replaces one only with --overwrite.
    bool AddFile(const QString &path, const QString &what, bool named, QString *error);
    // A folder the job fills with files whose names match `files`: a folder or nothing (made at
    // the first file) in a writable place. A folder that holds anything takes --overwrite, and
    // then its files of that pattern belong to the job: the job replaces or removes them, so none
    // may be an input (without --overwrite) or another target.
    bool AddFolder(const QString &folder, const QRegularExpression &files, const QString &what, QString *error);

private:
    struct Identity {
        QString canonical;  // the full path with every link resolved, or as it would be
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        bool Same(const Identity &other) const;
    };
    struct Target {
        Identity identity;
        QString path, what;
    };
    struct Folder {
        QString canonical, path, what;
        QRegularExpression files;
    };
    static Identity IdentityOf(const QString &path);
    // The input, target or folder already added that `identity` would be, as a message; empty when none.
    QString Clash(const Identity &identity, const QString &path, const QString &what) const;

    bool overwrite_;
    QList<Identity> inputs_;
    QStringList inputPaths_;
    QList<Target> targets_;
    QList<Folder> folders_;
};

// A file written whole or not at all: Open checks the target (InspectOutput) and makes the
// temporary file, Append adds to it, Commit puts it in place. A file never committed is removed
// with the object.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool Open(const QString &path, QString *error);
    // Starts the write-back of what it adds, so that little is left for the sync at the end.
    bool Append(const char *data, qsizetype size, QString *error);
    bool Append(const QByteArray &bytes, QString *error) { return Append(bytes.constData(), bytes.size(), error); }
    // Syncs the file, renames it over the target and syncs the folder.
    bool Commit(QString *error);

private:
    bool Fail(int reason, QString *error);
    void Discard();

    QString path_;
    QByteArray target_, folder_, temporary_;
    int fd_ = -1;
    off_t written_ = 0;
    int slot_ = -1;  // in the list of temporary files removed on a signal
};

// `bytes` as the whole file at `path` (a preset, a settings file, an animation). False and
// `error`; the target is then as it was.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error);

// Removes the temporary files of this process on SIGTERM, SIGHUP, SIGINT and SIGPIPE before the
// signal ends it as it would have; a signal ignored when the program started stays ignored.
void InstallTemporaryCleanup();

// Removes from these folders the temporary files of processes that have ended (their id is gone,
// or belongs to a process started at another time). Files of running processes, of another
// user, and names that do not carry a process are left alone.
void RemoveTemporariesOfEndedProcesses(const QStringList &folders);

}  // namespace host

#endif
