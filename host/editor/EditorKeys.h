// The editor's keys wherever the user types them: in the editor and in the module's tool window,
// which has the focus after every Run. Installed on the application for the editor's lifetime.
// - Holding backslash shows the picture as it was opened (PictureView::SetShowOriginal).
// - The undo and redo keys stay the editor's: a number or text field of the tool window that has
//   the focus would take them for its own editing, so it is not asked.
// The editor's menu actions with these keys use Qt::ApplicationShortcut.
#ifndef MORVALEN_HOST_EDITOR_KEYS_H
#define MORVALEN_HOST_EDITOR_KEYS_H

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace host {

class EditorKeys : public QObject {
public:
    // `editor` and the tool window `toolWindow` gives (null when none) are where keys count;
    // `showOriginal` is told when backslash goes down and up; `editorKeys` are the keys no field
    // of the tool window may take from the editor.
    EditorKeys(QWidget *editor, std::function<QWidget *()> toolWindow, std::function<void(bool)> showOriginal,
               QList<QKeySequence> editorKeys);
    ~EditorKeys() override;
    EditorKeys(const EditorKeys &) = delete;
    EditorKeys &operator=(const EditorKeys &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the event goes to a widget of the editor or of the tool window (the window
    // system's delivery to the window itself comes before that and is left alone).
    bool InOurWindows(QObject *watched, bool toolWindowOnly) const;

    QPointer<QWidget> editor_;
    std::function<QWidget *()> toolWindow_;
    std::function<void(bool)> showOriginal_;
    QList<QKeySequence> editorKeys_;
};

}  // namespace host

#endif
