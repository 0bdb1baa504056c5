// The settings of the tool window as assignments that the panel automation (--set) takes back:
// what Effects > "... (last settings)" applies to a fresh tool window.
#ifndef MORVALEN_HOST_LAST_SETTINGS_H
#define MORVALEN_HOST_LAST_SETTINGS_H

#include <QStringList>

class QWidget;

namespace host {

// Reads every named control of the tool window into "NAME=VALUE" lines, in an order that gives
// the same panel when applied to a new window one after the other: combo boxes before what they
// preset, the checked radio buttons, the checked rules, and the per-rule settings (semaphores,
// infection colour, single colour) of every rule that differs from a new window's, each behind
// the rule's selection. The selected rule is selected again at the end. Reading the per-rule
// settings selects each rule in turn, which the panel answers by showing that rule's settings;
// the selection the user made is restored afterwards.
QStringList CaptureSettings(QWidget *toolWindow);

}  // namespace host

#endif
