// Settings::Set: one NAME=VALUE item, taken or refused as the tool window's control takes it
// through morvalen-host --set, with the same words. Every writer checks the whole value before it
// changes anything, so that a refused item leaves the settings as they were.
//
// Two forms of an item:
// - NAME=VALUE sets the control by its kind (a spin edit's number, a check box's 0 or 1, ...),
//   with the control's range checked first.
// - NAME.PROPERTY=VALUE writes the property that holds the control's value, as a program writes
//   a widget property: the value is converted by the property's type and then read back, and a
//   value the control changes (clamps, rounds, drops) is refused with what it would hold. Only
//   the properties that hold a setting are taken; other properties of the window's widgets
//   (ranges, looks) are no settings of the effect. Where a widget's property would take a value
//   outside the control's range (a slider end off the scale or past the other end, a combo box
//   without an item), the settings refuse it: every setting stays one that NAME=VALUE can write
//   and that the engine's parameter block expects.
#include "SettingsAccess.h"
#include "TextForms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace morvalen::effect {

namespace {

using table::kControls;
using text::Format;

// The widget class a message names for a control that cannot be set as asked.
std::string_view WidgetClass(const Control &control) {
    switch (control.kind) {
        case ControlKind::Number: return "QSpinBox";
        case ControlKind::Decimal: return "QDoubleSpinBox";
        case ControlKind::Toggle: return "QCheckBox";
        case ControlKind::Radio: return "QRadioButton";
        case ControlKind::Choice: return "QComboBox";
        case ControlKind::RuleList: return "QListWidget";
        case ControlKind::Text: return "QLineEdit";
        case ControlKind::Range: return "TMultiSlider";
        case ControlKind::Semaphore: return "TShape";
        case ControlKind::Colour: return control.perRuleItem ? "TShape" : "TColorPicker";
        case ControlKind::Slider: return "TTrackBar";
        case ControlKind::Button: return "QPushButton";
    }
    return {};
}

// The property that holds a control's value, or (a range) its low end.
std::string_view ValueProperty(const Control &control) {
    switch (control.kind) {
        case ControlKind::Number:
        case ControlKind::Decimal:
        case ControlKind::Slider: return "value";
        case ControlKind::Toggle:
        case ControlKind::Radio: return "checked";
        case ControlKind::Choice: return "currentIndex";
        case ControlKind::Text: return "text";
        case ControlKind::Range: return "PosLeft";
        case ControlKind::Colour: return control.perRuleItem ? "BrushColor" : "color";
        default: return {};
    }
}

bool Refuse(std::string *error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// What a four-place mask edit keeps of a text: blanks hold a place empty, digits and signs take
// one, anything else is passed over, and nothing goes past the last place.
std::string MaskedText(std::string_view text, std::size_t places) {
    std::string kept;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size() && used < places;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = text::CharacterLength(text.substr(i));
        if (c == ' ') {
            ++used;
        } else if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
            kept += static_cast<char>(c);
            ++used;
        }
        i += length;
    }
    return kept;
}

class Writer {
public:
    Writer(Settings &settings, std::size_t row, std::string *error)
        : settings_(settings), row_(row), control_(kControls[row]), name_(control_.name), error_(error) {}

    bool ByKind(std::string_view value);
    bool ByProperty(std::string_view property, std::string_view value);

private:
    // ---- Reading and writing the value ----
    SettingsAccess::StoredValue &Slot() { return SettingsAccess::Slot(settings_, row_); }
    double Current() const {
        return control_.perRuleItem ? SettingsAccess::Item(settings_, settings_.SelectedRuleItem(), row_)
                                    : SettingsAccess::Number(settings_, row_);
    }
    void Store(double number) {
        if (control_.perRuleItem)
            SettingsAccess::Item(settings_, settings_.SelectedRuleItem(), row_) = number;
        else
            Slot().number = number;
    }
    void TurnOn();               // a radio button on, the others of its group off
    void Choose(int64_t index);  // a combo box item, with the kernel preset it stands for
    bool Refused(std::string message) { return Refuse(error_, std::move(message)); }

    bool InRange(double value) {
        if (value >= control_.minimum && value <= control_.maximum) return true;
        return Refused(Format("%1: %2 is out of range (%3 to %4)",
                              {name_, text::MessageNumber(value), text::MessageNumber(control_.minimum),
                               text::MessageNumber(control_.maximum)}));
    }

    // ---- By kind ----
    bool SetNumber(std::string_view value);
    bool SetDecimal(std::string_view value);
    bool SetCheckable(std::string_view value);
    bool SetChoice(std::string_view value);
    bool SetRuleList(std::string_view value);
    bool SetText(std::string_view value);
    bool SetRange(std::string_view value);
    bool SetSemaphore(std::string_view value);
    bool SetColour(std::string_view value);

