// Presets on the command line: --preset (a file, or a bundled look by name), --save-preset and
// --list-looks. The bundled looks are built into the effect library (morvalen/EffectControls.h).
// Settings are checked and kept by the effect library before the module's tool window gets them.
#ifndef MORVALEN_HOST_LOOKS_H
#define MORVALEN_HOST_LOOKS_H

#include "CommandLine.h"
#include "PanelAutomation.h"
#include "Preset.h"

#include "morvalen/EffectControls.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace host {

// Reads every --preset before a module is loaded: a file that exists, else a bundled look of that
// name. False and `error` (naming the file and line) for one that is missing or not well formed.
bool ReadPresetOptions(const HostOptions &options, QList<Preset> *presets, QString *error);

// Applies the presets, then --set, to `settings` (from the window's defaults), setting the
// window's own properties and other controls the effect does not have on the way; then writes
// --save-preset. Returns the exit code: kExitUsage (with `error` naming the preset file and line,
// or the --set item) for a setting refused, kExitOutput when the preset cannot be written.
int ApplySettingOptions(PanelAutomation &panel, const HostOptions &options, const QList<Preset> &presets,
                        morvalen::effect::Settings *settings, QString *error);

// --list-looks: each bundled look with the first line of its comment, on standard output.
int ListLooks();

}  // namespace host

#endif
