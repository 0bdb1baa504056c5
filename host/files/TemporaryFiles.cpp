// Temporary files: their names, the list a signal handler removes, and those left by ended processes.
#include "TemporaryFiles.h"

#include "FileNames.h"
#include "SafeWriter.h"

#include <QRandomGenerator>
#include <QSet>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// A process by its id and start time: an id alone may belong to a newer process.
struct ProcessMark {
    pid_t pid = 0;
    unsigned long long start = 0;  // 0 when unknown
};

// Field 22 of /proc/PID/stat: the start time in clock ticks after boot; 0 when unknown.
unsigned long long StartTime(pid_t pid) {
    char name[48];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    // The command name in parentheses may hold spaces and parentheses: count from the last one.
    const char *at = std::strrchr(text, ')');
    if (at == nullptr) return 0;
    for (int field = 2; field < 22; ++field) {
        at = std::strchr(at + 1, ' ');
        if (at == nullptr) return 0;
    }
    return std::strtoull(at + 1, nullptr, 10);
}

const ProcessMark &ThisProcess() {
    static const ProcessMark mark{::getpid(), StartTime(::getpid())};
    return mark;
}

// Whether the process may still be running: its id is in use by a process started when it was
// (or at an unknown time).
bool MayBeRunning(const ProcessMark &mark) {
    if (::kill(mark.pid, 0) != 0 && errno == ESRCH) return false;
    const unsigned long long start = StartTime(mark.pid);
    return start == 0 || mark.start == 0 || start == mark.start;
}

// The process a temporary file's name carries; false for a name not made by TemporaryName.
bool ParseName(const char *name, ProcessMark *mark) {
    if (std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) return false;
    const char *at = name + sizeof kTemporaryPrefix - 1;
    char *end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(at, &end, 10);
    if (end == at || *end != '-' || pid == 0 || pid > INT_MAX || errno != 0) return false;
    at = end + 1;
    const unsigned long long start = std::strtoull(at, &end, 10);
    if (end == at || *end != '-' || errno != 0) return false;
    const size_t random = std::strlen(end + 1);
    if (random == 0 || std::strspn(end + 1, "0123456789abcdef") != random) return false;
    *mark = {static_cast<pid_t>(pid), start};
    return true;
}

void RemoveStaleTemporaries(const QByteArray &folder) {
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir) return;
    const ProcessMark &self = ThisProcess();
    while (const dirent *entry = ::readdir(dir.get())) {
        ProcessMark mark;
        if (!ParseName(entry->d_name, &mark)) continue;
        if (mark.pid == self.pid && mark.start == self.start) continue;
        struct stat status {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || MayBeRunning(mark))
            continue;
        ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

// The temporary files this process has made and not yet put in place or removed. The signal
// handler reads them with lock-free atomics and plain memory only. A slot is taken round the
// list, so a name the handler may be reading is not overwritten until every other slot was used.
struct Slot {
    std::atomic<bool> claimed = false;
    std::atomic<bool> active = false;
    char path[PATH_MAX] = {};
};
constexpr unsigned kSlotCount = 256;
std::array<Slot, kSlotCount> openTemporaries;
std::atomic<unsigned> nextSlot = 0;
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::array<int, 4> kCleanupSignals = {SIGTERM, SIGHUP, SIGINT, SIGPIPE};

void RemoveOnSignal(int signal) {
    const int savedErrno = errno;
    for (const Slot &slot : openTemporaries)
        if (slot.active.load(std::memory_order_acquire)) ::unlink(slot.path);
    // The handler was reset on entry and the signal is blocked while it runs: raised again, it
    // ends the process as it would have once the handler returns.
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

QByteArray TemporaryName(const QByteArray &folder) {
    const ProcessMark &self = ThisProcess();
    char name[96];
    std::snprintf(name, sizeof name, "%s%d-%llu-%08x", kTemporaryPrefix, static_cast<int>(self.pid), self.start,
                  QRandomGenerator::global()->generate());
    return folder + '/' + name;
}

int RegisterTemporary(const QByteArray &path) {
    if (path.size() >= PATH_MAX) return -1;
    for (unsigned tries = 0; tries < kSlotCount; ++tries) {
        const unsigned index = nextSlot.fetch_add(1, std::memory_order_relaxed) % kSlotCount;
        Slot &slot = openTemporaries[index];
        bool free = false;
        if (!slot.claimed.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
        std::memcpy(slot.path, path.constData(), static_cast<size_t>(path.size()) + 1);
        slot.active.store(true, std::memory_order_release);
        return static_cast<int>(index);
    }
    return -1;
}

void ReleaseTemporary(int slot) {
    if (slot < 0) return;
    openTemporaries[static_cast<unsigned>(slot)].active.store(false, std::memory_order_release);
    openTemporaries[static_cast<unsigned>(slot)].claimed.store(false, std::memory_order_release);
}

void RemoveStaleTemporariesOnce(const QByteArray &folder) {
    static std::mutex guard;
    static QSet<QByteArray> done;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (done.contains(folder)) return;
        done.insert(folder);
    }
    RemoveStaleTemporaries(folder);
}

void RemoveTemporariesOfEndedProcesses(const QStringList &folders) {
    for (const QString &folder : folders) RemoveStaleTemporaries(NativeName(folder));
}

void InstallTemporaryCleanup() {
    for (const int signal : kCleanupSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveOnSignal;
        ::sigemptyset(&action.sa_mask);
        for (const int other : kCleanupSignals) ::sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace host
