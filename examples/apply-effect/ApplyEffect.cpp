// apply-effect: paints a picture with the cellular automaton of the Image Morvalen engine, as the
// tool window does with its starting settings, without any window or host.
//
//   apply-effect [OPTIONS] INPUT OUTPUT     INPUT a binary PPM or PGM; OUTPUT of the same kind
//     --seed N        the generator's seed (default 1): the same seed paints the same picture
//     --iterations N  at most N growth sweeps, 1..99999 (default 1000)
//     --spacing N     seeds every N pixels, 2..1000 (default 10)
//     --branching N   branching chance, 0..100 (default 50)
//     --blend N       blend N percent of the growing colour into each pixel, 0..100 (default: copy it)
//     --rule CODE     the growth rule that every seed carries, 1..27 (default 17, random direction)
//     --style N       seeding style, 0..8 (default 1, grid seeds)
//
// A host hands the engine its pictures as working images: rows bottom-up, blue-green-red. This
// program makes them from the file, adds an edge map as the contour picture (for the styles and
// rules that follow contours), runs the three stages and writes the result back.
#include "PortableMap.h"

#include "morvalen/AutomataVocabulary.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace imaging = morvalen::imaging;

struct Options {
    std::string input, output;
    uint64_t seed = 1;
    int32_t iterations = 1000;
    int32_t spacing = 10;
    int32_t branching = 50;
    int32_t blend = -1;  // -1: copy colours
    int32_t rule = morvalen::kRandomDirectionCode;
    int32_t style = 1;
};

bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool ParseOptions(int argc, char **argv, Options &options) {
    struct Numeric {
        const char *name;
        int64_t low, high;
        int32_t *target;
    };
    const Numeric numerics[] = {
        {"--iterations", 1, 99999, &options.iterations},
        {"--spacing", 2, 1000, &options.spacing},
        {"--branching", 0, 100, &options.branching},
        {"--blend", 0, 100, &options.blend},
        {"--rule", 1, morvalen::kLastRuleCode, &options.rule},
        {"--style", 0, morvalen::ToSetting(morvalen::SeedStyle::IntensityRange), &options.style},
    };
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with("--")) {
            files.emplace_back(arg);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "apply-effect: %s needs a value\n", argv[i]);
            return false;
        }
        const std::string_view text = argv[++i];
        int64_t value = 0;
        bool known = false, valid = false;
        if (arg == "--seed") {
            known = true;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.seed);
            valid = error == std::errc() && end == text.data() + text.size();
        }
        for (const Numeric &n : numerics) {
            if (arg != n.name) continue;
            known = true;
            valid = ParseNumber(text, n.low, n.high, value);
            if (valid) *n.target = static_cast<int32_t>(value);
        }
        if (!known || !valid) {
            std::fprintf(stderr, "apply-effect: %s %.*s: %s\n", argv[i - 1], static_cast<int>(text.size()), text.data(),
                         known ? "value out of range" : "unknown option");
            return false;
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr,
                     "usage: apply-effect [--seed N] [--iterations N] [--spacing N] [--branching N] "
                     "[--blend N] [--rule CODE] [--style N] INPUT OUTPUT\n");
        return false;
    }
    options.input = files[0];
    options.output = files[1];
    return true;
}

imaging::OwnedImage NewImage(int32_t width, int32_t height, int32_t kind) {
    imaging::OwnedImage image = morvalen::CreateImageHeader(width, height, kind);
    if (image && !imaging::AllocateImage(image.get(), true, 0)) image.reset();
    return image;
}

// A three-channel working image of the picture: rows bottom-up, samples blue, green, red.
imaging::OwnedImage ToWorkImage(const PortableMap &picture) {
    imaging::OwnedImage image = NewImage(picture.width, picture.height, morvalen::kColorImage);
    if (!image) return image;
    // A grey sample goes into all three channels.
    const int32_t green = picture.channels == 3 ? 1 : 0, blue = picture.channels == 3 ? 2 : 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t *from =
            picture.samples.data() + static_cast<size_t>(picture.height - 1 - y) * picture.width * picture.channels;
        uint8_t *to = image->imageData + static_cast<size_t>(y) * image->widthStep;
        for (int32_t x = 0; x < picture.width; ++x, from += picture.channels, to += 3) {
            to[0] = from[blue];
            to[1] = from[green];
            to[2] = from[0];
        }
    }
    return image;
}

