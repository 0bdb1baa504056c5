// The stored values of Settings, for the library's own readers and writers. A control's value
// lives in its table row's slot (Settings::Slot): a number for whole numbers, decimals, flags,
// item indices, colour words and the checked rule items as bits; `high` for the upper end of a
// range; `text` for a kernel cell. A per-item control's value lives in the selected rule item's
// row of the per-item values, as a number.
#ifndef MORVALEN_EFFECT_SETTINGS_ACCESS_H
#define MORVALEN_EFFECT_SETTINGS_ACCESS_H

#include "ControlTable.h"
#include "morvalen/EffectControls.h"

namespace morvalen::effect {

struct SettingsAccess {
    using StoredValue = Settings::Slot;

    static const Settings::Slot &Slot(const Settings &settings, std::size_t row) { return settings.values_[row]; }
    static Settings::Slot &Slot(Settings &settings, std::size_t row) { return settings.values_[row]; }

    static double Number(const Settings &settings, std::size_t row) { return settings.values_[row].number; }
    static bool Flag(const Settings &settings, std::size_t row) { return settings.values_[row].number != 0; }

    // The value of per-item control `row` for rule item `item`.
    static double Item(const Settings &settings, int32_t item, std::size_t row) {
        return settings.itemValues_[ItemPlace(item, row)];
    }
    static double &Item(Settings &settings, int32_t item, std::size_t row) {
        return settings.itemValues_[ItemPlace(item, row)];
    }

    static int32_t &SelectedRuleItem(Settings &settings) { return settings.selectedRuleItem_; }

    static std::size_t ItemPlace(int32_t item, std::size_t row) {
        return static_cast<std::size_t>(item) * table::kPerItemCount + table::PerItemIndex(row);
    }
};

}  // namespace morvalen::effect

#endif
