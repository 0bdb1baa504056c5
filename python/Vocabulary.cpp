// The effect's vocabulary for Python: the control table, the bundled looks, and the values that
// a look and settings give every control.
#include "Binding.h"
#include "SettingsArguments.h"

#include "morvalen/EffectControls.h"

#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <vector>

namespace morvalen::python {

namespace {

// One row of the control table, as Python reads it.
struct ControlRecord {
    // `initial` is exposed to Python as `default`, which C++ cannot use as a field name. Every
    // field is filled by RecordOf from one entry of the control table.
    std::string name, page, caption, kind, initial, group, mask, accepts;
    py::object minimum, maximum;  // int for the kinds that take whole numbers, else float
    py::tuple choices;
    // Exposed as per_rule_item; for such controls values() reports the selected rule item's value.
    bool perRuleItem = false;
    int decimals = 0;
};

// One bundled look, copied out of effect::Looks() by looks().
struct LookRecord {
    std::string name, summary, text;
};

// These words match the list in the kind attribute's docstring; a value outside the enum gives an
// empty string.
const char *KindName(effect::ControlKind kind) {
    using effect::ControlKind;
    switch (kind) {
        case ControlKind::Number: return "number";
        case ControlKind::Decimal: return "decimal";
        case ControlKind::Toggle: return "toggle";
        case ControlKind::Radio: return "radio";
        case ControlKind::Choice: return "choice";
        case ControlKind::RuleList: return "rule-list";
        case ControlKind::Text: return "text";
        case ControlKind::Range: return "range";
        case ControlKind::Semaphore: return "semaphore";
        case ControlKind::Colour: return "colour";
        case ControlKind::Slider: return "slider";
        case ControlKind::Button: return "button";
    }
    return "";
}

// Whole finite bounds become Python ints, except for the decimal kind, which always gets floats. A
// number bound of 1000.0 gives 1000 and 0.5 stays 0.5. An infinite bound stays a float, because
// casting it to an integer would be undefined.
py::object Bound(const effect::Control &control, double value) {
    const bool whole =
        control.kind != effect::ControlKind::Decimal && std::isfinite(value) && value == std::trunc(value);
    return whole ? py::object(py::int_(static_cast<long long>(value))) : py::object(py::float_(value));
}

ControlRecord RecordOf(const effect::Control &control) {
    ControlRecord record;
    record.name = control.name;
    record.page = control.page;
    record.caption = control.caption;
    record.kind = KindName(control.kind);
    record.initial = control.initial;
    record.group = control.group;
    record.mask = control.mask;
    // The accepted values in words, such as '2 to 1000', as the accepts docstring shows.
    record.accepts = effect::AcceptedValues(control);
    record.minimum = Bound(control, control.minimum);
    record.maximum = Bound(control, control.maximum);
    // The choices are copied into a vector of strings and cast to a Python list, then frozen as a
    // tuple so the read-only attribute cannot be changed in place.
    record.choices = py::tuple(py::cast(std::vector<std::string>(control.choices.begin(), control.choices.end())));
    record.perRuleItem = control.perRuleItem;
    record.decimals = control.decimals;
    return record;
}

// Python's repr of the text, so quotes and escapes match what Python prints, such as 'edItera'.
std::string Quoted(const std::string &text) { return py::repr(py::str(text)).cast<std::string>(); }

}  // namespace

// Both classes get read-only attributes and a __repr__ but no constructor, so Python code receives
// them from controls() and looks() but cannot build them itself.
void DefineVocabulary(py::module_ &module) {
    py::class_<ControlRecord>(module, "Control", "One control of the tool window, as controls() lists it.")
        .def_readonly("name", &ControlRecord::name, "The control's name: NAME in settings, edItera, listSack, ...")
        .def_readonly("page", &ControlRecord::page, "The page it sits on; empty for the bar below the pages.")
        .def_readonly("caption", &ControlRecord::caption, "What the window says it is.")
        .def_readonly("kind", &ControlRecord::kind,
                      "What it takes: number, decimal, toggle, radio, choice, rule-list, text, range, semaphore, "
                      "colour, slider or button.")
        .def_readonly("minimum", &ControlRecord::minimum, "The lowest value, range end or item index taken.")
        .def_readonly("maximum", &ControlRecord::maximum, "The highest value, range end or item index taken.")
        .def_readonly("default", &ControlRecord::initial, "The window's default, as a setting writes it.")
        .def_readonly("group", &ControlRecord::group, "radio: the group whose buttons exclude each other.")
        .def_readonly("choices", &ControlRecord::choices, "choice: its items; rule-list: the rule items.")
        .def_readonly("per_rule_item", &ControlRecord::perRuleItem,
                      "The value belongs to the rule item that listSack.currentRow selects.")
        .def_readonly("decimals", &ControlRecord::decimals, "decimal: the places a value is rounded to.")
        .def_readonly("mask", &ControlRecord::mask, "text: each '#' is one place for a digit or a sign.")
        .def_readonly("accepts", &ControlRecord::accepts, "The values taken, in words: '2 to 1000', '0 or 1', ...")
        .def("__repr__", [](const ControlRecord &c) {
            // Shows only name, kind, default and accepts, each quoted as Python would quote a str.
            return "Control(name=" + Quoted(c.name) + ", kind=" + Quoted(c.kind) + ", default=" + Quoted(c.initial) +
                   ", accepts=" + Quoted(c.accepts) + ")";
        });

    py::class_<LookRecord>(module, "Look", "A bundled look, as looks() lists it.")
        .def_readonly("name", &LookRecord::name, "The name paint(look=...) takes.")
        .def_readonly("summary", &LookRecord::summary, "What the look shows, in a line.")
        .def_readonly("text", &LookRecord::text, "The look's preset: settings in the --set language, one a line.")
        .def("__repr__", [](const LookRecord &l) {
            return "Look(name=" + Quoted(l.name) + ", summary=" + Quoted(l.summary) + ")";
        });

    // Builds a fresh list on every call, one record per entry of effect::Controls() in the table's
    // order; pybind11/stl.h turns the vector into a Python list.
    module.def(
        "controls",
        [] {
            std::vector<ControlRecord> records;
            for (const effect::Control &control : effect::Controls()) records.push_back(RecordOf(control));
            return records;
        },
        R"doc(controls() -> list[Control]

Every control of the tool window in the window's order, page by page, the buttons included:
the names, kinds, ranges and defaults that paint(settings=...) takes, as
``morvalen-host --list-controls`` lists them.)doc");

    module.def(
        "looks",
        [] {
            std::vector<LookRecord> records;
            // The name, summary and text are copied into owned std::string fields, so each record
            // keeps its own copy of the text.
            for (const effect::Look &look : effect::Looks())
                records.push_back({std::string(look.name), std::string(look.summary), std::string(look.text)});
            return records;
        },
        R"doc(looks() -> list[Look]

The bundled looks by name, each with a summary and its preset text.)doc");

    module.def(
        "values",
        [](py::handle look, py::handle settings) {
            // Resolving through SettingsFrom is what makes values() raise the same TypeError and
            // ValueError as paint().
            const effect::Settings resolved = SettingsFrom(look, settings);
            py::dict values;
            // Buttons are left out; every other control appears under its name, with the text
            // Settings::Value gives for it.
            for (const effect::Control &control : effect::Controls())
                if (control.kind != effect::ControlKind::Button)
                    values[py::str(std::string(control.name))] = resolved.Value(control.name);
            // Added after the controls. The index is turned into a str, so every value in the dict
            // is a str, matching dict[str, str].
            values[py::str(std::string(effect::kSelectedRuleItemSetting))] =
                std::to_string(resolved.SelectedRuleItem());
            return values;
        },
        py::arg("look") = py::none(), py::arg("settings") = py::none(),
        R"doc(values(look: str | None = None, settings: Mapping[str, Any] | str | None = None) -> dict[str, str]

The value of every control (but the buttons) after the window's defaults, the look and the
settings, as a setting writes it, and the selected rule item under "listSack.currentRow". The
per-rule-item controls give the selected rule item's values. Raises ValueError and TypeError as
paint() does for the same look and settings, so it also checks them before a long batch.

>>> morvalen.values("impasto")["listSack"]
'12')doc");
}

}  // namespace morvalen::python
