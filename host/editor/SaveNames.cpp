/*
 * Builds the name Save As proposes for a result beside its picture, and tells whether a path's
 * write format takes a quality setting; both go by WriteFormatFor.
 */
#include "SaveNames.h"

#include "PictureFiles.h"

#include <QDir>
#include <QFileInfo>

namespace host {

namespace {
const QString kPaintedMark = QStringLiteral("-painted");
}

QString ProposedSaveName(const QString &original) {
    if (original.isEmpty()) return {};
    const QFileInfo info(original);
    QString suffix = info.suffix();
    // A suffix that WriteFormatFor gives no format for is replaced by png, and the base name is
    // kept.
    if (WriteFormatFor(original).isEmpty()) suffix = QStringLiteral("png");
    QString base = info.completeBaseName();
    if (!base.endsWith(kPaintedMark)) base += kPaintedMark;
    return info.dir().filePath(base + QLatin1Char('.') + suffix);
}

bool TakesQuality(const QString &path) {
    const QString format = WriteFormatFor(path);
    return format == QLatin1String("jpg") || format == QLatin1String("jpeg") || format == QLatin1String("webp");
}

}  // namespace host
