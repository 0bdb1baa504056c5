// The compiled module morvalen._morvalen, which the package morvalen re-exports.
#include "Binding.h"

#ifndef MORVALEN_VERSION
#error "MORVALEN_VERSION names the project's version"
#endif

PYBIND11_MODULE(_morvalen, module) {
    namespace py = pybind11;
    // The docstrings open with signatures in Python's own notation.
    py::options options;
    options.disable_function_signatures();
    module.doc() = "The compiled core of the morvalen package; import morvalen instead.";
    module.attr("__version__") = MORVALEN_VERSION;
    morvalen::python::DefinePaint(module);
    morvalen::python::DefineVocabulary(module);
}
