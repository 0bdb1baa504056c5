// The effect library's settings with any input, read as a preset file, as a preset's text and as
// --set items: nothing crashes; a refused text or item changes nothing; a file reads as its text
// parses; items joined into one text split back as they were; and the settings any input leads
// to come back through the preset text --save-preset writes, with every engine setting inside
// its control's range.
#include "morvalen/Effect.h"
#include "morvalen/EffectControls.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace effect = morvalen::effect;

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// The input as a file: the reader must see the same preset as the parser.
void ReadAsFile(std::string_view text) {
    const int fd = ::memfd_create("preset", 0);
    if (fd < 0) return;
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
        effect::Preset fromFile, fromText;
        std::string fileError, textError;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const bool read = effect::ReadPresetFile(path, &fromFile, &fileError);
        const bool parsed = effect::ParsePreset(text, path, &fromText, &textError);
        Require(read == parsed);
        if (read) Require(fromFile.lines.size() == fromText.lines.size());
    }
    ::close(fd);
}

// Every engine setting within its control's range, as the engine expects them.
void RequireRanges(const effect::Settings &settings) {
    for (const bool contour : {false, true}) {
        const morvalen::AutomataSettings s = effect::ToEngineSetup(settings, contour).settings;
        Require(s.maxIterations >= 1 && s.maxIterations <= 99999);
        Require(s.seedWindow >= 2 && s.seedWindow <= 1000);
        Require(s.branchCount >= 0 && s.branchCount <= 8);
        Require(s.seedRangeLow >= 0 && s.seedRangeLow <= s.seedRangeHigh && s.seedRangeHigh <= 255);
        Require(s.intensityRangeLow <= s.intensityRangeHigh);
        Require(s.momentWindow >= 2 && s.momentWindow <= 200);
        Require(s.attractWindow >= 2 && s.attractWindow <= 1000);
        Require(s.blendPercent >= 0 && s.blendPercent <= 100);
        Require(s.reduceDensity <= 100);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    ReadAsFile(text);

    effect::Settings settings;
    effect::Preset preset;
    std::string error;
    if (effect::ParsePreset(text, "fuzz", &preset, &error) && !effect::ApplyPreset(settings, preset, &error))
        Require(settings == effect::Settings());

    std::vector<std::string> items;
    if (effect::SplitSettings(text, &items, &error)) {
        for (const std::string &item : items) {
            const effect::Settings before = settings;
            if (!settings.Set(item, &error)) Require(settings == before);
        }
        std::vector<std::string> back;
        Require(effect::SplitSettings(effect::JoinSettings(items), &back, &error) && back == items);
    }

    effect::Preset saved;
    effect::Settings restored;
    Require(effect::ParsePreset(effect::PresetText(settings, effect::Settings()), "saved", &saved, &error));
    Require(effect::ApplyPreset(restored, saved, &error));
    Require(restored == settings);
    RequireRanges(settings);
    return 0;
}
