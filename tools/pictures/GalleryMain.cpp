// morvalen_gallery: renders a photo through every seeding style and every rule item with the
// tool window's defaults and writes one PNG per variant, so that a person can look at them all.
//
//   morvalen_gallery [OUTDIR [PICTURE]]     defaults: ./gallery and the bundled chelsea.png
//
// Seeding styles run with "Random direction"; rule items run with grid seeds. The host's
// contour picture is stood in for by a high-pass edge map of the photo, its background tile by
// 16x16 gradient tiles. The generator is seeded with 1, so every run gives the same pictures.
#include "PanelDefaults.h"
#include "TestPictures.h"
#include "morvalen/IplImageUnit.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace morvalen;

namespace {

const char *const kStyleNames[9] = {"random",     "grid",        "contour",   "bayer", "jarvis",
                                    "double-low", "double-high", "high-pass", "range"};
const char *const kRuleNames[kRuleItemCount] = {
    "prefered-direction", "strict-direction", "random-direction", "closest-color",
    "infect-low",         "infect-high",      "implode",          "explode",
    "track-tile",         "track-intensity",  "attract",          "repel",
    "moment-strokes"};

struct Pictures {
    imaging::OwnedImage original, output, source, cells, nextCells, contour, tile;
};

Pictures MakePictures(const testing_support::RgbPicture &photo) {
    const int32_t w = photo.width, h = photo.height;
    Pictures p;
    p.original = testing_support::ToColorImage(photo);
    p.output = imaging::CloneImage(p.original.get());
    p.source = imaging::CloneImage(p.original.get());
    p.cells = testing_support::MakeImage(w, h, kGrayImage);
    p.nextCells = testing_support::MakeImage(w, h, kGrayImage);
    p.contour = testing_support::MakeImage(w, h, kGrayImage);
    auto grey = testing_support::MakeImage(w, h, kGrayImage);
    imaging::ColorToGray(p.original.get(), grey.get());
    imaging::HighPass3x3(grey.get(), p.contour.get());
    p.tile = testing_support::MakeImage(w, h, kGrayImage);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.tile->imageData[static_cast<size_t>(y) * p.tile->widthStep + x] =
                static_cast<uint8_t>(16 * (x % 16) + y % 16);
    return p;
}

bool Render(Pictures &p, int32_t style, int32_t item, const std::string &path) {
    imaging::CopyImage(p.original.get(), p.output.get());
    imaging::CopyImage(p.original.get(), p.source.get());
    imaging::SetImage(p.cells.get(), 0);
    CellAutomata engine;
    engine.SeedRandom(1);
    std::vector<uint8_t> sack;
    engine_test::ApplyPanelDefaults(engine, sack);
    engine_test::UseRuleItem(engine, sack, item);
    engine.settings.seedStyle = style;
    engine.Prepare(p.output.get(), p.source.get(), p.cells.get(), p.nextCells.get(), p.contour.get(), p.tile.get());
    const bool ran = engine.Seed(nullptr) && engine.Infect(nullptr) && engine.PostProcess(nullptr);
    if (!ran || !testing_support::SavePng(path, testing_support::FromColorImage(p.output.get()))) {
        std::fprintf(stderr, "morvalen_gallery: could not render %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const std::filesystem::path out = argc > 1 ? argv[1] : "gallery";
    const std::string input = argc > 2 ? argv[2] : testing_support::SamplesDir() + "/chelsea.png";
    const testing_support::RgbPicture photo = testing_support::LoadPicture(input);
    if (photo.empty()) {
        std::fprintf(stderr, "morvalen_gallery: cannot read %s\n", input.c_str());
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "morvalen_gallery: cannot create %s: %s\n", out.c_str(), error.message().c_str());
        return 2;
    }
    Pictures pictures = MakePictures(photo);
    bool ok = testing_support::SavePng((out / "original.png").string(), photo);
    char name[64];
    for (int32_t style = 0; style <= ToSetting(SeedStyle::IntensityRange); ++style) {
        std::snprintf(name, sizeof name, "style-%d-%s.png", style, kStyleNames[style]);
        ok = Render(pictures, style, kRandomDirectionItem, (out / name).string()) && ok;
    }
    for (int32_t item = 0; item < kRuleItemCount; ++item) {
        std::snprintf(name, sizeof name, "rule-%02d-%s.png", item, kRuleNames[item]);
        ok = Render(pictures, ToSetting(SeedStyle::Grid), item, (out / name).string()) && ok;
    }
    return ok ? 0 : 1;
}
