/*
 * Builds the JSON texts the page's script reads from the effect's control table, its bundled looks
 * and its settings, all with JsonText. PageSettings turns a look and an items text into settings;
 * DescribeJson builds on it, and on ReadsContours, to report the resulting values, the split items
 * and whether the contour map is read. Each function builds its result afresh, so any of them can
 * be called in any order.
 */
#include "PageSettings.h"

#include "JsonText.h"
#include "morvalen/AutomataVocabulary.h"
#include "morvalen/Effect.h"

#include <vector>

namespace morvalen::web {

namespace {

using effect::ControlKind;

// The lower-case name the script matches; an empty string for a value this switch does not name.
std::string_view KindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Number: return "number";
        case ControlKind::Decimal: return "decimal";
        case ControlKind::Toggle: return "toggle";
        case ControlKind::Radio: return "radio";
        case ControlKind::Choice: return "choice";
        case ControlKind::RuleList: return "rulelist";
        case ControlKind::Text: return "text";
        case ControlKind::Range: return "range";
        case ControlKind::Semaphore: return "semaphore";
        case ControlKind::Colour: return "colour";
        case ControlKind::Slider: return "slider";
        case ControlKind::Button: return "button";
    }
    return "";
}

}  // namespace

std::string ControlsJson() {
    JsonText json;
    json.BeginArray();
    // Kept in the table's order, which the script uses to lay out the controls.
    for (const effect::Control &c : effect::Controls()) {
        json.BeginObject();
        json.Key("name").String(c.name).Key("page").String(c.page).Key("caption").String(c.caption);
        json.Key("kind").String(KindName(c.kind)).Key("minimum").Number(c.minimum).Key("maximum").Number(c.maximum);
        json.Key("initial").String(c.initial).Key("group").String(c.group);
        json.Key("choices").BeginArray();
        for (const std::string_view choice : c.choices) json.String(choice);
        json.EndArray();
        json.Key("perRuleItem").Bool(c.perRuleItem).Key("decimals").Number(c.decimals).Key("mask").String(c.mask);
        // The values the control accepts, in the words --list-controls uses.
        json.Key("accepts").String(effect::AcceptedValues(c));
        json.EndObject();
    }
    json.EndArray();
    return json.Text();
}

std::string LooksJson() {
    JsonText json;
    json.BeginArray();
    for (const effect::Look &look : effect::Looks())
        json.BeginObject()
            .Key("name")
            .String(look.name)
            .Key("summary")
            .String(look.summary)
            .Key("text")
            .String(look.text)
            .EndObject();
    json.EndArray();
    return json.Text();
}

bool PageSettings(std::string_view look, std::string_view items, effect::Settings *settings, std::string *error) {
    effect::Settings result;
    // A look is applied before any item, so the items override it, as --preset before --set does
    // on the host.
    if (!look.empty() && !effect::ApplyLook(result, look, error)) return false;
    if (!effect::ApplySettingsText(result, items, error)) return false;
    *settings = std::move(result);
    return true;
}

bool ReadsContours(const effect::Settings &settings) {
    // As the painter decides whether to make the map, from the engine's settings with a map at hand.
    const effect::EngineSetup setup = effect::ToEngineSetup(settings, true);
    return AsSeedStyle(setup.settings.seedStyle) == SeedStyle::Contour || setup.settings.contourFix;
}

std::string DescribeJson(std::string_view look, std::string_view items) {
    JsonText json;
    effect::Settings settings;
    std::string error;
    std::vector<std::string> split;
    // The items are split a second time only to list them; `error` holds the reason from whichever
    // step fails first.
    if (!PageSettings(look, items, &settings, &error) || !effect::SplitSettings(items, &split, &error)) {
        json.BeginObject().Key("ok").Bool(false).Key("error").String(error).EndObject();
        return json.Text();
    }
    json.BeginObject().Key("ok").Bool(true).Key("values").BeginObject();
    for (const effect::Control &c : effect::Controls())
        if (c.kind != ControlKind::Button) json.Key(c.name).String(settings.Value(c.name));
    json.EndObject().Key("items").BeginArray();
    for (const std::string &item : split) json.String(item);
    json.EndArray().Key("readsContours").Bool(ReadsContours(settings)).EndObject();
    return json.Text();
}

}  // namespace morvalen::web
