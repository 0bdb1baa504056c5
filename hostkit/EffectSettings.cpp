// Handing the effect's settings to a tool window.
#include "EffectSettings.h"

#include "morvalen/EffectControls.h"

namespace host {

bool NamesTableControl(const QString &assignment) {
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    // The target is the text before the first '=', trimmed, or all of it without one; its name
    // ends at the first '.', so " listSack.currentRow=2" names "listSack".
    const QString target = assignment.left(equals < 0 ? assignment.size() : equals).trimmed();
    const QString name =
        target.left(target.indexOf(QLatin1Char('.')) < 0 ? target.size() : target.indexOf(QLatin1Char('.')));
    return morvalen::effect::FindControl(name.toStdString()) != nullptr;
}

bool HandToWindow(PanelAutomation &panel, const morvalen::effect::Settings &settings, QString *error) {
    // A default-built Settings, against which only the lines differing from it are handed over;
    // the first refusal stops the rest.
    const morvalen::effect::Settings defaults;
    for (const std::string &item :
         morvalen::effect::PresetAssignments(morvalen::effect::PresetText(settings, defaults)))
        if (!panel.Set(QString::fromStdString(item), error)) return false;
    return true;
}

}  // namespace host
