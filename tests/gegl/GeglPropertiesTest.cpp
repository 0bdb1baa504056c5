// The operation's properties as GEGL shows them (the `gegl` program, GIMP's dialog), held against
// the effect's control table: each typed property has the caption, range and default of the
// control it sets, each enum the radio buttons of one whole group, and `look` every bundled look.
#include "morvalen/EffectControls.h"

#include <gegl-paramspecs.h>
#include <gegl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using morvalen::effect::Control;
using morvalen::effect::ControlKind;
using morvalen::effect::FindControl;

// Every query below looks the operation up by this name, so it must match the name the module
// under OPERATION_PATH registers.
constexpr const char *kOperation = "morvalen:paint";

// A global environment, so GEGL is set up once before the first test of the binary and shut down
// after the last one; the tests themselves never call gegl_init.
class GeglRuntime : public ::testing::Environment {
public:
    void SetUp() override {
        // Set before gegl_init so this build's module directory is on GEGL's search path; TRUE
        // overwrites any GEGL_PATH already in the environment.
        g_setenv("GEGL_PATH", OPERATION_PATH, TRUE);
        gegl_init(nullptr, nullptr);
    }
    void TearDown() override { gegl_exit(); }
};
// Runs at static initialisation, before main hands control to the tests; googletest takes
// ownership of the environment, and the pointer is kept only so the call can stand at namespace
// scope.
const auto *const kRuntime = ::testing::AddGlobalTestEnvironment(new GeglRuntime);

// The properties of the operation, owned by GEGL's class.
std::vector<GParamSpec *> Properties() {
    guint count = 0;
    // GEGL returns a newly allocated array of borrowed specs: the pointers are copied out first,
    // then only the array is freed.
    GParamSpec **specs = gegl_operation_list_properties(kOperation, &count);
    std::vector<GParamSpec *> properties(specs, specs + count);
    g_free(specs);
    return properties;
}

GParamSpec *Property(const char *name) {
    // A linear search over a fresh listing on each call; nullptr when no property has the name,
    // which callers assert against.
    for (GParamSpec *spec : Properties())
        if (std::string(g_param_spec_get_name(spec)) == name) return spec;
    return nullptr;
}

std::string ControlKey(GParamSpec *spec) {
    // The extra key the operation attaches to a property naming the control it sets; for an enum
    // it holds several radio button names separated by spaces.
    const char *key = gegl_param_spec_get_property_key(spec, "morvalen-control");
    // No key becomes an empty string, which the typed-property test takes to mean the property
    // sets no control.
    return key != nullptr ? key : "";
}

// A caption as a dialog label: no colon after it, no star pointing at a note, a capital first.
std::string Label(std::string_view caption) {
    std::string label(caption);
    while (!label.empty() && (label.back() == ':' || label.back() == '*' || label.back() == ' ')) label.pop_back();
    // Only the first character is raised, so "max iterations" becomes "Max iterations"; the cast
    // to unsigned char keeps toupper defined for bytes above 127.
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    // Extraction skips any run of whitespace, so doubled spaces in a key give no empty words.
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(GeglProperties, OperationIsFoundWithItsMenuPlace) {
    ASSERT_TRUE(gegl_has_operation(kOperation)) << "GEGL_PATH=" << OPERATION_PATH;
    // The title must match exactly; the categories only have to contain "artistic" somewhere,
    // since a category string may list several.
    EXPECT_STREQ(gegl_operation_get_key(kOperation, "title"), "Image Morvalen");
    EXPECT_NE(std::string(gegl_operation_get_key(kOperation, "categories")).find("artistic"), std::string::npos);
    EXPECT_STREQ(gegl_operation_get_key(kOperation, "gimp:menu-path"), "<Image>/Filters/Artistic");
    EXPECT_NE(gegl_operation_get_key(kOperation, "gimp:menu-label"), nullptr);
    EXPECT_NE(gegl_operation_get_key(kOperation, "description"), nullptr);
    GParamSpec *seed = Property("seed");
    ASSERT_NE(seed, nullptr);
    // A plain integer seed would still work in GEGL but would lose GIMP's seed button, so the spec
    // type itself is checked.
    EXPECT_TRUE(GEGL_IS_PARAM_SPEC_SEED(seed)) << "GIMP shows \"New Seed\" for GEGL's seed property only";
}

TEST(GeglProperties, LookOffersEveryBundledLook) {
    GParamSpec *look = Property("look");
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(look));
    std::set<std::string> offered;
    const GEnumClass *values = G_PARAM_SPEC_ENUM(look)->enum_class;
    // The enum's nicks are what users type after look=; they are compared as sets, so order and
    // repetition do not matter.
    for (guint i = 0; i < values->n_values; ++i) offered.insert(values->values[i].value_nick);
    // "none" is the one value not backed by a bundled look and must be the default.
    std::set<std::string> bundled{"none"};
    for (const auto &each : morvalen::effect::Looks()) bundled.insert(std::string(each.name));
    EXPECT_EQ(offered, bundled);
    EXPECT_STREQ(
        g_enum_get_value(G_PARAM_SPEC_ENUM(look)->enum_class, G_PARAM_SPEC_ENUM(look)->default_value)->value_nick,
        "none");
}

