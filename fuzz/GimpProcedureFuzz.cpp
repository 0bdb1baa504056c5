// The GIMP plug-in's settings parameter and the record of its last values with any input, as a
// script or a stored record would bring it: nothing crashes; a record reads back only as the very
// bytes it was written as; refused settings change nothing and name why; taken settings come back
// through the text the plug-in keeps, and a window opening on the text takes the same settings;
// any text within the limit is kept whole by a record.
#include "LastValues.h"
#include "ProcedureSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace effect = morvalen::effect;

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    if (const auto values = gimphost::DecodeLastValues(text)) Require(gimphost::EncodeLastValues(*values) == text);
    if (text.size() <= gimphost::kMaxSettingsBytes) {
        const auto kept = gimphost::DecodeLastValues(gimphost::EncodeLastValues({7, std::string(text)}));
        Require(kept && kept->seed == 7 && kept->settings == text);
    }

    effect::Settings settings;
    Require(settings.Set("edItera=5"));
    const effect::Settings before = settings;
    std::string error;
    std::vector<std::string> skipped;
    const effect::Settings lenient = gimphost::ReadProcedureSettingsLeniently(text, &skipped);
    if (gimphost::ReadProcedureSettings(text, &settings, &error)) {
        effect::Settings back;
        Require(gimphost::ReadProcedureSettings(gimphost::ProcedureSettingsText(settings), &back, &error));
        Require(back == settings);
        Require(skipped.empty() && lenient == settings);
    } else {
        Require(settings == before && !error.empty() && !skipped.empty());
    }
    return 0;
}
