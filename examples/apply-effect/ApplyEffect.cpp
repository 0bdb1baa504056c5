// apply-effect: paints a picture with the cellular automaton of the Image Morvalen engine, as the
// tool window does with its starting settings, without any window or host.
//
//   apply-effect [OPTIONS] INPUT OUTPUT     INPUT a binary PPM or PGM; OUTPUT of the same kind
// The options (kUsage below, and --help) set what the tool window would.
//
// A host hands the engine its pictures as working images: rows bottom-up, blue-green-red. This
// program makes them from the file, adds an edge map as the contour picture (for the styles and
// rules that follow contours), runs the three stages and writes the result back.
#include "PortableMap.h"

#include "morvalen/AutomataVocabulary.h"
#include "morvalen/CellAutomata.h"
#include "morvalen/IplImageUnit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace imaging = morvalen::imaging;

// Printed to standard output by --help. The ranges it states are the bounds that the numerics
// table in ParseOptions enforces, so a change to one belongs in the other as well.
constexpr const char *kUsage =
    "usage: apply-effect [OPTIONS] INPUT OUTPUT\n"
    "Paints INPUT, a binary PPM or PGM picture, with the Image Morvalen engine into OUTPUT, a\n"
    "picture of the same kind. The same options and seed paint the same pixels.\n"
    "  --seed N             the generator's seed (default 1)\n"
    "  --iterations N       at most N growth sweeps, 1..99999 (default 1000)\n"
    "  --spacing N          seeds every N pixels, 2..1000 (default 10)\n"
    "  --style N            seeding style, 0..8 (default 1, grid seeds)\n"
    "  --rule CODE          the growth rule every seed carries, 1..27 (default 17, random direction)\n"
    "  --branching N        branching chance, 0..100 (default 50)\n"
    "  --branches N         branch infections, 0..8 (default 1; 0: no branching)\n"
    "  --branch-mode N      0 fixed, 1 random, 2 more on bright, 3 more on dark pixels (default 0)\n"
    "  --blend N            blend N percent of the growing colour into each pixel, 0..100\n"
    "                       (default: copy it)\n"
    "  --filter K1,...,K9,DIVISOR,BIAS\n"
    "                       paint with the 3x3 filter of these whole weights (rows in storage\n"
    "                       order), divided by DIVISOR, plus BIAS\n"
    "  --slope LOWER,UPPER  shift colours by these levels per sweep below and from grey level 128\n"
    "  --tolerance N        colour distance of \"Closest color\" and the stroke mask, 0..250 (default 20)\n"
    "  --moment-window N    window of the moment-based strokes, 2..200 (default 14)\n"
    "  --stroke-width N     fixed stroke width, 1..20 (default: from the moments)\n"
    "  --moment-blur N      box blur of the stroke mask, 3..24 (default: none)\n"
    "  --attract-window N   spacing of the attractor points, 2..1000 (default 100)\n"
    "Exit status: 0 done, 1 the picture could not be read, painted or written, 2 bad options.\n";

// Each field starts at the value that is passed on when its option is absent. blend uses -1 and
// the two lists use empty to mean that the option was not given, and ApplySettings picks the
// colour mode and the slope from that.
struct Options {
    std::string input, output;
    uint64_t seed = 1;
    int32_t iterations = 1000;
    int32_t spacing = 10;
    int32_t style = 1;
    int32_t rule = morvalen::kRandomDirectionCode;
    int32_t branching = 50;
    int32_t branches = 1;
    int32_t branchMode = morvalen::ToSetting(morvalen::BranchMode::Fixed);
    int32_t blend = -1;          // -1: no blending
    std::vector<double> filter;  // empty: no filter; else nine weights, the divisor and the bias
    std::vector<double> slope;   // empty: no slope; else the lower and the upper one
    int32_t tolerance = 20;
    int32_t momentWindow = 14;
    int32_t strokeWidth = 0;  // 0: from the moments
    int32_t momentBlur = 0;   // 0: none
    int32_t attractWindow = 100;
};

