// Presets between the effect library and the host's strings.
#include "Preset.h"

#include "morvalen/EffectControls.h"

#include <QFile>

#include <string>
#include <vector>

namespace host {

namespace {

namespace effect = morvalen::effect;

// toStdString and fromStdString convert as UTF-8, so names and values reach the library in UTF-8
// and come back unchanged.
std::string Utf8(const QString &text) { return text.toStdString(); }
QString FromUtf8(const std::string &text) { return QString::fromStdString(text); }

// Each line keeps its number in the source, which ApplyPreset puts into its messages; source is
// the name the caller gave.
Preset FromEffect(const effect::Preset &parsed, const QString &source) {
    Preset preset;
    preset.source = source;
    for (const effect::PresetLine &line : parsed.lines) preset.lines.append({line.line, FromUtf8(line.assignment)});
    return preset;
}

// A ruleItem of -1 passes through unchanged as the marker for the window's own settings.
std::vector<effect::SettingItem> ToEffect(const QList<PanelSetting> &settings) {
    std::vector<effect::SettingItem> items;
    for (const PanelSetting &setting : settings)
        items.push_back({setting.ruleItem, Utf8(setting.name), Utf8(setting.value)});
    return items;
}

}  // namespace

// On failure *preset is left untouched and *error gets the library's reason; both pointers must be
// non-null.
bool ParsePreset(const QString &text, const QString &source, Preset *preset, QString *error) {
    effect::Preset parsed;
    std::string why;
    if (!effect::ParsePreset(Utf8(text), Utf8(source), &parsed, &why)) {
        *error = FromUtf8(why);
        return false;
    }
    *preset = FromEffect(parsed, source);
    return true;
}

bool ReadPresetFile(const QString &path, Preset *preset, QString *error) {
    effect::Preset parsed;
    std::string why;
    // The name as the bytes the system holds; messages show it as the host shows names.
    if (!effect::ReadPresetFile(QFile::encodeName(path).toStdString(), &parsed, &why)) {
        *error = QString::fromLocal8Bit(why.data(), static_cast<qsizetype>(why.size()));
        return false;
    }
    *preset = FromEffect(parsed, path);
    return true;
}

// Lines are applied in order and it stops at the first that Set rejects, leaving the earlier ones
// applied. The error reads like "name.txt:7: reason".
bool ApplyPreset(PanelAutomation &panel, const Preset &preset, QString *error) {
    for (const PresetLine &line : preset.lines) {
        QString why;
        if (!panel.Set(line.assignment, &why)) {
            *error = QStringLiteral("%1:%2: %3").arg(preset.source).arg(line.line).arg(why);
            return false;
        }
    }
    return true;
}

QString PresetText(const QList<PanelSetting> &settings, const QList<PanelSetting> &defaults,
                   const QStringList &comment) {
    std::vector<std::string> lines;
    for (const QString &line : comment) lines.push_back(Utf8(line));
    return FromUtf8(effect::PresetText(ToEffect(settings), ToEffect(defaults), lines));
}

// The assignments come back in the order the library returns them, ready for Set.
QStringList PresetAssignments(const QString &presetText) {
    QStringList assignments;
    for (const std::string &assignment : effect::PresetAssignments(Utf8(presetText)))
        assignments << FromUtf8(assignment);
    return assignments;
}

}  // namespace host