    // ---- By property ----
    bool WriteInteger(std::string_view property, std::string_view value, bool unsignedWord, int64_t *number);
    bool WriteRangeEnd(std::string_view property, std::string_view text, bool high);
    bool HoldsOther(std::string_view property, std::string_view text, std::string_view holds) {
        return Refused(Format("%1.%2: the control does not take '%3' (it holds %4)", {name_, property, text, holds}));
    }

    Settings &settings_;
    std::size_t row_;
    const Control &control_;
    std::string_view name_;
    std::string *error_;
};

void Writer::TurnOn() {
    for (std::size_t row = 0; row < table::kControlCount; ++row)
        if (kControls[row].kind == ControlKind::Radio && kControls[row].group == control_.group)
            SettingsAccess::Slot(settings_, row).number = row == row_ ? 1 : 0;
}

void Writer::Choose(int64_t index) {
    if (static_cast<double>(index) == Slot().number) return;  // the same item: nothing happens
    Slot().number = static_cast<double>(index);
    const std::span<const KernelPreset> presets = KernelPresets();
    if (index < 0 || index >= static_cast<int64_t>(presets.size())) return;  // "Custom kernel" keeps the cells
    const KernelPreset &preset = presets[static_cast<std::size_t>(index)];
    constexpr std::size_t kFirstCell = table::RowOf("cxMaskEdit1");
    static_assert(table::RowOf("cxMaskEdit9") == kFirstCell + 8, "the kernel cells in a row, row by row");
    for (std::size_t cell = 0; cell < 9; ++cell)
        SettingsAccess::Slot(settings_, kFirstCell + cell).text = std::to_string(preset.cells[cell]);
    SettingsAccess::Slot(settings_, table::RowOf("custom33Div")).number = preset.divisor;
    SettingsAccess::Slot(settings_, table::RowOf("custom33Bias")).number = preset.bias;
}

bool Writer::ByKind(std::string_view value) {
    switch (control_.kind) {
        case ControlKind::Number:
        case ControlKind::Slider: return SetNumber(value);
        case ControlKind::Decimal: return SetDecimal(value);
        case ControlKind::Toggle:
        case ControlKind::Radio: return SetCheckable(value);
        case ControlKind::Choice: return SetChoice(value);
        case ControlKind::RuleList: return SetRuleList(value);
        case ControlKind::Text: return SetText(value);
        case ControlKind::Range: return SetRange(value);
        case ControlKind::Semaphore: return SetSemaphore(value);
        case ControlKind::Colour: return SetColour(value);
        case ControlKind::Button: break;
    }
    return Refused(
        Format("control %1 (%2) cannot be set by value; use %1.PROPERTY=VALUE", {name_, WidgetClass(control_)}));
}

bool Writer::SetNumber(std::string_view value) {
    const std::optional<int64_t> number = text::ParseInteger(value);
    if (!number) return Refused(Format("%1 takes a whole number, not '%2'", {name_, value}));
    if (!InRange(static_cast<double>(*number))) return false;
    Store(static_cast<double>(*number));
    return true;
}

bool Writer::SetDecimal(std::string_view value) {
    const std::optional<double> number = text::ParseNumber(value);
    if (!number || !std::isfinite(*number)) return Refused(Format("%1 takes a number, not '%2'", {name_, value}));
    if (!InRange(*number)) return false;
    Store(text::RoundToDecimals(*number, control_.decimals));
    return true;
}

bool Writer::SetCheckable(std::string_view value) {
    const std::optional<bool> on = text::ParseFlag(value);
    if (!on) return Refused(Format("%1 takes 0 or 1, not '%2'", {name_, value}));
    if (control_.kind != ControlKind::Radio) {
        Store(*on ? 1 : 0);
        return true;
    }
    if (*on) {
        TurnOn();
        return true;
    }
    if (Current() != 0)
        return Refused(Format("%1: a radio button is turned off by turning on another of its group", {name_}));
    return true;  // off already
}

bool Writer::SetChoice(std::string_view value) {
    const std::optional<int64_t> index = text::ParseInteger(value);
    if (!index) return Refused(Format("%1 takes an item index, not '%2'", {name_, value}));
    if (!InRange(static_cast<double>(*index))) return false;
    Choose(*index);
    return true;
}

