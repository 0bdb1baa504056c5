// Driving a module's tool window from the host in the same process: finding the window and its
// controls by object name, setting them through their ordinary Qt API so that the panel reacts as
// if a user had done it, and clicking "Run". What a control is and which values it takes come
// from the effect library's control table when the window follows it, as this project's module's
// window does, and from the widgets of any other module's window (ControlFacts.h).
#ifndef MORVALEN_HOST_PANEL_AUTOMATION_H
#define MORVALEN_HOST_PANEL_AUTOMATION_H

#include "PanelSettings.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace host {

class PanelAutomation {
public:
    static constexpr const char *kWindowName = "frmMorvalen";

    // The tool window a module opened: the top-level widget named frmMorvalen that was not among
    // `before`, or the last such widget when all were there already. Null when there is none.
    static QWidget *FindToolWindow(const QList<QWidget *> &before);

    explicit PanelAutomation(QWidget *window) : window_(window) {}

    bool HasWindow() const { return !window_.isNull(); }
    QWidget *Window() const { return window_; }

    // "NAME=VALUE" by the control's kind, within its range, or "NAME.PROPERTY=VALUE" for any
    // property. False and `error` for an unknown control or property, or a value the control does
    // not take.
    bool Set(const QString &assignment, QString *error);

    // Writes the window's randomSeed property.
    bool SetSeed(qint64 seed, QString *error);

    // Clicks "Run"; the module runs synchronously inside the click.
    bool ClickRun(QString *error);

    // The texts of the stage and time labels (empty when the panel has none).
    QString StageText() const;
    QString TimeText() const;

    // The window's own settings (ReadOwnSettings) as NAME=VALUE items that Set() takes back, in
    // name order. What belongs to one rule item (its semaphores, colour and "Use single color")
    // is left out.
    QStringList Settings() const;

private:
    QObject *FindControl(const QString &name) const;
    // Whether the window follows the control table; found out once.
    bool FollowsTable() const;

    QPointer<QWidget> window_;
    mutable std::optional<bool> followsTable_;
};

}  // namespace host

#endif
