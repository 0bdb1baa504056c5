// What the editor keeps from one session to the next, in one file in the user's configuration
// folder ($XDG_CONFIG_HOME/morvalen-host/editor.json, QStandardPaths' configuration location):
// the tool window's settings as it closed, those of the last run, the pictures opened last, the
// quality of the last JPEG or WebP save and the folder of the last preset.
//
// The file is JSON, written whole through the safe writer. Reading never fails: a missing file
// gives an empty state, and a file that cannot be read, is not JSON, holds a value of the wrong
// kind or a setting the effect refuses gives an empty state and the reason, which the editor
// reports once; the next write replaces it.
#ifndef MORVALEN_HOST_EDITOR_SETTINGS_H
#define MORVALEN_HOST_EDITOR_SETTINGS_H

#include <QString>
#include <QStringList>

#include <optional>

namespace host {

struct EditorState {
    // --set items that turn a tool window at its defaults into the one that closed (a preset's
    // lines, as File > "Save preset..." writes them).
    QStringList toolWindow;
    // The same for the settings the last run started with, Effects > "... (last settings)"; none
    // before the first run.
    std::optional<QStringList> lastRun;
    QStringList recentFiles;     // newest first, at most kMaxRecentFiles
    std::optional<int> quality;  // of the last JPEG or WebP save, 0 to 100
    QString presetFolder;        // where the last preset was loaded from or saved to

    bool operator==(const EditorState &) const = default;
};

inline constexpr int kMaxRecentFiles = 10;

// Where the editor keeps its state: editor.json in the morvalen-host folder of the user's
// configuration folder.
QString EditorSettingsPath();

// The state kept in `path`; empty when there is none. A file that is there but cannot be taken
// sets `problem` (naming the file and the reason) and gives an empty state.
EditorState ReadEditorSettings(const QString &path, QString *problem);

// Writes `state` to `path` (its folder made when missing) through the safe writer. False and
// `error` when it cannot be written; the file is then as it was.
bool WriteEditorSettings(const QString &path, const EditorState &state, QString *error);

// `path` at the front of `recent`, once, the list cut to kMaxRecentFiles.
QStringList WithRecentFile(QStringList recent, const QString &path);

}  // namespace host

#endif
