// Settings from Python values: the look, then each item of the mapping or the text.
#include "SettingsArguments.h"

#include <pybind11/numpy.h>

#include <string_view>

namespace morvalen::python {

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::of(value).attr("__name__")).cast<std::string>(); }

// numpy's bool_ is no Python bool, so it is tested separately. Both are caught before the integer
// path below.
bool IsBool(py::handle value) {
    return PyBool_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// A number or a str as one value.
std::string ScalarText(const std::string &name, py::handle value) {
    // True and numpy.True_ both become "1", and False becomes "0".
    if (IsBool(value)) return py::bool_(py::reinterpret_borrow<py::object>(value)) ? "1" : "0";
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // Anything with __index__, numpy integers included, is written as the Python int it stands
    // for, so numpy.int64(7) gives "7".
    if (PyIndex_Check(value.ptr())) {
        const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        if (!whole) throw py::error_already_set();
        return py::str(whole).cast<std::string>();
    }
    // Floats and anything with __float__ go through Python's float and its repr, so
    // numpy.float32(0.1) becomes "0.10000000149011612".
    if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__"))
        return py::repr(py::float_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
    throw py::type_error(name + ": a " + TypeName(value) + " is no setting; give a str, int, float or bool");
}

}  // namespace

std::string ValueText(const std::string &name, py::handle value) {
    if (!py::isinstance<py::list>(value) && !py::isinstance<py::tuple>(value)) return ScalarText(name, value);
    const effect::Control *control = effect::FindControl(name);
    // An unknown name counts as a button, so a list for it raises TypeError here, while a scalar
    // passes on for the library to judge.
    const effect::ControlKind kind = control != nullptr ? control->kind : effect::ControlKind::Button;
    if (kind != effect::ControlKind::RuleList && kind != effect::ControlKind::Range)
        throw py::type_error(name + ": takes no list; lists are for the rule list and the ranges");
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    // An empty rule list is written "none"; an empty range falls through to an empty text.
    if (kind == effect::ControlKind::RuleList && items.size() == 0) return "none";
    std::string text;
    for (const py::handle item : items) {
        // Rule items are joined with commas and range ends with a colon: [0, 2, 5] gives "0,2,5"
        // and (50, 200) gives "50:200".
        if (!text.empty()) text += kind == effect::ControlKind::RuleList ? "," : ":";
        text += ScalarText(name, item);
    }
    return text;
}

// Each step overrides the one before: first a default-constructed Settings, then the look, then
// the settings.
effect::Settings SettingsFrom(py::handle look, py::handle settings) {
    effect::Settings result;
    std::string error;
    if (!look.is_none()) {
        if (!py::isinstance<py::str>(look)) throw py::type_error("look must be a str, not a " + TypeName(look));
        if (!effect::ApplyLook(result, look.cast<std::string>(), &error)) throw py::value_error(error);
    }
    if (settings.is_none()) return result;
    if (py::isinstance<py::str>(settings)) {
        if (!effect::ApplySettingsText(result, settings.cast<std::string>(), &error)) throw py::value_error(error);
        return result;
    }
    if (!py::hasattr(settings, "items"))
        throw py::type_error("settings must be a mapping of control names to values or a str, not a " +
                             TypeName(settings));
    // Items are applied in the mapping's iteration order (insertion order for a dict), one Set
    // call each.
    for (const py::handle item : settings.attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        if (!py::isinstance<py::str>(pair[0]))
            throw py::type_error("settings: a control name is a str, not a " + TypeName(pair[0]));
        const std::string name = pair[0].cast<std::string>();
        // A name holding '=' would split the "name=value" text in the wrong place, so it is
        // refused before that text is built.
        if (name.find('=') != std::string::npos) throw py::value_error("settings: '" + name + "' is no control name");
        if (!result.Set(name + "=" + ValueText(name, pair[1]), &error)) throw py::value_error(error);
    }
    return result;
}

}  // namespace morvalen::python