// The working image back into the picture, as grey when the picture is grey.
bool FromWorkImage(const WorkImage *image, PortableMap &picture) {
    imaging::OwnedImage grey;
    const WorkImage *rows = image;
    if (picture.channels == 1) {
        grey = NewImage(image->width, image->height, morvalen::kGrayImage);
        if (!grey || !imaging::ColorToGray(image, grey.get())) return false;
        rows = grey.get();
    }
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t *from = rows->imageData + static_cast<size_t>(y) * rows->widthStep;
        uint8_t *to =
            picture.samples.data() + static_cast<size_t>(picture.height - 1 - y) * picture.width * picture.channels;
        if (picture.channels == 1) {
            std::memcpy(to, from, static_cast<size_t>(picture.width));
            continue;
        }
        for (int32_t x = 0; x < picture.width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return true;
}

// The tool window's starting settings, with the options put in.
void ApplySettings(const Options &options, morvalen::AutomataSettings &s, morvalen::FilterKernel &kernel) {
    s = morvalen::AutomataSettings{};
    s.maxIterations = options.iterations;
    s.seedWindow = options.spacing;
    s.branchProbability = options.branching;
    s.branchCount = 1;
    s.colorTolerance = 20;
    for (auto &item : s.semaphores)
        for (bool &open : item) open = true;
    s.varyIntensity = 20;
    s.colorMode = morvalen::ToSetting(options.blend >= 0 ? morvalen::ColorMode::Blend : morvalen::ColorMode::Copy);
    s.blendPercent = options.blend >= 0 ? options.blend : 80;
    s.seedStyle = options.style;
    s.contourFixThreshold = 200;
    s.lowerSlope = 0.5;
    s.upperSlope = -0.5;
    s.ditherGrid = true;
    s.attractWindow = 100;
    s.reduceDensity = 10;
    s.momentWindow = 14;
    s.seedRangeLow = 50;
    s.seedRangeHigh = 200;
    s.intensityRangeLow = 0;
    s.intensityRangeHigh = 255;
    for (auto &color : s.infectColor) color[0] = color[1] = color[2] = 255;
    for (int32_t &c : kernel.coefficients) c = 1;
    kernel.divisor = 9.0;
    kernel.bias = 0.0;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    PortableMap picture;
    std::string error;
    if (!ReadPortableMap(options.input, picture, error)) {
        std::fprintf(stderr, "apply-effect: %s\n", error.c_str());
        return 1;
    }

    const int32_t w = picture.width, h = picture.height;
    imaging::OwnedImage output = ToWorkImage(picture);
    imaging::OwnedImage source = output ? imaging::CloneImage(output.get()) : nullptr;
    imaging::OwnedImage cells = NewImage(w, h, morvalen::kGrayImage);
    imaging::OwnedImage nextCells = NewImage(w, h, morvalen::kGrayImage);
    imaging::OwnedImage grey = NewImage(w, h, morvalen::kGrayImage);
    imaging::OwnedImage contour = NewImage(w, h, morvalen::kGrayImage);
    if (!source || !cells || !nextCells || !grey || !contour || !imaging::ColorToGray(output.get(), grey.get()) ||
        !imaging::HighPass3x3(grey.get(), contour.get())) {
        std::fprintf(stderr, "apply-effect: out of memory for a %d x %d picture\n", w, h);
        return 1;
    }

    morvalen::CellAutomata engine;
    engine.SeedRandom(options.seed);
    ApplySettings(options, engine.settings, engine.kernel);
    uint8_t sack[1] = {static_cast<uint8_t>(options.rule)};
    engine.settings.sack = sack;
    engine.settings.sackSize = 1;
    if (!engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), contour.get(), nullptr) ||
        !engine.Seed(nullptr) || !engine.Infect(nullptr) || !engine.PostProcess(nullptr)) {
        std::fprintf(stderr, "apply-effect: the engine did not take the pictures\n");
        return 1;
    }

    if (!FromWorkImage(output.get(), picture) || !WritePortableMap(options.output, picture, error)) {
        std::fprintf(stderr, "apply-effect: %s\n", error.empty() ? "cannot convert the result" : error.c_str());
        return 1;
    }
    return 0;
}
