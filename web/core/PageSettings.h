// What the page asks of the effect's vocabulary, as JSON texts its script reads: the control
// table and the bundled looks (to build the controls and the look menu from), and what a look
// with --set items comes to (to show the values, check the items, and write the command line).
//
// The page's settings are a bundled look (or none) and --set items after it, in the order
// morvalen-host applies --preset and --set. Text is UTF-8; JSON strings are escaped as JSON
// requires, numbers written so that they read back the same.
#ifndef MORVALEN_WEB_PAGE_SETTINGS_H
#define MORVALEN_WEB_PAGE_SETTINGS_H

#include "morvalen/EffectControls.h"

#include <string>
#include <string_view>

namespace morvalen::web {

// Every control of the table in its order:
// [{"name", "page", "caption", "kind", "minimum", "maximum", "initial", "group", "choices",
//   "perRuleItem", "decimals", "mask", "accepts"}, ...], "kind" in lower case ("number",
// "radio", "rulelist", ...), "accepts" in --list-controls' words.
std::string ControlsJson();

// Every bundled look: [{"name", "summary", "text"}, ...].
std::string LooksJson();

// The settings of a look (empty: none) and a text of --set items applied after it. False and
// `error` for a look no one has, a text that does not split, or an item refused.
bool PageSettings(std::string_view look, std::string_view items, effect::Settings *settings, std::string *error);

// What the look and items come to:
// {"ok": true, "values": {NAME: VALUE, ...}, "items": [ITEM, ...], "readsContours": BOOL} with the
// value of every control but the buttons (per-item controls: the selected rule item's) and the
// items as SplitSettings gives them; or {"ok": false, "error": WHY}.
std::string DescribeJson(std::string_view look, std::string_view items);

// Whether a run with these settings reads the contour map: contour seeding or the contour fix.
bool ReadsContours(const effect::Settings &settings);

}  // namespace morvalen::web

#endif
