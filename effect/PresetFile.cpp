// Reading a preset file: a regular file only, of a preset's size. A fifo is refused before anything
// waits on it, a device before anything reads from it.
#include "TextForms.h"
#include "morvalen/EffectControls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvalen::effect {

namespace {

// Closes a file descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Why a file of this mode is no preset, or null for a regular file.
const char *NotARegularFile(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "not a regular file (a fifo)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
    if (S_ISSOCK(mode)) return "not a regular file (a socket)";
    return "not a regular file";
}

// The system's words for an error number.
std::string SystemReason(int number) {
    char buffer[256] = {};
    return ::strerror_r(number, buffer, sizeof buffer);  // GNU: the message, in the buffer or not
}

bool Fail(std::string *error, const std::string &path, std::string_view why) {
    if (error != nullptr) *error = text::Format("%1: cannot read the preset: %2", {path, why});
    return false;
}

std::string TooLarge() {
    return text::Format("larger than %1 MB; a preset holds a few kilobytes",
                        {std::to_string(kMaxPresetFileBytes >> 20)});
}

}  // namespace

bool ReadPresetFile(const std::string &path, Preset *preset, std::string *error) {
    // Looked at before opening, so that a fifo or device is never opened; and again once open,
    // in case the name now stands for another file.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return Fail(error, path, SystemReason(errno));
    if (const char *why = NotARegularFile(status.st_mode)) return Fail(error, path, why);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return Fail(error, path, SystemReason(errno));
    if (::fstat(file.get(), &status) != 0) return Fail(error, path, SystemReason(errno));
    if (const char *why = NotARegularFile(status.st_mode)) return Fail(error, path, why);
    if (static_cast<uint64_t>(status.st_size) > kMaxPresetFileBytes) return Fail(error, path, TooLarge());

    // Room for the size the file had, and more while it grows, up to one byte more than a preset
    // may hold.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (bytes.size() > kMaxPresetFileBytes) break;
            bytes.resize(std::min(2 * bytes.size(), kMaxPresetFileBytes + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(error, path, SystemReason(errno));
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > kMaxPresetFileBytes) return Fail(error, path, TooLarge());
    bytes.resize(length);
    return ParsePreset(bytes, path, preset, error);
}

}  // namespace morvalen::effect
