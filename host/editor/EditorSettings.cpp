// The editor's state between sessions: its file, read and written.
#include "EditorSettings.h"

#include "EffectSettings.h"
#include "SafeWriter.h"

#include "morvalen/EffectControls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <string>

namespace host {

namespace {

// 1 << 20 = 1,048,576 bytes. It caps both the size check and the read.
constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

// The keys of the file.
constexpr char kToolWindow[] = "toolWindow";
constexpr char kLastRun[] = "lastRun";
constexpr char kRecentFiles[] = "recentFiles";
constexpr char kQuality[] = "quality";
constexpr char kPresetFolder[] = "presetFolder";

// The strings of an array; false for anything else.
bool Strings(const QJsonValue &value, QStringList *strings) {
    // A missing key counts as an empty list. The caller checks lastRun's presence separately to
    // tell missing from [].
    if (value.isUndefined()) return true;
    if (!value.isArray()) return false;
    for (const QJsonValue &item : value.toArray()) {
        // One non-string item refuses the whole array. Strings already appended stay, but the
        // caller then discards the state.
        if (!item.isString()) return false;
        *strings << item.toString();
    }
    return true;
}

// Settings items the effect takes one after the other from its defaults; items naming no
// control of the effect (another module's) go by. Empty when all are taken, else why not.
QString SettingsProblem(const QStringList &items) {
    // A fresh Settings, so each list is checked from the effect's defaults with its items applied
    // in order.
    morvalen::effect::Settings settings;
    for (const QString &item : items) {
        // Checked before the control lookup, so an item naming an unknown control must still have
        // the NAME=VALUE form.
        if (!item.contains(QLatin1Char('='))) return QStringLiteral("\"%1\" is not NAME=VALUE").arg(item);
        if (!NamesTableControl(item)) continue;
        std::string error;
        // The first refusal ends the check, with the effect's own message.
        if (!settings.Set(item.toStdString(), &error)) return QString::fromStdString(error);
    }
    return QString();
}

}  // namespace

QString EditorSettingsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("morvalen-host/editor.json"));
}

EditorState ReadEditorSettings(const QString &path, QString *problem) {
    // Any refusal sets problem and throws away everything read so far.
    const auto refuse = [&](const QString &why) {
        *problem = QStringLiteral("%1: %2; the editor starts from its defaults").arg(path, why);
        return EditorState{};
    };
    const QFileInfo info(path);
    // A missing file gives the empty state and leaves problem untouched. A dangling symlink is not
    // skipped here; isFile() then refuses it.
    if (!info.exists() && !info.isSymLink()) return {};
    if (!info.isFile()) return refuse(QStringLiteral("not a regular file"));
    // Checked before opening. The read below is capped too, so a file that grew in between is cut
    // short and fails to parse.
    if (info.size() > kMaxSettingsFileBytes) return refuse(QStringLiteral("larger than a settings file can be"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxSettingsFileBytes), &parse);
    if (parse.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("damaged (%1 at byte %2)").arg(parse.errorString()).arg(parse.offset));
    if (!document.isObject()) return refuse(QStringLiteral("damaged (not a JSON object)"));

    const QJsonObject object = document.object();
    EditorState state;
    const QJsonValue quality = object.value(QLatin1String(kQuality));
    const QJsonValue presetFolder = object.value(QLatin1String(kPresetFolder));
    // A missing quality is fine. A present one must be a JSON number from 0 to 100: 85 is taken,
    // while 150 or "85" refuses the file.
    const bool qualityTaken =
        quality.isUndefined() || (quality.isDouble() && quality.toInt(-1) >= 0 && quality.toInt(-1) <= 100);
    const QJsonValue lastRun = object.value(QLatin1String(kLastRun));
    QStringList lastRunItems;
    // Every value's kind is checked before any content, and one wrong kind refuses the whole file.
    if (!Strings(object.value(QLatin1String(kToolWindow)), &state.toolWindow) || !Strings(lastRun, &lastRunItems) ||
        !Strings(object.value(QLatin1String(kRecentFiles)), &state.recentFiles) || !qualityTaken ||
        !(presetFolder.isUndefined() || presetFolder.isString()))
        return refuse(QStringLiteral("damaged (a value of the wrong kind)"));
    // Only the two settings lists are checked against the effect; the recent files and the preset
    // folder are taken as they are.
    for (const QStringList *items : {&state.toolWindow, &lastRunItems})
        if (const QString why = SettingsProblem(*items); !why.isEmpty())
            return refuse(QStringLiteral("damaged (%1)").arg(why));
    // Set only when the key is present, so a stored [] gives an empty list rather than none.
    if (!lastRun.isUndefined()) state.lastRun = lastRunItems;
    if (!quality.isUndefined()) state.quality = quality.toInt();
    // A missing folder gives an empty string, since toString() of an undefined value is empty.
    state.presetFolder = presetFolder.toString();
    while (state.recentFiles.size() > kMaxRecentFiles) state.recentFiles.removeLast();
    return state;
}

bool WriteEditorSettings(const QString &path, const EditorState &state, QString *error) {
    QJsonObject object;
    object.insert(QLatin1String(kToolWindow), QJsonArray::fromStringList(state.toolWindow));
    // An absent optional is written as a missing key, so reading the file back gives nothing
    // again; the same holds for an empty preset folder.
    if (state.lastRun) object.insert(QLatin1String(kLastRun), QJsonArray::fromStringList(*state.lastRun));
    object.insert(QLatin1String(kRecentFiles), QJsonArray::fromStringList(state.recentFiles));
    if (state.quality) object.insert(QLatin1String(kQuality), *state.quality);
    if (!state.presetFolder.isEmpty()) object.insert(QLatin1String(kPresetFolder), state.presetFolder);
    // The folder is made first. If that fails, no write is tried and error comes from MakeFolders.
    return MakeFolders(QFileInfo(path).path(), error) &&
           WriteWholeFile(path, QJsonDocument(object).toJson(QJsonDocument::Indented), error);
}

QStringList WithRecentFile(QStringList recent, const QString &path) {
    // Removing before prepending keeps the path once. With [a, b, c], adding b gives [b, a, c];
    // adding an eleventh new path drops the oldest.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kMaxRecentFiles) recent.removeLast();
    return recent;
}

}  // namespace host
