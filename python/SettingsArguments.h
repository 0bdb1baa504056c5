// The `look` and `settings` arguments of the module's functions as the effect library's settings.
// A look is a bundled look's name; settings are a mapping of control names to values, applied in
// the mapping's order, or a text in the --set language. What the library refuses raises
// ValueError with the library's words (those morvalen-host prints for --set); a value of a type no
// control takes raises TypeError. Needs the GIL.
#ifndef MORVALEN_PYTHON_SETTINGS_ARGUMENTS_H
#define MORVALEN_PYTHON_SETTINGS_ARGUMENTS_H

#include "morvalen/EffectControls.h"

#include <pybind11/pybind11.h>

#include <string>

namespace morvalen::python {

namespace py = pybind11;

// The window's defaults, then the look (None: none), then the settings (None: none).
effect::Settings SettingsFrom(py::handle look, py::handle settings);

// A mapping's value as the --set language writes it for control `name`: a bool as 1 or 0, an int
// or float as Python writes it, a str as it is, a list or tuple of numbers as listSack takes it
// ("0,2,5", "none" when empty) or a range (LOW:HIGH).
std::string ValueText(const std::string &name, py::handle value);

}  // namespace morvalen::python

#endif
