// Reading, applying and writing presets.
#include "Preset.h"

#include "SettingsText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace host {

namespace {

// The line without its comment: '#' at the start or after a blank, outside quotes.
QString WithoutComment(const QString &line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('#') && (i == 0 || line[i - 1].isSpace())) {
            return line.left(i);
        }
    }
    return line;
}

// A value as SplitSettings reads it back: quoted where it is empty or holds blanks, quotes,
// backslashes or a '#' that would start a comment.
QString Quoted(const QString &value) {
    bool plain = !value.isEmpty();
    for (qsizetype i = 0; i < value.size() && plain; ++i) {
        const QChar c = value[i];
        plain = !c.isSpace() && c != QLatin1Char('"') && c != QLatin1Char('\\') && (c != QLatin1Char('#') || i == 0);
    }
    if (plain) return value;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString Line(const PanelSetting &setting) { return setting.name + QLatin1Char('=') + Quoted(setting.value); }

QString Key(int ruleItem, const QString &name) { return QString::number(ruleItem) + QLatin1Char('/') + name; }

}  // namespace

bool ParsePreset(const QString &text, const QString &source, Preset *preset, QString *error) {
    Preset parsed;
    parsed.source = source;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        QStringList items;
        QString why;
        if (!SplitSettings(WithoutComment(lines[i]), &items, &why)) {
            *error = QStringLiteral("%1:%2: %3").arg(source).arg(number).arg(why);
            return false;
        }
        if (items.size() > 1) {
            *error = QStringLiteral("%1:%2: one NAME=VALUE per line, not %3").arg(source).arg(number).arg(items.size());
            return false;
        }
        if (items.size() == 1) parsed.lines.append({number, items.first()});
    }
    *preset = std::move(parsed);
    return true;
}

bool ReadPresetFile(const QString &path, Preset *preset, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot read the preset: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: cannot read the preset: %2").arg(path, file.errorString());
        return false;
    }
    return ParsePreset(QString::fromUtf8(bytes), path, preset, error);
}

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
    QHash<QString, QString> initial;
    QString initialSelection;
    for (const PanelSetting &setting : defaults) {
        if (setting.name == QLatin1String(kSelectedRuleSetting))
            initialSelection = setting.value;
        else
            initial.insert(Key(setting.ruleItem, setting.name), setting.value);
    }
    const auto differs = [&](const PanelSetting &s) {
        const auto found = initial.constFind(Key(s.ruleItem, s.name));
        return found == initial.constEnd() || found.value() != s.value;
    };

    QStringList lines;
    for (const QString &line : comment) lines << (line.isEmpty() ? QStringLiteral("#") : QStringLiteral("# ") + line);
    QString selection;
    for (const PanelSetting &s : settings)
        if (s.ruleItem < 0 && s.name == QLatin1String(kSelectedRuleSetting)) selection = s.value;
    for (const PanelSetting &s : settings)
        if (s.ruleItem < 0 && s.name != QLatin1String(kSelectedRuleSetting) && differs(s)) lines << Line(s);
    QString lastSelected = initialSelection;
    for (int item = 0;; ++item) {
        QStringList own;
        bool any = false;
        for (const PanelSetting &s : settings) {
            if (s.ruleItem != item) continue;
            any = true;
            if (differs(s)) own << Line(s);
        }
        if (!any) break;
        if (own.isEmpty()) continue;
        lastSelected = QString::number(item);
        lines << QStringLiteral("%1=%2").arg(QLatin1String(kSelectedRuleSetting), lastSelected);
        lines << own;
    }
    if (!selection.isEmpty() && selection != lastSelected)
        lines << QStringLiteral("%1=%2").arg(QLatin1String(kSelectedRuleSetting), selection);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QStringList PresetAssignments(const QString &presetText) {
    Preset preset;
    QString error;
    QStringList assignments;
    if (!ParsePreset(presetText, QString(), &preset, &error)) return assignments;
    for (const PresetLine &line : preset.lines) assignments << line.assignment;
    return assignments;
}

QString FindBundledPreset(const QString &name, const QStringList &folders) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return QString();
    const QString file = name.endsWith(QLatin1String(kPresetSuffix)) ? name : name + QLatin1String(kPresetSuffix);
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

QStringList BundledPresetNames(const QStringList &folders) {
    QStringList names;
    for (const QString &folder : folders) {
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*") + QLatin1String(kPresetSuffix)}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const QString name = file.chopped(static_cast<qsizetype>(qstrlen(kPresetSuffix)));
            if (!names.contains(name)) names << name;
        }
    }
    return names;
}

}  // namespace host
