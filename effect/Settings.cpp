// The settings' values: the window's defaults, and each value read back as NAME=VALUE writes it.
#include "SettingsAccess.h"
#include "TextForms.h"

#include <cassert>

namespace morvalen::effect {

namespace {

using table::kControls;

// The checked rule items, a bit each, as the rule list writes them: "0,2" or "none".
std::string ItemListText(double bits) {
    // Every slot keeps its numbers as doubles, so the mask comes back by a cast: 6.0 gives bits 1
    // and 2 and the text "1,2".
    const auto mask = static_cast<uint32_t>(bits);
    std::string items;
    // Only the first kRuleItemCount bits are read; any higher bits in the mask are ignored.
    for (int32_t item = 0; item < kRuleItemCount; ++item) {
        if ((mask >> item & 1) == 0) continue;
        if (!items.empty()) items += ',';
        items += std::to_string(item);
    }
    // An empty mask gives the word rather than an empty text.
    return items.empty() ? "none" : items;
}

// The cast truncates toward zero, so a stored 2.9 reads back as "2" and -2.9 as "-2".
std::string WholeNumber(double value) { return std::to_string(static_cast<int64_t>(value)); }

// The text of a value of `control` held in `slot` (per-item controls: `number` alone).
std::string ValueText(const Control &control, const SettingsAccess::StoredValue &slot) {
    switch (control.kind) {
        case ControlKind::Number:
        case ControlKind::Choice:
        case ControlKind::Slider: return WholeNumber(slot.number);
        // A decimal keeps its shortest exact form, so 0.1 reads back as "0.1".
        case ControlKind::Decimal: return text::ShortestNumber(slot.number);
        case ControlKind::Toggle:
        case ControlKind::Radio:
        // Any nonzero number reads as set, so these kinds always read back as exactly "1" or "0".
        case ControlKind::Semaphore: return slot.number != 0 ? "1" : "0";
        case ControlKind::RuleList: return ItemListText(slot.number);
        case ControlKind::Text: return slot.text;
        // A range reads back as LOW:HIGH, for example "0.5:2", the same form InitialSlot parses
        // from the table.
        case ControlKind::Range: return text::ShortestNumber(slot.number) + ":" + text::ShortestNumber(slot.high);
        case ControlKind::Colour: return text::ColourName(static_cast<uint32_t>(slot.number));
        // Buttons hold no value and read back empty.
        case ControlKind::Button: return {};
    }
    // Reached only for a kind the switch does not list.
    return {};
}

// A slot holding a table row's initial value.
SettingsAccess::StoredValue InitialSlot(const Control &control) {
    // Fields not set below keep the slot's defaults.
    SettingsAccess::StoredValue slot;
    switch (control.kind) {
        case ControlKind::Text: slot.text = control.initial; break;
        case ControlKind::Range: {
            // The initial text is LOW:HIGH; a side that does not parse becomes 0.
            const std::size_t colon = control.initial.find(':');
            slot.number = text::ParseNumber(control.initial.substr(0, colon)).value_or(0);
            slot.high = text::ParseNumber(control.initial.substr(colon + 1)).value_or(0);
            break;
        }
        case ControlKind::Colour: slot.number = text::ParseColour(control.initial).value_or(0); break;
        case ControlKind::RuleList: {
            const auto item = text::ParseInt32(control.initial);
            // A rule list's initial text names one item, stored as its single bit: "2" becomes 4.
            // A text that is not a whole number leaves no item checked.
            slot.number = item ? static_cast<double>(1u << *item) : 0;
            break;
        }
        case ControlKind::Button: break;
        // Every other kind starts from its initial text read as a number, or 0 when it does not
        // parse.
        default: slot.number = text::ParseNumber(control.initial).value_or(0); break;
    }
    return slot;
}

}  // namespace

// Makes one slot per table row and kPerItemCount numbers per rule item, then fills both from the
// table's initial texts.
Settings::Settings()
    : values_(table::kControlCount),
      itemValues_(static_cast<std::size_t>(kRuleItemCount) * table::kPerItemCount),
      selectedRuleItem_(kRandomDirectionItem) {
    for (std::size_t row = 0; row < table::kControlCount; ++row) {
        const SettingsAccess::StoredValue initial = InitialSlot(kControls[row]);
        // A per-item control's slot in values_ stays at its default; its value lives only in
        // itemValues_.
        if (!kControls[row].perRuleItem) {
            values_[row] = initial;
            continue;
        }
        // Every rule item starts with the same initial number, and only the number part of the
        // initial slot is kept.
        for (int32_t item = 0; item < kRuleItemCount; ++item) SettingsAccess::Item(*this, item, row) = initial.number;
    }
}

std::string Settings::Value(std::string_view name) const {
    // The selected rule item is a setting outside the table, so it is answered before the table
    // lookup.
    if (name == kSelectedRuleItemSetting) return std::to_string(selectedRuleItem_);
    const std::size_t row = table::ControlIndex(name);
    // An unknown name gives an empty text, just as a button does.
    if (row == table::kNoControl) return {};
    // A per-item name reads the value of the rule item that is selected now.
    if (kControls[row].perRuleItem) return ItemValue(selectedRuleItem_, name);
    return ValueText(kControls[row], values_[row]);
}

std::string Settings::ItemValue(int32_t ruleItem, std::string_view name) const {
    const std::size_t row = table::ControlIndex(name);
    // The text is empty for an unknown name, a shared control, or an item outside 0 to
    // kRuleItemCount - 1.
    if (row == table::kNoControl || !kControls[row].perRuleItem || ruleItem < 0 || ruleItem >= kRuleItemCount)
        return {};
    // Per-item values are plain numbers, so a slot with only `number` set is enough for ValueText.
    SettingsAccess::StoredValue slot;
    slot.number = SettingsAccess::Item(*this, ruleItem, row);
    return ValueText(kControls[row], slot);
}

std::vector<SettingItem> Settings::List() const {
    std::vector<SettingItem> items;
    for (std::size_t row = 0; row < table::kControlCount; ++row) {
        const Control &control = kControls[row];
        // Per-item controls are listed further down, once per rule item, and buttons have no
        // value.
        if (control.perRuleItem || control.kind == ControlKind::Button) continue;
        // A radio row is listed only when it is on, so of the radios only the one that is on
        // appears.
        if (control.kind == ControlKind::Radio && values_[row].number == 0) continue;
        // The item index -1 marks a shared setting.
        items.push_back({-1, std::string(control.name), ValueText(control, values_[row])});
    }
    // Next come the per-item values, item by item, and in table order within each item.
    for (int32_t item = 0; item < kRuleItemCount; ++item)
        for (const Control &control : kControls)
            if (control.perRuleItem) items.push_back({item, std::string(control.name), ItemValue(item, control.name)});
    // The selected rule item is listed last.
    items.push_back({-1, std::string(kSelectedRuleItemSetting), std::to_string(selectedRuleItem_)});
    return items;
}

bool Settings::operator==(const Settings &other) const {
    return values_ == other.values_ && itemValues_ == other.itemValues_ && selectedRuleItem_ == other.selectedRuleItem_;
}

}  // namespace morvalen::effect
