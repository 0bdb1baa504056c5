// The effect's settings between a host and a module's tool window. A host checks and keeps
// settings with the effect library (morvalen/EffectControls.h): --set items, presets and looks are
// taken or refused there, in the window's own words, before any module runs. It then hands the
// settings to the window, which starts from its defaults, as the few lines that differ from them.
// Items naming a control the table does not hold (a label, a property of the window itself, or a
// control of another module) go to the window as they are.
#ifndef MORVALEN_HOST_EFFECT_SETTINGS_H
#define MORVALEN_HOST_EFFECT_SETTINGS_H

#include "PanelAutomation.h"

#include "morvalen/EffectControls.h"

#include <QString>

namespace host {

// Whether a NAME=VALUE or NAME.PROPERTY=VALUE item names a control of the effect's control table.
bool NamesTableControl(const QString &assignment);

// Sets the controls of a window that holds its defaults to `settings`: each item of
// PresetText(settings, defaults), in order. False and `error` (the window's words) at the first
// item the window refuses.
bool HandToWindow(PanelAutomation &panel, const morvalen::effect::Settings &settings, QString *error);

}  // namespace host

#endif
