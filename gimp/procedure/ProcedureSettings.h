// The settings parameter of plug-in-morvalen: the tool window's settings as a text a script, the
// stored last values and the tool window's session share. It is preset syntax (one setting a
// line, '#' comments, blank lines) in which a line may also hold several items of the --set
// language, and it may choose a bundled look by name:
//
//   # a softer impasto
//   look=impasto
//   edMomentWindow=30 edItera=300
//
// `look=NAME` is applied first, wherever it stands, then every other item from the top down.
// Nothing here needs GIMP or Qt.
#ifndef MORVALEN_GIMP_PROCEDURE_SETTINGS_H
#define MORVALEN_GIMP_PROCEDURE_SETTINGS_H

#include "morvalen/EffectControls.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gimphost {

// The longest settings text the procedure takes, as long as the longest preset file: a text this
// long is refused before anything runs, so that the last values always hold the last call's.
inline constexpr std::size_t kMaxSettingsBytes = morvalen::effect::kMaxPresetFileBytes;

// The item that chooses a look.
inline constexpr std::string_view kLookItem = "look";

// The settings `text` stands for, from the tool window's defaults. False and `error` ("settings
// line N: why") for a text over kMaxSettingsBytes, a line that does not split, an unknown look, a
// second look, or an item the settings refuse; `settings` is then left as it was.
bool ReadProcedureSettings(std::string_view text, morvalen::effect::Settings *settings, std::string *error);

// The same for a window that opens on the text: every item that can be taken is, the rest are
// named in `skipped` ("settings line N: why"), and a line that does not split is skipped whole.
morvalen::effect::Settings ReadProcedureSettingsLeniently(std::string_view text, std::vector<std::string> *skipped);

// The text that gives back `settings` (what differs from the defaults, in preset syntax), as the
// last values keep it.
std::string ProcedureSettingsText(const morvalen::effect::Settings &settings);

}  // namespace gimphost

#endif
