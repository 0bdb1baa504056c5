// What GIMP's Procedure Browser shows for plug-in-morvalen: what the procedure does, and the
// whole vocabulary of its settings parameter (the looks, and every control's name with the values
// it takes), made from the effect library's tables so that it never falls behind them. Nothing
// here needs GIMP or Qt.
#ifndef MORVALEN_GIMP_PROCEDURE_HELP_H
#define MORVALEN_GIMP_PROCEDURE_HELP_H

#include <string>

namespace gimphost {

// One line: what the procedure does.
std::string ProcedureBlurb();

// The help text: the run modes, the settings parameter's syntax, the looks and the controls.
std::string ProcedureHelp();

// The description of the settings parameter.
std::string SettingsParameterHelp();

}  // namespace gimphost

#endif