bool Writer::SetRuleList(std::string_view value) {
    uint32_t checked = 0;
    const std::string_view items = text::Trimmed(value);
    if (!items.empty() && items != "none") {
        std::string_view rest = items;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view part = text::Trimmed(rest.substr(0, comma));
            const std::optional<int32_t> item = text::ParseInt32(part);
            if (!item || *item < 0 || *item >= static_cast<int32_t>(control_.choices.size()))
                return Refused(Format("listSack: '%1' is not an item number from 0 to %2",
                                      {part, std::to_string(control_.choices.size() - 1)}));
            checked |= 1u << *item;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    Slot().number = checked;
    return true;
}

bool Writer::SetText(std::string_view value) {
    const std::string kept = MaskedText(value, control_.mask.size());
    if (kept != text::Trimmed(value)) return Refused(Format("%1 does not take the text '%2'", {name_, value}));
    Slot().text = kept;
    return true;
}

bool Writer::SetRange(std::string_view value) {
    const std::size_t colon = value.find(':');
    const bool two = colon != std::string_view::npos && value.find(':', colon + 1) == std::string_view::npos;
    const std::string_view lowText = two ? text::Trimmed(value.substr(0, colon)) : std::string_view();
    const std::string_view highText = two ? text::Trimmed(value.substr(colon + 1)) : std::string_view();
    const std::optional<double> low = two ? text::ParseNumber(lowText) : std::nullopt;
    const std::optional<double> high = two ? text::ParseNumber(highText) : std::nullopt;
    if (!low || !high || *low > *high)
        return Refused(Format("%1 takes LOW:HIGH with LOW <= HIGH, not '%2'", {name_, value}));
    // NaN passes the range test and is refused when written, as the slider's ends are.
    const auto outside = [this](double end) { return end < control_.minimum || end > control_.maximum; };
    if (outside(*low) && !InRange(*low)) return false;
    if (outside(*high) && !InRange(*high)) return false;
    // The end that would run into the other is written first, and refused first.
    const bool highFirst = *low > Slot().high;
    const SettingsAccess::StoredValue before = Slot();
    if (highFirst ? !WriteRangeEnd("PosRight", highText, true) || !WriteRangeEnd("PosLeft", lowText, false)
                  : !WriteRangeEnd("PosLeft", lowText, false) || !WriteRangeEnd("PosRight", highText, true)) {
        Slot() = before;
        return false;
    }
    return true;
}

bool Writer::SetSemaphore(std::string_view value) {
    const std::optional<bool> open = text::ParseFlag(value);
    if (!open) return Refused(Format("%1 takes 0 (closed) or 1 (open), not '%2'", {name_, value}));
    Store(*open ? 1 : 0);
    return true;
}

bool Writer::SetColour(std::string_view value) {
    if (control_.perRuleItem && !text::Trimmed(value).starts_with('#'))
        return Refused(
            Format("control %1 (%2) cannot be set by value; use %1.PROPERTY=VALUE", {name_, WidgetClass(control_)}));
    const std::optional<uint32_t> colour = text::ParseColour(value);
    if (!colour)
        return Refused(Format("%1.%2: '%3' is not a colour; write #RRGGBB", {name_, ValueProperty(control_), value}));
    Store(*colour);
    return true;
}

// A whole-number property: decimal or 0x hexadecimal, within the property's type; the colour
// word of a shape also takes #RRGGBB.
bool Writer::WriteInteger(std::string_view property, std::string_view value, bool unsignedWord, int64_t *number) {
    if (unsignedWord && text::Trimmed(value).starts_with('#')) {
        const std::optional<uint32_t> colour = text::ParseColour(value);
        if (!colour) return Refused(Format("%1.%2: '%3' is not a colour; write #RRGGBB", {name_, property, value}));
        *number = *colour;
        return true;
    }
    const std::optional<int64_t> parsed = text::ParseInteger(value);
    if (!parsed) return Refused(Format("%1.%2: '%3' is not a whole number", {name_, property, value}));
    const int64_t low = unsignedWord ? 0 : std::numeric_limits<int32_t>::min();
    const int64_t high = unsignedWord ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
    if (*parsed < low || *parsed > high)
        return Refused(Format("%1.%2: %3 is out of the range of the property's type", {name_, property, value}));
    *number = *parsed;
    return true;
}

// One end of a range slider: any finite number is written, and whole numbers read back as written.
bool Writer::WriteRangeEnd(std::string_view property, std::string_view text, bool high) {
    const std::optional<double> number = text::ParseNumber(text);
    if (!number || !std::isfinite(*number))
        return Refused(Format("%1.%2: '%3' is not a number", {name_, property, text}));
    const double held = high ? std::ceil(*number) : std::floor(*number);
    if (held != *number) return HoldsOther(property, text, text::ShortestNumber(held));
    (high ? Slot().high : Slot().number) = *number;
    return true;
}

bool Writer::ByProperty(std::string_view property, std::string_view value) {
    if (control_.kind == ControlKind::RuleList && property == "currentRow") {
        int64_t row = 0;
        if (!WriteInteger(property, value, false, &row)) return false;
        int32_t &selected = SettingsAccess::SelectedRuleItem(settings_);
        if (row < 0 || row >= kRuleItemCount) return HoldsOther(property, value, std::to_string(selected));
        selected = static_cast<int32_t>(row);
        return true;
    }
    if (control_.kind == ControlKind::Range && (property == "PosLeft" || property == "PosRight")) {
        const bool high = property == "PosRight";
        const SettingsAccess::StoredValue before = Slot();
        if (!WriteRangeEnd(property, text::Trimmed(value), high)) return false;
        // Unlike the slider's own property, an end stays on the scale and on its side of the other.
        const double low = Slot().number, top = Slot().high;
        Slot() = before;
        if (!InRange(high ? top : low)) return false;
        if (low > top)
            return Refused(Format("%1 takes LOW:HIGH with LOW <= HIGH, not '%2'",
                                  {name_, text::ShortestNumber(low) + ":" + text::ShortestNumber(top)}));
        Slot().number = low;
        Slot().high = top;
        return true;
    }
    if (ValueProperty(control_).empty() || property != ValueProperty(control_))
        return Refused(
            Format("%1.%2 is not a setting of the effect; set %1=VALUE (--list-controls shows what it takes)",
                   {name_, property}));
    switch (control_.kind) {
        case ControlKind::Number:
        case ControlKind::Slider: {
            int64_t number = 0;
            if (!WriteInteger(property, value, false, &number)) return false;
            const double held = std::clamp(static_cast<double>(number), control_.minimum, control_.maximum);
            if (held != static_cast<double>(number))
                return HoldsOther(property, value, std::to_string(static_cast<int64_t>(held)));
            Store(held);
            return true;
        }
        case ControlKind::Decimal: {
            const std::optional<double> number = text::ParseNumber(value);
            if (!number || !std::isfinite(*number))
                return Refused(Format("%1.%2: '%3' is not a number", {name_, property, value}));
            const double held =
                std::clamp(text::RoundToDecimals(*number, control_.decimals), control_.minimum, control_.maximum);
            if (held != *number) return HoldsOther(property, value, text::ShortestNumber(held));
            Store(held);
            return true;
        }
        case ControlKind::Toggle:
        case ControlKind::Radio: {
            const std::optional<bool> on = text::ParseFlag(value);
            if (!on) return Refused(Format("%1.%2: '%3' is not 0 or 1", {name_, property, value}));
            if (control_.kind == ControlKind::Toggle) {
                Store(*on ? 1 : 0);
            } else if (*on) {
                TurnOn();
            } else if (Current() != 0) {
                return HoldsOther(property, value, "true");  // the checked button of a group stays checked
            }
            return true;
        }
        case ControlKind::Choice: {
            int64_t index = 0;
            if (!WriteInteger(property, value, false, &index)) return false;
            // An index past the items would leave the box without a current item; -1, which
            // the box itself takes, is no item either.
            if (index < -1 || index > static_cast<int64_t>(control_.maximum)) return HoldsOther(property, value, "-1");
            if (!InRange(static_cast<double>(index))) return false;
            Choose(index);
            return true;
        }
        case ControlKind::Text: {
            const std::string kept = MaskedText(value, control_.mask.size());
            if (kept != value) return HoldsOther(property, value, kept);
            Slot().text = kept;
            return true;
        }
        case ControlKind::Colour: {
            if (!control_.perRuleItem) return SetColour(value);
            int64_t word = 0;
            if (!WriteInteger(property, value, true, &word)) return false;
            Store(static_cast<double>(word & 0xFFFFFF));  // the colour is the word's low three bytes
            return true;
        }
        default: break;
    }
    return Refused(Format("%1.%2 is not a setting of the effect; set %1=VALUE (--list-controls shows what it takes)",
                          {name_, property}));
}

}  // namespace

bool Settings::Set(std::string_view assignment, std::string *error) {
    const std::size_t equals = assignment.find('=');
    if (equals == 0 || equals == std::string_view::npos)
        return Refuse(error, Format("'%1' is not NAME=VALUE", {assignment}));
    const std::string_view target = text::Trimmed(assignment.substr(0, equals));
    const std::string_view value = assignment.substr(equals + 1);
    const std::size_t dot = target.find('.');
    const std::string_view name = target.substr(0, dot);
    const std::size_t row = table::ControlIndex(name);
    if (row == table::kNoControl)
        return Refuse(error, Format("the tool window has no control named %1 (--list-controls shows them)", {name}));
    Writer writer(*this, row, error);
    return dot == std::string_view::npos ? writer.ByKind(value) : writer.ByProperty(target.substr(dot + 1), value);
}

}  // namespace morvalen::effect
