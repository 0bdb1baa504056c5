// Presets on the command line.
#include "Looks.h"

#include "FileNames.h"
#include "SafeWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace host {

namespace {

// The first comment line of a preset file: what the look shows.
QString Summary(const QString &path) {
    // Reads until the first line that is neither blank nor a comment. The first "#" line with text
    // after the mark is the summary, so a bare "#" is skipped. An unreadable file or one with no
    // such line gives an empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            const QString text = line.mid(1).trimmed();
            if (!text.isEmpty()) return text;
        } else if (!line.isEmpty()) {
            break;
        }
    }
    return QString();
}

}  // namespace

// Lists the candidates without checking that they exist; cleanPath folds the "/.." so the second
// folder is shown as a plain path in messages.
QStringList LookFolders() {
    const QString program = QCoreApplication::applicationDirPath();
    QStringList folders{program + QStringLiteral("/presets"),
                        QDir::cleanPath(program + QStringLiteral("/../share/morvalen/presets"))};
#ifdef MORVALEN_SOURCE_PRESETS
    folders << QStringLiteral(MORVALEN_SOURCE_PRESETS);
#endif
    return folders;
}

bool ReadPresetOptions(const HostOptions &options, QList<Preset> *presets, QString *error) {
    for (const QString &requested : options.presets) {
        QString path = requested;
        // A file that exists wins over a bundled look of the same name; a relative name is looked
        // up from the current directory.
        if (!QFileInfo::exists(path)) {
            path = FindBundledPreset(requested, LookFolders());
            if (path.isEmpty()) {
                *error = QStringLiteral(
                             "%1: no such preset file, and no bundled look of that name (--list-looks shows them)")
                             .arg(requested);
                return false;
            }
        }
        Preset preset;
        // Stops at the first preset that does not read. The presets read before it stay appended
        // to `presets`.
        if (!ReadPresetFile(path, &preset, error)) return false;
        presets->append(preset);
    }
    return true;
}

// The presets apply in command-line order and then each --set, so a later value for the same
// control overrides an earlier one. The first refusal ends it, and what came before it has already
// taken effect.
int ApplySettingOptions(PanelAutomation &panel, const HostOptions &options, const QList<Preset> &presets,
                        const QList<PanelSetting> &defaults, QString *error) {
    for (const Preset &preset : presets)
        if (!ApplyPreset(panel, preset, error)) return kExitUsage;
    for (const QString &assignment : options.assignments)
        if (!panel.Set(assignment, error)) return kExitUsage;
    if (options.savePreset.isEmpty()) return kExitOk;

    QStringList comment{
        QStringLiteral("Image Morvalen preset: the tool window's settings that differ from its defaults."),
        QStringLiteral("Use it with: morvalen-host --batch --preset FILE IN... -o OUT")};
    // The preset holds the window's settings as they are after the presets and --set items were
    // applied, measured against `defaults`.
    const QString text = PresetText(ReadSettings(panel.Window()), defaults, comment);
    return WriteWholeFile(options.savePreset, text.toUtf8(), error) ? kExitOk : kExitOutput;
}

int ListLooks() {
    const QStringList folders = LookFolders();
    const QStringList names = BundledPresetNames(folders);
    // No look found in any folder counts as a usage error, and the message lists every folder that
    // was searched.
    if (names.isEmpty()) {
        std::fprintf(stderr, "morvalen-host: no bundled looks found; looked in %s\n",
                     qPrintable(folders.join(QStringLiteral(", "))));
        return kExitUsage;
    }
    for (const QString &name : names)
        std::printf("%-22s %s\n", qPrintable(name), qPrintable(Summary(FindBundledPreset(name, folders))));
    return kExitOk;
}

}  // namespace host
