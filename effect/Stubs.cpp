// Placeholders of the library's interface until each piece is written: everything refuses with
// "not implemented", except the control table, which is data.
#include "ControlTable.h"
#include "morvalen/Effect.h"

namespace morvalen::effect {

namespace {

// Sets the message only when `error` is given, and always reports failure.
bool NotImplemented(std::string *error) {
    if (error != nullptr) *error = "not implemented";
    return false;
}

}  // namespace

// The control table is real data, so Controls and FindControl work even while everything else
// refuses.
std::span<const Control> Controls() { return table::kControls; }

const Control *FindControl(std::string_view name) {
    const std::size_t row = table::ControlIndex(name);
    // Null when the name matches no row.
    return row == table::kNoControl ? nullptr : &table::kControls[row];
}

// Gives an empty text for every control.
std::string AcceptedValues(const Control &) { return {}; }

// Sizes both stores, one slot per table row and kPerItemCount numbers per rule item, and leaves
// every value at its default.
Settings::Settings() : values_(table::kControlCount), itemValues_(kRuleItemCount * table::kPerItemCount) {}

// Set refuses every setting, and each reader answers with an empty text or list.
bool Settings::Set(std::string_view, std::string *error) { return NotImplemented(error); }
std::string Settings::Value(std::string_view) const { return {}; }
std::string Settings::ItemValue(int32_t, std::string_view) const { return {}; }
std::vector<SettingItem> Settings::List() const { return {}; }
bool Settings::operator==(const Settings &other) const {
    return values_ == other.values_ && itemValues_ == other.itemValues_ && selectedRuleItem_ == other.selectedRuleItem_;
}

// Clears `items` before refusing, so callers never see items left over from before.
bool SplitSettings(std::string_view, std::vector<std::string> *items, std::string *error) {
    items->clear();
    return NotImplemented(error);
}
std::string JoinSettings(std::span<const std::string>) { return {}; }
bool ApplySettingsText(Settings &, std::string_view, std::string *error) { return NotImplemented(error); }

// Preset parsing, reading and applying all refuse, and the preset text builders answer empty.
bool ParsePreset(std::string_view, std::string_view, Preset *, std::string *error) { return NotImplemented(error); }
bool ReadPresetFile(const std::string &, Preset *, std::string *error) { return NotImplemented(error); }
bool ApplyPreset(Settings &, const Preset &, std::string *error) { return NotImplemented(error); }
std::string PresetText(const Settings &, const Settings &, std::span<const std::string>) { return {}; }
std::vector<std::string> PresetAssignments(std::string_view) { return {}; }

// No looks exist, so FindLook returns null for any name.
std::span<const Look> Looks() { return {}; }
const Look *FindLook(std::string_view) { return nullptr; }

// Memory is defined here as an empty type, so the defaulted Painter members that follow see it
// complete.
struct Painter::Memory {};
Painter::Painter() = default;
Painter::~Painter() = default;
Painter::Painter(Painter &&) noexcept = default;
Painter &Painter::operator=(Painter &&) noexcept = default;
PaintResult Painter::Paint(const PictureView &, const Settings &, const PaintOptions &) {
    // Every paint is refused with this message and 0.
    return {PaintStatus::Refused, "not implemented", 0};
}
// Drops whatever memory_ holds.
void Painter::Release() { memory_.reset(); }
PaintResult Paint(const PictureView &picture, const Settings &settings, const PaintOptions &options) {
    // The free function uses a fresh Painter for each call, so nothing is kept from one call to
    // the next.
    return Painter().Paint(picture, settings, options);
}

EngineSetup ToEngineSetup(const Settings &, bool) { return {}; }

// The picture helpers report failure, 0 or an empty text.
bool GrayPicture(const ConstPictureView &, const PictureView &, ChannelOrder) { return false; }
bool ContourMap(const ConstPictureView &, const PictureView &, ChannelOrder) { return false; }
uint32_t DominantColor(const ConstPictureView &, ChannelOrder) { return 0; }
std::string ColorText(uint32_t) { return {}; }

}  // namespace morvalen::effect
