// Presets: the tool window's settings in a text file, in the language of --set.
//
//   # Everything after a '#' that starts a line or follows a blank is a comment.
//   rbtSeedJarvis=1
//   listSack=3,10
//   listSack.currentRow=3          # the rule item the next lines belong to
//   Shape2=0
//   shpInfectColor=#ff8000
//
// One NAME=VALUE (or NAME.PROPERTY=VALUE) per line, applied from the top down as a user would set
// the controls; a value with blanks in it goes in double quotes. A preset holds what differs from
// the window's defaults; the settings of a rule item follow the line that selects it.
//
// The language, the file reader and the writer are the effect library's (morvalen/EffectControls.h);
// here they meet the host's strings and a window driven by PanelAutomation.
#ifndef MORVALEN_HOST_PRESET_H
#define MORVALEN_HOST_PRESET_H

#include "PanelAutomation.h"
#include "PanelSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace host {

struct PresetLine {
    int line = 0;        // 1-based line number in the file
    QString assignment;  // ready for PanelAutomation::Set
};

struct Preset {
    QString source;  // the file name, for messages
    QList<PresetLine> lines;
};

// Splits a preset's text. False and `error` ("SOURCE:LINE: why") for a line that is not one
// NAME=VALUE or has a quote left open.
bool ParsePreset(const QString &text, const QString &source, Preset *preset, QString *error);

// Reads and parses a preset file (UTF-8): a regular file of at most 1 MB, never a fifo or device.
// False and `error` when it cannot be read or parsed.
bool ReadPresetFile(const QString &path, Preset *preset, QString *error);

// Sets the window's controls line by line. False and `error` ("SOURCE:LINE: why") at the first
// line the window refuses: an unknown control, a value out of range or one the control does not
// take. The lines before it have taken effect.
bool ApplyPreset(PanelAutomation &panel, const Preset &preset, QString *error);

// The preset text that turns a window holding `defaults` into one holding `settings` (both from
// ReadSettings): the window's own settings that differ, then for each rule item whose settings
// differ the line that selects it and those settings, then the selected item where needed.
// `comment` lines go first, each behind "# ".
QString PresetText(const QList<PanelSetting> &settings, const QList<PanelSetting> &defaults,
                   const QStringList &comment = {});

// The items of a preset text in order, each as --set takes it (for a command line).
QStringList PresetAssignments(const QString &presetText);

inline constexpr const char *kPresetSuffix = ".preset";

}  // namespace host

#endif