// Accepts the whole text as a decimal integer within low..high inclusive. std::from_chars takes a
// leading '-' but no '+', blanks or "0x", and it fails on overflow, so "10x", " 5" and
// "99999999999999999999" are all refused. Callers use value only when this returns true.
bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Exactly `count` finite decimal numbers separated by commas.
bool ParseDecimals(std::string_view text, std::size_t count, std::vector<double> &values) {
    // Cleared first, so a repeated --filter or --slope replaces the earlier list instead of
    // appending to it.
    values.clear();
    std::string item;
    // Runs while from <= size, so the text after the last comma is an item too. "1,2," ends with
    // an empty item and fails, and an empty text is one empty item, which also fails.
    for (std::size_t from = 0; from <= text.size();) {
        // find gives npos when no comma is left; the min turns that into the end of the text.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        item.assign(text.substr(from, comma - from));
        char *end = nullptr;
        // strtod needs a terminated string, hence the copy into item. It skips leading blanks, so
        // " 2" is taken. Trailing characters fail the end check, so "2 " is refused, and isfinite
        // refuses infinities and NaN, so "inf" is refused.
        const double value = item.empty() ? 0.0 : std::strtod(item.c_str(), &end);
        if (item.empty() || end != item.c_str() + item.size() || !std::isfinite(value)) return false;
        values.push_back(value);
        from = comma + 1;
    }
    // The count is checked only after every item has parsed: "1,2,3" parses three values and then
    // fails for --slope, which needs two.
    return values.size() == count;
}

// Help and Bad end the program before any file is opened; main turns them into exit status 0 and
// 2.
enum class Parsed { Run, Help, Bad };

Parsed ParseOptions(int argc, char **argv, Options &options) {
    // One row per integer option: its name, its inclusive bounds and the field it sets. Each bound
    // lies in the 32-bit range, so the narrowing cast below keeps every accepted value.
    struct Numeric {
        const char *name;
        int64_t low, high;
        int32_t *target;
    };
    // The upper bounds of --style, --rule and --branch-mode come from the engine's vocabulary, so
    // they follow the settings it defines.
    const Numeric numerics[] = {
        {"--iterations", 1, 99999, &options.iterations},
        {"--spacing", 2, 1000, &options.spacing},
        {"--style", 0, morvalen::ToSetting(morvalen::SeedStyle::IntensityRange), &options.style},
        {"--rule", 1, morvalen::kLastRuleCode, &options.rule},
        {"--branching", 0, 100, &options.branching},
        {"--branches", 0, 8, &options.branches},
        {"--branch-mode", 0, morvalen::ToSetting(morvalen::BranchMode::Darker), &options.branchMode},
        {"--blend", 0, 100, &options.blend},
        {"--tolerance", 0, 250, &options.tolerance},
        {"--moment-window", 2, 200, &options.momentWindow},
        {"--stroke-width", 1, 20, &options.strokeWidth},
        {"--moment-blur", 3, 24, &options.momentBlur},
        {"--attract-window", 2, 1000, &options.attractWindow},
    };
    struct Decimals {
        const char *name;
        std::size_t count;
        std::vector<double> *target;
    };
    // --filter takes eleven numbers: the nine weights, then the divisor and the bias. --slope
    // takes the lower slope and then the upper one.
    const Decimals lists[] = {{"--filter", 11, &options.filter}, {"--slope", 2, &options.slope}};
    std::vector<std::string> files;
    // An argument not starting with "--" is a file, so "-x" counts as one. An option always takes
    // the next argument as its value, even one starting with "--": "--seed --help" reads "--help"
    // as the seed and fails.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help is answered as soon as it is met, before the file count is checked, unless an
        // earlier option was already refused.
        if (arg == "--help" || arg == "-h") return Parsed::Help;
        if (!arg.starts_with("--")) {
            files.emplace_back(arg);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "apply-effect: %s needs a value\n", argv[i]);
            return Parsed::Bad;
        }
        const std::string_view text = argv[++i];
        int64_t value = 0;
        bool known = false, valid = false;
        // The seed is read straight into the unsigned 64-bit field with no range check, so a minus
        // sign or a value beyond 64 bits fails.
        if (arg == "--seed") {
            known = true;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.seed);
            valid = error == std::errc() && end == text.data() + text.size();
        }
        // Option names are distinct, so at most one row matches, and the field changes only when
        // the value is valid.
        for (const Numeric &n : numerics) {
            if (arg != n.name) continue;
            known = true;
            valid = ParseNumber(text, n.low, n.high, value);
            if (valid) *n.target = static_cast<int32_t>(value);
        }
        for (const Decimals &d : lists) {
            if (arg != d.name) continue;
            known = true;
            valid = ParseDecimals(text, d.count, *d.target);
        }
        // i now points at the value, so argv[i - 1] is the option's own name.
        if (!known || !valid) {
            std::fprintf(stderr, "apply-effect: %s %.*s: %s\n", argv[i - 1], static_cast<int>(text.size()), text.data(),
                         known ? "invalid value (see --help)" : "unknown option");
            return Parsed::Bad;
        }
    }
    // Only the nine weights must be whole; the divisor and the bias may be fractional. The 1e6
    // limit keeps each weight inside the 32-bit range for the cast in ApplySettings. The min skips
    // this loop when no filter was given.
    for (std::size_t i = 0; i < std::min<std::size_t>(options.filter.size(), 9); ++i) {
        if (std::trunc(options.filter[i]) != options.filter[i] || std::abs(options.filter[i]) > 1e6) {
            std::fputs("apply-effect: --filter: the nine weights are whole numbers\n", stderr);
            return Parsed::Bad;
        }
    }
    // ApplySettings picks a single colour mode, blend before filter, so the two options are
    // refused together rather than one of them being dropped.
    if (options.blend >= 0 && !options.filter.empty()) {
        std::fputs("apply-effect: --blend and --filter exclude each other\n", stderr);
        return Parsed::Bad;
    }
    if (files.size() != 2) {
        std::fputs("apply-effect: give one INPUT and one OUTPUT picture (see --help)\n", stderr);
        return Parsed::Bad;
    }
    options.input = files[0];
    options.output = files[1];
    return Parsed::Run;
}