// Each radio button listed in the key, in the order of the enum's values, makes up one whole
// group of the table in table order; the labels are the buttons' captions.
void ExpectRadioGroup(GParamSpec *spec) {
    const std::vector<std::string> radios = Words(ControlKey(spec));
    const GEnumClass *values = G_PARAM_SPEC_ENUM(spec)->enum_class;
    // One enum value per listed button; on a mismatch the function stops here, so the loops below
    // never index past either list.
    ASSERT_EQ(values->n_values, radios.size());
    // The first listed button picks the group; every other listed name must then belong to the
    // same group for the comparison below to pass.
    const Control *first = FindControl(radios.front());
    ASSERT_NE(first, nullptr) << radios.front();
    std::vector<std::string> group;
    int initial = -1;
    for (const Control &control : morvalen::effect::Controls())
        if (control.kind == ControlKind::Radio && control.group == first->group) {
            // The default's position among the group's buttons in table order, e.g. the third
            // button of the group with initial "1" gives 2; it stays -1 if none is on.
            if (control.initial == "1") initial = static_cast<int>(group.size());
            group.emplace_back(control.name);
        }
    // Equal vectors mean the key lists the whole group, nothing more, and in the table's order.
    EXPECT_EQ(radios, group);
    for (guint i = 0; i < values->n_values && i < radios.size(); ++i) {
        // Values must run 0, 1, 2, ... so that enum value i selects listed button i.
        EXPECT_EQ(values->values[i].value, static_cast<gint>(i));
        EXPECT_EQ(values->values[i].value_name, Label(FindControl(radios[i])->caption)) << radios[i];
    }
    // The enum default must be the index of the button the window turns on by default.
    EXPECT_EQ(G_PARAM_SPEC_ENUM(spec)->default_value, initial);
}

TEST(GeglProperties, TypedPropertiesHaveTheirControlsCaptionRangeAndDefault) {
    std::set<std::string> properties;
    for (GParamSpec *spec : Properties()) {
        const std::string key = ControlKey(spec);
        // Properties without a control key, such as seed and look, are checked by the tests above
        // and are not part of the set compared at the end.
        if (key.empty()) continue;
        const std::string name = g_param_spec_get_name(spec);
        properties.insert(name);
        SCOPED_TRACE(name + " -> " + key);
        if (G_IS_PARAM_SPEC_ENUM(spec)) {
            // Enums are checked against a whole radio group rather than one control, so the
            // single-control lookup below is skipped.
            ExpectRadioGroup(spec);
            continue;
        }
        const Control *control = FindControl(key);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(g_param_spec_get_nick(spec), Label(control->caption));
        if (G_IS_PARAM_SPEC_INT(spec)) {
            EXPECT_TRUE(control->kind == ControlKind::Number || control->kind == ControlKind::Slider);
            // GParamSpecInt limits are compared with the table's double limits, so they must be
            // equal as numbers.
            EXPECT_EQ(G_PARAM_SPEC_INT(spec)->minimum, control->minimum);
            EXPECT_EQ(G_PARAM_SPEC_INT(spec)->maximum, control->maximum);
            // The table keeps defaults as text, so the integer default is compared in decimal,
            // e.g. 50 against "50".
            EXPECT_EQ(std::to_string(G_PARAM_SPEC_INT(spec)->default_value), control->initial);
        } else if (G_IS_PARAM_SPEC_BOOLEAN(spec)) {
            EXPECT_EQ(control->kind, ControlKind::Toggle);
            EXPECT_EQ(G_PARAM_SPEC_BOOLEAN(spec)->default_value ? "1" : "0", control->initial);
        } else if (G_IS_PARAM_SPEC_STRING(spec)) {
            EXPECT_EQ(control->kind, ControlKind::RuleList);
            // A string property carries a rule list as text, e.g. "0,3", compared character for
            // character with the table's default.
            EXPECT_EQ(G_PARAM_SPEC_STRING(spec)->default_value, control->initial);
        } else if (GEGL_IS_PARAM_SPEC_COLOR(spec)) {
            EXPECT_EQ(control->kind, ControlKind::Colour);
            guint8 rgb[3] = {};
            // The default colour is read as 8-bit gamma-encoded RGB, the form a colour control
            // writes.
            gegl_color_get_pixel(gegl_param_spec_color_get_default(spec), babl_format("R'G'B' u8"), rgb);
            char text[8];
            // Lower-case "#rrggbb" is seven characters plus the terminator, exactly filling text.
            g_snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
            EXPECT_EQ(text, control->initial);
        } else {
            // Any other property type fails here, so a new typed property needs a branch of its
            // own.
            ADD_FAILURE() << "a property of a type the operation does not turn into a setting";
        }
    }
    // The controls a painter reaches for first.
    EXPECT_EQ(properties, (std::set<std::string>{"seeding", "seed-window", "rules", "max-iterations", "color-mode",
                                                 "blend", "branching", "vary-probability", "vary-intensity",
                                                 "replace-uninfected", "uninfected-color", "eliminate-isolated"}));
}

}  // namespace
