#include "HostFixtures.h"

#include <QFile>
#include <QProcess>

#include <random>

namespace host_testing {

QImage MakePicture(int width, int height, const std::function<QColor(int x, int y)> &colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixelColor(x, y, colour(x, y));
    return picture;
}

QImage NoisePicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    return MakePicture(width, height, [&](int, int) { return QColor(byte(random), byte(random), byte(random)); });
}

QString SamplePath(const QString &name) { return QStringLiteral(SAMPLES_DIR "/") + name; }

ProgramRun RunHost(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(HOST_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(did not finish)");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace host_testing
