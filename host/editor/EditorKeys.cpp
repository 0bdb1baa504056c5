// The editor's keys from either window.
#include "EditorKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace host {

EditorKeys::EditorKeys(QWidget *editor, std::function<QWidget *()> toolWindow, std::function<void(bool)> showOriginal,
                       QList<QKeySequence> editorKeys)
    : editor_(editor),
      toolWindow_(std::move(toolWindow)),
      showOriginal_(std::move(showOriginal)),
      editorKeys_(std::move(editorKeys)) {
    // Installed on the application, so this filter sees every event for every object before
    // delivery; the destructor removes it again, so it lasts exactly as long as this object.
    QCoreApplication::instance()->installEventFilter(this);
}

EditorKeys::~EditorKeys() { QCoreApplication::instance()->removeEventFilter(this); }

bool EditorKeys::InOurWindows(QObject *watched, bool toolWindowOnly) const {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget == nullptr) return false;
    QWidget *window = widget->window();
    // The tool window is asked for on each event, since it can come and go; a null result never
    // matches, because window() always gives a widget.
    if (window == toolWindow_()) return true;
    // editor_ is a QPointer, so once the editor is destroyed it compares as null and only the tool
    // window counts.
    return !toolWindowOnly && window == editor_;
}

bool EditorKeys::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The static_cast below is valid only for these three event types.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Backslash && type != QEvent::ShortcutOverride && InOurWindows(watched, false)) {
        // A press with modifiers goes on to its own shortcut. A release is still consumed whatever
        // the modifiers, so showOriginal_ gets its false.
        if (type == QEvent::KeyPress && key->modifiers() != Qt::NoModifier) return false;  // Ctrl+\ and the like
        // Auto-repeats of a held backslash are swallowed without a call, so showOriginal_ hears
        // one true on the press and one false on the release.
        if (!key->isAutoRepeat()) showOriginal_(type == QEvent::KeyPress);
        return true;
    }
    // Only in the tool window. Consuming the ignored ShortcutOverride keeps the focused field from
    // claiming the key, so Qt passes it to the shortcut map and the editor's action.
    if (type == QEvent::ShortcutOverride && InOurWindows(watched, true) &&
        editorKeys_.contains(QKeySequence(key->keyCombination()))) {
        // Not claimed: the key goes to the editor's shortcut.
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace host
