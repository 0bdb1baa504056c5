// --list-controls: the effect's controls page by page, from the control table
// (morvalen/EffectControls.h), each with its value, what it takes and its caption.
#ifndef MORVALEN_HOST_CONTROL_LIST_H
#define MORVALEN_HOST_CONTROL_LIST_H

#include "morvalen/EffectControls.h"

#include <QStringList>

namespace host {

// The listing's lines: values from `current`, '*' where one differs from `defaults`, 'r' where it
// belongs to the selected rule item.
QStringList DescribeControls(const morvalen::effect::Settings &current, const morvalen::effect::Settings &defaults);

}  // namespace host

#endif