// Creates the header and then its pixel storage. If the storage cannot be had, the header is
// released, so callers test a single null result for either failure.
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
        // Working row y is the file's row height - 1 - y, so for a picture 4 rows high, working
        // row 0 is the file's last row. File rows lie width * channels bytes apart; working rows
        // lie widthStep apart.
        const uint8_t *from =
            picture.samples.data() + static_cast<size_t>(picture.height - 1 - y) * picture.width * picture.channels;
        uint8_t *to = image->imageData + static_cast<size_t>(y) * image->widthStep;
        // A PPM pixel is red, green, blue at offsets 0, 1, 2, so taking blue from 2 and red from 0
        // reverses it into blue-green-red order.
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
    // The working image has three channels. A grey picture receives it through a temporary grey
    // image made by ColorToGray.
    imaging::OwnedImage grey;
    const WorkImage *rows = image;
    if (picture.channels == 1) {
        grey = NewImage(image->width, image->height, morvalen::kGrayImage);
        if (!grey || !imaging::ColorToGray(image, grey.get())) return false;
        rows = grey.get();
    }
    // The picture's own size drives the loops; the working image was made from the same picture,
    // so the sizes agree. Rows are flipped back with the same mapping that ToWorkImage uses.
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t *from = rows->imageData + static_cast<size_t>(y) * rows->widthStep;
        uint8_t *to =
            picture.samples.data() + static_cast<size_t>(picture.height - 1 - y) * picture.width * picture.channels;
        if (picture.channels == 1) {
            // Only width bytes are copied, leaving out any padding at the end of a grey working
            // row.
            std::memcpy(to, from, static_cast<size_t>(picture.width));
            continue;
        }
        for (int32_t x = 0; x < picture.width; ++x, from += 3, to += 3) {
            // Reverses blue-green-red back into the file's red-green-blue order.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return true;
}

