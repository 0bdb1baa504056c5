// The tool window's settings as the editor keeps them: --set items that turn a window at its
// defaults into the one read, in the order a preset holds them (File > "Save preset..." writes
// the same lines). The editor keeps the window's settings as it closed and those of the last run
// this way, in the session and in its settings file (EditorSettings.h).
#ifndef MORVALEN_HOST_LAST_SETTINGS_H
#define MORVALEN_HOST_LAST_SETTINGS_H

#include "PanelSettings.h"

#include <QList>
#include <QStringList>

class QWidget;

namespace host {

// The items that turn a window holding `defaults` (ReadSettings of a new window) into `window`.
QStringList SettingsItems(QWidget *window, const QList<PanelSetting> &defaults);

// Sets the window's controls item by item, as --set does; an item the window refuses is left
// out and named in `refused` (the window's words). True when every item was taken.
bool ApplySettingsItems(QWidget *window, const QStringList &items, QStringList *refused);

// Puts every setting of the window back to `defaults`.
void ResetToDefaults(QWidget *window, const QList<PanelSetting> &defaults);

}  // namespace host

#endif
