// The procedure's help, from the control table and the bundled looks.
#include "ProcedureHelp.h"

#include "ProcedureSettings.h"
#include "morvalen/EffectControls.h"

namespace effect = morvalen::effect;

namespace gimphost {

// A fixed sentence that does not depend on the effect library's tables.
std::string ProcedureBlurb() { return "Paints the picture with a cellular automaton that grows strokes from seeds"; }

std::string SettingsParameterHelp() {
    return "The tool window's settings: NAME=VALUE items, several a line separated by blanks or one a line; "
           "'#' starts a comment; double quotes around a value with blanks; look=NAME starts from a bundled "
           "look. Empty: the tool window's defaults. The procedure's help lists every name.";
}

// The help is built in three parts: fixed text on the run modes and the settings syntax, then one
// line per entry of effect::Looks(), then one line per entry of effect::Controls(). A look or
// control added to those tables therefore shows up here with no change to this function.
std::string ProcedureHelp() {
    std::string help =
        "Runs the Image Morvalen effect on the drawable, or on the selection's part of it, as one undo step. "
        "Interactively it shows the effect's tool window over the image; every Run paints the image's active "
        "layer, and Stop (or Escape) ends the growth early and keeps what has grown. GIMP's status bar shows "
        "the stage and how far it is; cancelling there leaves the picture as it was.\n\n"
        "Settings, as a preset file holds them:\n"
        "  # a softer impasto\n"
        "  look=impasto\n"
        "  edMomentWindow=30 edItera=300\n"
        "look=NAME is applied first, wherever it stands; the other items follow from the top down. The same "
        "picture, settings and seed give the same pixels. Filters > Repeat uses the last call's settings and "
        "seed, kept across GIMP sessions.\n\nLooks:\n";
    // Each look gives a line such as "  impasto: <its summary>".
    for (const effect::Look &look : effect::Looks())
        help += "  " + std::string(look.name) + ": " + std::string(look.summary) + "\n";
    // The selecting setting's name is taken from the library constant rather than spelled out, so
    // the help and the setting cannot disagree.
    help +=
        "\nControls, as NAME: the values it takes (the window's caption). The controls marked (rule item) "
        "belong to the rule item that " +
        std::string(effect::kSelectedRuleItemSetting) + "=N selects (0 to 12, the rows of listSack); " +
        "NAME.PROPERTY=VALUE sets the property that holds a value (trackSeedRange.PosLeft=40).\n";
    // Each control that is not a button gets a line with the name, then what AcceptedValues
    // reports, then " (caption)" when the caption is not empty, then " (rule item)" when it
    // belongs to the selected rule item.
    for (const effect::Control &control : effect::Controls()) {
        if (control.kind == effect::ControlKind::Button) continue;
        help += "  " + std::string(control.name) + ": " + effect::AcceptedValues(control);
        if (!control.caption.empty()) help += " (" + std::string(control.caption) + ")";
        if (control.perRuleItem) help += " (rule item)";
        help += "\n";
    }
    return help;
}

}  // namespace gimphost
