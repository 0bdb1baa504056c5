// paint-look: paints a binary PPM picture with a bundled look of Image Morvalen and more settings
// in the language of morvalen-host --set, through the effect library alone: the same picture,
// settings and seed give the pixels morvalen-host --batch gives.
//
//   paint-look [--look NAME] [--set "NAME=VALUE ..."] [--seed N] [--contours] INPUT.ppm OUTPUT.ppm
//   paint-look --looks          the bundled looks, one a line
#include "PortableMap.h"

#include "morvalen/Effect.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace effect = morvalen::effect;

// Options and paths may come in any order: the first bare argument is the input, the second the
// output, and a third is a usage error. Bad arguments or pictures exit with 2, a failed paint or
// write with 1.
int main(int argc, char **argv) {
    effect::Settings settings;
    effect::PaintOptions options;
    std::string input, output, error;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // On the last argument there is no value, so a trailing --look, --set or --seed falls
        // through and is taken as a picture path.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--looks") {
            for (const effect::Look &look : effect::Looks())
                std::printf("%.*s\n", static_cast<int>(look.name.size()), look.name.data());
            return 0;
        }
        if (option == "--contours") {
            options.contours = true;
        } else if ((option == "--look" || option == "--set" || option == "--seed") && value != nullptr) {
            ++i;
            uint64_t seed = 0;
            // --look and --set change the one Settings in command-line order. from_chars stops at
            // the first non-digit, so "12x" gives 12, while "-1", "x" or an overflowing number
            // fail.
            const bool taken = option == "--look" ? effect::ApplyLook(settings, value, &error)
                               : option == "--set"
                                   ? effect::ApplySettingsText(settings, value, &error)
                                   : std::from_chars(value, value + std::strlen(value), seed).ec == std::errc();
            if (!taken) {
                // A seed that fails to parse leaves error empty, which is why "not a number" is
                // printed for it.
                std::fprintf(stderr, "paint-look: %s %s: %s\n", option.c_str(), value,
                             error.empty() ? "not a number" : error.c_str());
                return 2;
            }
            if (option == "--seed") options.seed = seed;
        } else if (input.empty()) {
            input = option;
        } else if (output.empty()) {
            output = option;
        } else {
            std::fprintf(stderr,
                         "usage: paint-look [--look NAME] [--set TEXT] [--seed N] [--contours] IN.ppm OUT.ppm\n");
            return 2;
        }
    }
    PortableMap picture;
    // A read that succeeds leaves error empty, so an empty error here with an output named means
    // the file was a one-channel P5.
    if (output.empty() || !ReadPortableMap(input, picture, error) || picture.channels != 3) {
        std::fprintf(stderr, "paint-look: %s\n",
                     output.empty()  ? "an input and an output picture, please"
                     : error.empty() ? "a colour picture (P6), please"
                                     : error.c_str());
        return 2;
    }
    // The view covers the read buffer itself: rows of 3 * width bytes, widened before multiplying,
    // and three samples a pixel; the same samples are written out afterwards.
    const effect::PaintResult result = effect::Paint(
        {picture.samples.data(), picture.width, picture.height, 3 * static_cast<std::ptrdiff_t>(picture.width), 3},
        settings, options);
    if (result.status != effect::PaintStatus::Painted) {
        std::fprintf(stderr, "paint-look: %s\n", result.message.c_str());
        return 1;
    }
    if (!WritePortableMap(output, picture, error)) {
        std::fprintf(stderr, "paint-look: %s\n", error.c_str());
        return 1;
    }
    // The seed is reported so the same pixels can be painted again with --seed.
    std::fprintf(stderr, "paint-look: painted with seed %llu\n", static_cast<unsigned long long>(result.seed));
    return 0;
}
