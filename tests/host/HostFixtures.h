// Helpers of the host's tests: small pictures, temporary folders and running the program.
#ifndef MORVALEN_TESTS_HOST_FIXTURES_H
#define MORVALEN_TESTS_HOST_FIXTURES_H

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace host_testing {

// A Format_RGB32 picture whose pixel (x, y) (y counted from the top) is colour(x, y).
QImage MakePicture(int width, int height, const std::function<QColor(int x, int y)> &colour);

// A picture of repeatable noise.
QImage NoisePicture(int width, int height, unsigned seed);

QString SamplePath(const QString &name);

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs morvalen-host with the arguments and waits for it (at most four minutes).
ProgramRun RunHost(const QStringList &arguments);

// Whole file contents, empty when unreadable.
QByteArray ReadFile(const QString &path);
bool WriteFile(const QString &path, const QByteArray &bytes);

}  // namespace host_testing

#endif
