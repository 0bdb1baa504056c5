// The tool window's settings as --set items.
#include "LastSettings.h"

#include "PanelAutomation.h"
#include "Preset.h"

namespace host {

QStringList SettingsItems(QWidget *window, const QList<PanelSetting> &defaults) {
    // The window's current reading is set against defaults as preset text, then split into --set
    // items.
    return PresetAssignments(PresetText(ReadSettings(window), defaults));
}

bool ApplySettingsItems(QWidget *window, const QStringList &items, QStringList *refused) {
    PanelAutomation panel(window);
    // Refusals are appended, not cleared. Success compares the count before and after, so earlier
    // entries don't count.
    const qsizetype before = refused->size();
    for (const QString &item : items) {
        QString error;
        // A refused item doesn't stop the rest.
        if (!panel.Set(item, &error)) *refused << error;
    }
    return refused->size() == before;
}

void ResetToDefaults(QWidget *window, const QList<PanelSetting> &defaults) {
    QStringList ignored;
    // The arguments are swapped from SettingsItems: the items take the window's current settings
    // back to defaults. Refusals are dropped.
    ApplySettingsItems(window, PresetAssignments(PresetText(defaults, ReadSettings(window))), &ignored);
}

}  // namespace host