// The tool window's starting settings, with the options put in.
void ApplySettings(const Options &options, morvalen::AutomataSettings &s, morvalen::FilterKernel &kernel) {
    using morvalen::ColorMode;
    // Resets every field first, so a value set before this call, by the engine or elsewhere,
    // survives only if it is assigned again below.
    s = morvalen::AutomataSettings{};
    s.maxIterations = options.iterations;
    s.seedWindow = options.spacing;
    s.branchProbability = options.branching;
    s.branchCount = options.branches;
    s.branchMode = options.branchMode;
    s.colorTolerance = options.tolerance;
    for (auto &item : s.semaphores)
        for (bool &open : item) open = true;
    s.varyIntensity = 20;
    // Blend when --blend was given, otherwise the 3x3 filter when --filter was given, otherwise a
    // plain copy.
    s.colorMode = morvalen::ToSetting(options.blend >= 0        ? ColorMode::Blend
                                      : !options.filter.empty() ? ColorMode::Filter3x3
                                                                : ColorMode::Copy);
    s.blendPercent = options.blend >= 0 ? options.blend : 80;
    s.seedStyle = options.style;
    s.contourFixThreshold = 200;
    // The slope shift is on only with --slope. Without it, the starting slopes 0.5 and -0.5 are
    // still stored.
    s.intensitySlope = !options.slope.empty();
    s.lowerSlope = options.slope.empty() ? 0.5 : options.slope[0];
    s.upperSlope = options.slope.empty() ? -0.5 : options.slope[1];
    s.ditherGrid = true;
    s.momentBlurSize = options.momentBlur;
    s.fixedStrokeWidth = options.strokeWidth;
    s.attractWindow = options.attractWindow;
    s.reduceDensity = 10;
    s.momentWindow = options.momentWindow;
    s.seedRangeLow = 50;
    s.seedRangeHigh = 200;
    s.intensityRangeLow = 0;
    s.intensityRangeHigh = 255;
    for (auto &color : s.infectColor) color[0] = color[1] = color[2] = 255;
    // The starting kernel is all ones divided by 9, the mean of the 3x3 neighbourhood, with no
    // bias.
    for (int32_t &c : kernel.coefficients) c = 1;
    kernel.divisor = 9.0;
    kernel.bias = 0.0;
    if (!options.filter.empty()) {
        // The weights were checked to be whole and within 1e6, so the cast is exact. Indexes 9 and
        // 10 exist because ParseDecimals demanded eleven values.
        for (int i = 0; i < 9; ++i) kernel.coefficients[i] = static_cast<int32_t>(options.filter[i]);
        kernel.divisor = options.filter[9];
        kernel.bias = options.filter[10];
    }
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    switch (ParseOptions(argc, argv, options)) {
        case Parsed::Help: std::fputs(kUsage, stdout); return 0;
        case Parsed::Bad: return 2;
        case Parsed::Run: break;
    }
    PortableMap picture;
    std::string error;
    if (!ReadPortableMap(options.input, picture, error)) {
        std::fprintf(stderr, "apply-effect: %s\n", error.c_str());
        return 1;
    }

    const int32_t w = picture.width, h = picture.height;
    // output is the working image the engine paints in place; source is a copy that keeps the
    // unpainted picture.
    imaging::OwnedImage output = ToWorkImage(picture);
    // Cloned only when output exists, so a failed conversion shows up as a null source in the
    // check below.
    imaging::OwnedImage source = output ? imaging::CloneImage(output.get()) : nullptr;
    imaging::OwnedImage cells = NewImage(w, h, morvalen::kGrayImage);
    imaging::OwnedImage nextCells = NewImage(w, h, morvalen::kGrayImage);
    imaging::OwnedImage grey = NewImage(w, h, morvalen::kGrayImage);
    imaging::OwnedImage contour = NewImage(w, h, morvalen::kGrayImage);
    // Because of the short-circuit, the two conversions run only once every image exists. A
    // failure of either one is reported under the same out-of-memory message.
    if (!source || !cells || !nextCells || !grey || !contour || !imaging::ColorToGray(output.get(), grey.get()) ||
        !imaging::HighPass3x3(grey.get(), contour.get())) {
        std::fprintf(stderr, "apply-effect: out of memory for a %d x %d picture\n", w, h);
        return 1;
    }

    morvalen::CellAutomata engine;
    // Seeding the generator fixes its random choices, so the same seed and options paint the same
    // pixels.
    engine.SeedRandom(options.seed);
    ApplySettings(options, engine.settings, engine.kernel);
    // A sack of one rule code gives every seed this rule. The engine is handed only a pointer to
    // this local array, which lives until main returns, past the last stage.
    uint8_t sack[1] = {static_cast<uint8_t>(options.rule)};
    engine.settings.sack = sack;
    engine.settings.sackSize = 1;
    // The stages run in this order, each only after the previous one succeeded; the first failure
    // stops the rest.
    if (!engine.Prepare(output.get(), source.get(), cells.get(), nextCells.get(), contour.get(), nullptr) ||
        !engine.Seed(nullptr) || !engine.Infect(nullptr) || !engine.PostProcess(nullptr)) {
        std::fprintf(stderr, "apply-effect: the engine did not take the pictures\n");
        return 1;
    }

    // A failed conversion leaves error empty, because the read succeeded, so the message falls
    // back to its own text. A failed write fills error.
    if (!FromWorkImage(output.get(), picture) || !WritePortableMap(options.output, picture, error)) {
        std::fprintf(stderr, "apply-effect: %s\n", error.empty() ? "cannot convert the result" : error.c_str());
        return 1;
    }
    return 0;
}
