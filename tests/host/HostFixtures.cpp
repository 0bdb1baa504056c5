/*
 * Supplies helpers the host tests share: they build pictures in memory, run the host program or a
 * shell script to completion, start the host in the background and wait for it, and read, write
 * and hand-encode image files. RunHost and RunShell both go through Run, which waits for the child
 * and collects its exit code and output. StartedHost is the background path instead. It spawns the
 * host with posix_spawn, sends its output to a file, and must be waited on by Wait or its
 * destructor, which kills the child first. GifFile writes a greyscale GIF byte by byte, so a test
 * gets a valid GIF without relying on a GIF writer being installed.
 */
#include "HostFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>

#include <cerrno>
#include <random>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace host_testing {

QImage MakePicture(int width, int height, const std::function<QColor(int x, int y)> &colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixelColor(x, y, colour(x, y));
    return picture;
}

QImage ReadByQt(const QByteArray &bytes, const char *format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is forced rather than guessed from the bytes. On failure read() returns a null
    // QImage.
    return QImageReader(&buffer, format).read();
}

// The generator is seeded per call, so the same seed and size give the same noise within one
// build.
QImage NoisePicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    return MakePicture(width, height, [&](int, int) { return QColor(byte(random), byte(random), byte(random)); });
}

QString SamplePath(const QString &name) { return QStringLiteral(SAMPLES_DIR "/") + name; }

namespace {

// Each environment entry is "NAME=value" to set a variable or a bare "NAME" to remove it; for
// example "HOME" drops HOME from the child's environment. HOST is always set to the host program's
// path before these are applied, so a shell script can call it.
ProgramRun Run(const QString &program, const QStringList &arguments, const QStringList &environment) {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("HOST"), QStringLiteral(HOST_PROGRAM));
    for (const QString &setting : environment) {
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        if (equals < 0)
            variables.remove(setting);
        else
            variables.insert(setting.left(equals), setting.mid(equals + 1));
    }
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    ProgramRun run;
    // The child gets 240 seconds. After a timeout it is killed and reaped, and err holds only the
    // marker text; out and the exit code are not filled in.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(did not finish)");
        return run;
    }
    // A crash or a signal gives -1, so a test cannot mistake it for a program's own exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

}  // namespace

ProgramRun RunHost(const QStringList &arguments) { return Run(QStringLiteral(HOST_PROGRAM), arguments, {}); }

ProgramRun RunHost(const QStringList &arguments, const QStringList &environment) {
    return Run(QStringLiteral(HOST_PROGRAM), arguments, environment);
}

ProgramRun RunShell(const QString &script, const QStringList &arguments) {
    // The "sh" word becomes $0, so the caller's arguments arrive in the script as $1, $2 and
    // onward.
    return Run(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + arguments,
               {});
}

StartedHost::StartedHost(const QStringList &arguments, const QStringList &environment, const QString &messages) {
    // argv and envp are built only after words and variables are complete, so the pointers taken
    // from data() stay valid until posix_spawn returns.
    std::vector<QByteArray> words{QByteArrayLiteral(HOST_PROGRAM)};
    for (const QString &argument : arguments) words.push_back(QFile::encodeName(argument));
    std::vector<QByteArray> variables;
    for (char **variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
    // Extra settings are appended after the inherited environment and are never removed from it.
    for (const QString &setting : environment) variables.push_back(setting.toUtf8());
    std::vector<char *> argv, envp;
    for (QByteArray &word : words) argv.push_back(word.data());
    for (QByteArray &variable : variables) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray log = QFile::encodeName(messages);
    // stdin reads /dev/null, stdout truncates or creates the messages file, and stderr is a copy
    // of stdout, so both streams land in that one file in write order.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // All signals go back to their default handling and the mask is emptied. Otherwise the child
    // would inherit ignored or blocked signals from the test process, and the SIGKILL-free
    // shutdowns tests rely on could behave differently.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // pid_ is set only on success, and the destructor skips any pid that is not positive.
    if (posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
}

StartedHost::~StartedHost() {
    // A child that was already waited for is not killed again. Otherwise it gets SIGKILL and is
    // reaped, so no zombie outlives the object.
    if (pid_ <= 0 || waited_) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

int StartedHost::Wait(long *peakKilobytes) {
    int status = 0;
    struct rusage usage {};
    // The wait is retried when a signal interrupts it. The raw wait status is returned for the
    // caller to take apart, and ru_maxrss is the child's peak resident size.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    waited_ = true;
    if (peakKilobytes != nullptr) *peakKilobytes = usage.ru_maxrss;
    return status;
}

QStringList WritableSuffixesOfHost() {
    QStringList suffixes;
    // Only suffixes this test process can write are kept, in the listed order.
    for (const char *suffix : {"png", "jpg", "bmp", "tif", "webp"})
        if (QImageWriter::supportedImageFormats().contains(suffix)) suffixes << QString::fromLatin1(suffix);
    return suffixes;
}

QByteArray GifFile(const QImage &picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray file("GIF89a");
    const auto word = [&](int value) {
        file += static_cast<char>(value & 0xFF);
        file += static_cast<char>(value >> 8 & 0xFF);
    };
    word(grey.width());
    word(grey.height());
    file += '\xF7';  // a global palette of 256 entries
    file += '\0';
    file += '\0';
    // Entry n of the palette is grey level n, so each pixel's code is simply its grey byte.
    for (int level = 0; level < 256; ++level) file += QByteArray(3, static_cast<char>(level));
    file += ',';
    word(0);
    word(0);
    word(grey.width());
    word(grey.height());
    // A zero packed byte: no local palette and no interlacing.
    file += '\0';
    file += '\x08';  // minimum code size 8: 9-bit codes, a clear code (256) before they would grow
    std::vector<int> codes;
    // Starting at 254 makes the very first code a clear. After that a clear follows every 254
    // pixels, keeping the decoder's table below 512 entries so every code stays 9 bits wide.
    int sinceClear = 254;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            if (sinceClear == 254) codes.push_back(256), sinceClear = 0;
            codes.push_back(grey.constScanLine(y)[x]);
            ++sinceClear;
        }
    codes.push_back(257);
    QByteArray data;
    unsigned bits = 0, count = 0;
    for (const int code : codes) {
        bits |= static_cast<unsigned>(code) << count;
        // Codes are packed least significant bit first. For example, the first clear code 256 sets
        // bits to 256 and count to 9. That emits the byte 0x00 and leaves one bit pending for the
        // next code.
        for (count += 9; count >= 8; count -= 8, bits >>= 8) data += static_cast<char>(bits & 0xFF);
    }
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    // The LZW data is cut into sub-blocks of at most 255 bytes, each preceded by its length. The
    // zero byte after the loop ends the image and ';' ends the file.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        file += static_cast<char>(block.size());
        file += block;
    }
    file += '\0';
    file += ';';
    return file;
}

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    // An unreadable file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // Success requires that every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace host_testing
