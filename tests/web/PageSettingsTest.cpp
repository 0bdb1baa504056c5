// What the page's script learns of a look and --set items: the values the controls show, the
// items for the command line, whether a run reads the contour map, and a refusal in the library's
// words.
#include "PageSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace web = morvalen::web;

// Each case runs DescribeJson on a look name and a --set item text, and checks the answer only by
// substrings. An accepted answer must start with {"ok":true, and contain every listed fragment. A
// refused one must start with {"ok":false,"error":" and name the look, control or fault. Because
// fragments are found anywhere, neither their order in the JSON nor fields left unlisted are
// tested.
TEST(PageSettings, DescribesALookWithItemsAfterIt) {
    const struct {
        const char *name;
        const char *look;
        const char *items;
        std::vector<std::string> expected;  // parts of the answer
        const char *refused;                // part of the error; null when accepted
    } cases[] = {
        {"defaults", "", "", {R"("edRadius":"10")", R"("rbtSeedGrid":"1")", R"("readsContours":false)"}, nullptr},
        {"a look, then an item that overrides it",
         "impasto",
         "edMomentWindow=30",
         {R"("rbtSeedJarvis":"1")", R"("rbtSeedGrid":"0")", R"("edMomentWindow":"30")",
          R"("items":["edMomentWindow=30"])"},
         nullptr},
        {"quoted items",
         "",
         R"(colorPicker=#202020 "trackSeedRange=40:180")",
         {R"("trackSeedRange":"40:180")", R"("items":["colorPicker=#202020","trackSeedRange=40:180"])"},
         nullptr},
        {"contour seeding reads the map", "", "rbtSeedContour=1", {R"("readsContours":true)"}, nullptr},
        {"so does the contour fix", "mosaic", "chkContourFix=1", {R"("readsContours":true)"}, nullptr},
        {"a look no one has", "oil-on-velvet", "", {}, "oil-on-velvet"},
        {"a value out of range", "", "edRadius=1", {}, "edRadius"},
        {"an unknown control", "", "edWhatever=3", {}, "edWhatever"},
        {"a quote left open", "", "colorPicker=\"#202020", {}, "quote"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = web::DescribeJson(c.look, c.items);
        if (c.refused != nullptr) {
            // rfind with a start position of 0 can only match at the very beginning, so the result
            // is 0 exactly when the JSON opens with this prefix. A later occurrence of the prefix
            // does not count.
            EXPECT_EQ(json.rfind(R"({"ok":false,"error":")", 0), 0u) << json;
            EXPECT_NE(json.find(c.refused), std::string::npos) << json;
            continue;
        }
        // An accepted answer must open as an object whose first field is ok set to true; the
        // listed fragments are then checked one by one.
        EXPECT_EQ(json.rfind(R"({"ok":true,)", 0), 0u) << json;
        for (const std::string &part : c.expected)
            EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    }
}

// Every control and look that the effect library lists must appear as an object whose first field
// is its name. A control or look added to the library but missing from the page's JSON fails here.
TEST(PageSettings, ListsEveryControlAndLookWithTextEscaped) {
    const std::string controls = web::ControlsJson();
    for (const auto &control : morvalen::effect::Controls())
        EXPECT_NE(controls.find(R"({"name":")" + std::string(control.name) + '"'), std::string::npos) << control.name;
    // The choices of the first listed control appear in full, misspelling included, so the page
    // must copy choice texts unchanged.
    EXPECT_NE(controls.find(R"("choices":["Prefered direction","Strict direction",)"), std::string::npos);
    // The fragment holds all 17 significant digits of the lowest finite double. A minimum written
    // with fewer digits or in another form would not match.
    EXPECT_NE(controls.find(R"("minimum":-1.7976931348623157e+308)"), std::string::npos);  // "any number"

    const std::string looks = web::LooksJson();
    for (const auto &look : morvalen::effect::Looks())
        EXPECT_NE(looks.find(R"({"name":")" + std::string(look.name) + '"'), std::string::npos) << look.name;
    EXPECT_EQ(looks.find('\n'), std::string::npos) << "the preset texts' new lines are escaped";
    // The escaped two-character sequence must still be present, so new lines are escaped rather
    // than dropped.
    EXPECT_NE(looks.find(R"(\n)"), std::string::npos);
}

}  // namespace
