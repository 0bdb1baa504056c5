// Finding the files the editor ships with.
#include "SharedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <initializer_list>

namespace host {

namespace {

// The first of `places` that exists, each relative to the program's folder unless absolute.
QString FirstThere(std::initializer_list<const char *> places) {
    const QDir program(QCoreApplication::applicationDirPath());
    for (const char *place : places) {
        const QString path = QDir::cleanPath(program.filePath(QString::fromUtf8(place)));
        if (QFileInfo::exists(path)) return path;
    }
    return QString();
}

}  // namespace

QString BundledPresetsFolder() {
    return FirstThere({MORVALEN_DATA_DIR_FROM_PROGRAM "/presets", MORVALEN_SOURCE_DIR "/presets"});
}

QString GuideFile() {
    return FirstThere({MORVALEN_DOC_DIR_FROM_PROGRAM "/host-guide.md", MORVALEN_SOURCE_DIR "/docs/host-guide.md"});
}

}  // namespace host
