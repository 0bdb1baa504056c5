// Presets on the command line: --preset (a file, or a bundled look by name), --save-preset and
// --list-looks. Bundled looks are the .preset files of presets/: next to the program, in
// ../share/morvalen/presets from it, then in the source tree this program was built from.
#ifndef MORVALEN_HOST_LOOKS_H
#define MORVALEN_HOST_LOOKS_H

#include "CommandLine.h"
#include "PanelAutomation.h"
#include "Preset.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace host {

// The folders searched for bundled looks, in order.
QStringList LookFolders();

// Reads every --preset before a module is loaded: a file that exists, else a bundled look of that
// name. False and `error` (naming the file and line) for one that is missing or not well formed.
bool ReadPresetOptions(const HostOptions &options, QList<Preset> *presets, QString *error);

// Applies the presets, then --set, then writes --save-preset. Returns the exit code: kExitUsage
// (with `error` naming the preset file and line, or the --set item) for a setting the window
// refuses, kExitOutput when the preset cannot be written.
int ApplySettingOptions(PanelAutomation &panel, const HostOptions &options, const QList<Preset> &presets,
                        const QList<PanelSetting> &defaults, QString *error);

// --list-looks: each bundled look with the first line of its comment, on standard output.
int ListLooks();

}  // namespace host

#endif
