// Presets on the command line.
#include "Looks.h"

#include "EffectSettings.h"
#include "FileNames.h"
#include "SafeWriter.h"

#include <QFileInfo>

#include <cstdio>

namespace host {

namespace {

namespace effect = morvalen::effect;

// The length is passed explicitly, so the view need not end in a null byte.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// One item of a preset or of --set: checked and kept by the effect library when it names one of
// the effect's controls, set on the window straight away otherwise.
bool ApplyItem(PanelAutomation &panel, effect::Settings &settings, const QString &assignment, QString *error) {
    // Items that name no table control go straight to the window and never pass through
    // `settings`.
    if (!NamesTableControl(assignment)) return panel.Set(assignment, error);
    std::string why;
    // On refusal the library fills `why`, which becomes this item's message; the caller adds any
    // file and line prefix.
    if (settings.Set(assignment.toStdString(), &why)) return true;
    *error = QString::fromStdString(why);
    return false;
}

}  // namespace

// An existing path takes precedence over a bundled look of the same name: with a file called
// "warm" in the working folder, --preset warm reads that file. The loop stops at the first
// failure, and the presets read before it stay appended.
bool ReadPresetOptions(const HostOptions &options, QList<Preset> *presets, QString *error) {
    for (const QString &requested : options.presets) {
        Preset preset;
        if (QFileInfo::exists(requested)) {
            if (!ReadPresetFile(requested, &preset, error)) return false;
        } else if (const effect::Look *look = effect::FindLook(requested.toStdString())) {
            // The look's source becomes its name plus the preset suffix, so its errors carry a
            // file-like "NAME<suffix>:LINE:" prefix, like those of a real file.
            if (!ParsePreset(FromUtf8(look->text), FromUtf8(look->name) + QLatin1String(kPresetSuffix), &preset, error))
                return false;
        } else {
            *error =
                QStringLiteral("%1: no such preset file, and no bundled look of that name (--list-looks shows them)")
                    .arg(requested);
            return false;
        }
        presets->append(preset);
    }
    return true;
}

// Order matters: preset lines in preset order, then --set items, so a later item overrides an
// earlier one for the same control. The window gets the result before anything is saved.
int ApplySettingOptions(PanelAutomation &panel, const HostOptions &options, const QList<Preset> &presets,
                        effect::Settings *settings, QString *error) {
    for (const Preset &preset : presets) {
        for (const PresetLine &line : preset.lines) {
            QString why;
            if (!ApplyItem(panel, *settings, line.assignment, &why)) {
                *error = QStringLiteral("%1:%2: %3").arg(preset.source).arg(line.line).arg(why);
                return kExitUsage;
            }
        }
    }
    for (const QString &assignment : options.assignments)
        if (!ApplyItem(panel, *settings, assignment, error)) return kExitUsage;
    if (!HandToWindow(panel, *settings, error)) return kExitUsage;
    if (options.savePreset.isEmpty()) return kExitOk;

    const std::string comment[] = {"Image Morvalen preset: the tool window's settings that differ from its defaults.",
                                   "Use it with: morvalen-host --batch --preset FILE IN... -o OUT"};
    // A default-constructed Settings is passed as the baseline to compare against.
    const QString text = QString::fromStdString(effect::PresetText(*settings, effect::Settings(), comment));
    // The preset is the only file written here, and a failure to write it is an output error, not
    // a usage error.
    return WriteWholeFile(options.savePreset, text.toUtf8(), error) ? kExitOk : kExitOutput;
}

int ListLooks() {
    const std::span<const effect::Look> looks = effect::Looks();
    // An empty table means no looks were built in; asking for them is then a usage error.
    if (looks.empty()) {
        std::fprintf(stderr, "morvalen-host: this program was built without bundled looks\n");
        return kExitUsage;
    }
    for (const effect::Look &look : looks)
        std::printf("%-22s %s\n", qPrintable(FromUtf8(look.name)), qPrintable(FromUtf8(look.summary)));
    return kExitOk;
}

}  // namespace host
