// What a host knows of one control of a live tool window before it sets it: its kind and the
// values it takes. The window of this project's module holds the rows of the effect library's
// control table (morvalen/EffectControls.h), the same names with the same kinds in the same order;
// for it every fact comes from the table, so that the host and the library cannot disagree. A
// window of another module need not follow the table: for it the facts are read from its widgets,
// as PanelSettings.h reads any window.
#ifndef MORVALEN_HOST_CONTROL_FACTS_H
#define MORVALEN_HOST_CONTROL_FACTS_H

#include "PanelSettings.h"

#include <QObject>
#include <QWidget>

#include <limits>

namespace host {

struct ControlFacts {
    ControlKind kind = ControlKind::None;
    // The lowest and highest value taken: a number, a range end or an item index; unbounded where
    // the control has no range.
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
};

// Whether the window's controls (WindowControls) are the control table's rows, name by name and
// kind by kind.
bool FollowsControlTable(QWidget *window);

// The facts of `control`: from its row of the control table when its window follows the table
// and the row is there, else from the widget.
ControlFacts FactsOf(const QObject *control, bool windowFollowsTable);

}  // namespace host

#endif
