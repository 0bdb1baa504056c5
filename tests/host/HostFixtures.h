// Helpers of the host's tests: small pictures, temporary folders and running the program.
#ifndef MORVALEN_TESTS_HOST_FIXTURES_H
#define MORVALEN_TESTS_HOST_FIXTURES_H

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace host_testing {

// A Format_RGB32 picture whose pixel (x, y) (y counted from the top) is colour(x, y).
QImage MakePicture(int width, int height, const std::function<QColor(int x, int y)> &colour);

// A picture of repeatable noise.
QImage NoisePicture(int width, int height, unsigned seed);

// The picture Qt's reader makes of `bytes` in `format` ("png", "ppm"): what the host's own
// decoders and encoder are held to.
QImage ReadByQt(const QByteArray &bytes, const char *format);

QString SamplePath(const QString &name);

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs morvalen-host with the arguments and waits for it (at most four minutes).
ProgramRun RunHost(const QStringList &arguments);
// The same with these environment variables set ("NAME=VALUE") or removed ("NAME").
ProgramRun RunHost(const QStringList &arguments, const QStringList &environment);
// Runs a /bin/sh script with the arguments as $1, $2, ...; $HOST is morvalen-host.
ProgramRun RunShell(const QString &script, const QStringList &arguments);

// morvalen-host started in the background with every signal at its default, as a shell starts a
// program in the foreground, and these environment variables ("NAME=VALUE") added; its standard
// output and error go to the file `messages`. Killed and waited for if the test has not.
class StartedHost {
public:
    StartedHost(const QStringList &arguments, const QStringList &environment, const QString &messages);
    ~StartedHost();
    StartedHost(const StartedHost &) = delete;
    StartedHost &operator=(const StartedHost &) = delete;

    int Pid() const { return pid_; }
    // The status waitpid gives; `peakKilobytes`, when given, receives the most memory it held.
    int Wait(long *peakKilobytes = nullptr);

private:
    int pid_ = -1;
    bool waited_ = false;
};

// A GIF file of the picture's grey levels (any format; 256 grey palette entries), written with
// uncompressed LZW codes so that tests can cut and damage it at known places.
QByteArray GifFile(const QImage &picture);

// The suffixes the host writes here (png, jpg, bmp, tif, webp as Qt's plug-ins allow).
QStringList WritableSuffixesOfHost();

// Whole file contents, empty when unreadable.
QByteArray ReadFile(const QString &path);
bool WriteFile(const QString &path, const QByteArray &bytes);

}  // namespace host_testing

#endif
