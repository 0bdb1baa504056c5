// The C functions of PaintBridge.h over morvalen::effect. Each catches what the library or the
// standard library may throw, so that nothing unwinds into GEGL's C code.
#include "PaintBridge.h"

#include "morvalen/Effect.h"
#include "morvalen/EffectControls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

using morvalen::effect::Control;
using morvalen::effect::FindControl;
using morvalen::effect::Settings;

struct MorvalenPainter {
    std::mutex busy;  // GEGL may ask one operation for pixels from two threads
    morvalen::effect::Painter painter;
};

namespace {

const Control *ControlNamed(const char *name) { return name == nullptr ? nullptr : FindControl(name); }

int AsInt(double value) { return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0)); }

void Copy(std::string_view text, char *message, size_t size) {
    if (message == nullptr || size == 0) return;
    const size_t length = std::min(text.size(), size - 1);
    text.copy(message, length);
    message[length] = '\0';
}

// A caption as a label: the first letter upper-case, without the colon after a label or the star
// that points at the window's note on contours.
std::string Label(std::string_view caption) {
    std::string label(caption);
    while (!label.empty() && (label.back() == ':' || label.back() == '*' || label.back() == ' ')) label.pop_back();
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

// The look's preset, then each item that changes a control from the table's default, then the
// settings text. False and `error` at the first thing refused.
bool BuildSettings(const MorvalenPaintRequest &request, Settings *settings, std::string *error) {
    using namespace morvalen::effect;
    const std::string_view look = request.look != nullptr ? request.look : "none";
    if (look != "none" && !ApplyLook(*settings, look, error)) return false;
    const Settings defaults;
    for (const char *const *item = request.items; item != nullptr && *item != nullptr; ++item) {
        const std::string_view assignment = *item;
        const std::string_view name = assignment.substr(0, assignment.find('='));
        Settings probe = defaults;
        if (!probe.Set(assignment, error)) return false;
        if (probe.Value(name) != defaults.Value(name) && !settings->Set(assignment, error)) return false;
    }
    return request.settings == nullptr || ApplySettingsText(*settings, request.settings, error);
}

// Where each stage's fractions land in the whole run: the infection is most of it.
double WholeFraction(morvalen::effect::Stage stage, double fraction) {
    using morvalen::effect::Stage;
    switch (stage) {
        case Stage::Seeding: return 0.10 * fraction;
        case Stage::Infecting: return 0.10 + 0.85 * fraction;
        case Stage::PostProcessing: return 0.95 + 0.05 * fraction;
    }
    return fraction;
}

const char *StageName(morvalen::effect::Stage stage) {
    using morvalen::effect::Stage;
    switch (stage) {
        case Stage::Seeding: return "seeding";
        case Stage::Infecting: return "infecting";
        case Stage::PostProcessing: return "post-processing";
    }
    return "";
}

}  // namespace

extern "C" {

const char *morvalen_control_caption(const char *name) {
    const Control *control = ControlNamed(name);
    if (control == nullptr) return name != nullptr ? name : "";
    try {
        static const std::vector<std::string> labels = [] {
            std::vector<std::string> all;
            for (const Control &each : morvalen::effect::Controls()) all.push_back(Label(each.caption));
            return all;
        }();
        return labels[static_cast<size_t>(control - morvalen::effect::Controls().data())].c_str();
    } catch (...) {
        return name;
    }
}

int morvalen_control_minimum(const char *name) {
    const Control *control = ControlNamed(name);
    return control != nullptr ? AsInt(control->minimum) : 0;
}

int morvalen_control_maximum(const char *name) {
    const Control *control = ControlNamed(name);
    return control != nullptr ? AsInt(control->maximum) : 0;
}

int morvalen_control_default(const char *name) {
    const Control *control = ControlNamed(name);
    if (control == nullptr) return 0;
    int value = 0;
    return std::sscanf(std::string(control->initial).c_str(), "%d", &value) == 1 ? value : 0;
}

const char *morvalen_control_default_text(const char *name) {
    const Control *control = ControlNamed(name);
    // The table's texts are string literals, so this one ends in a zero.
    return control != nullptr ? control->initial.data() : "";
}

int morvalen_radio_default(const char *radios) {
    int place = 0;
    for (const char *at = radios; at != nullptr && *at != '\0'; ++place) {
        const char *end = at;
        while (*end != '\0' && *end != ' ') ++end;
        const Control *control = FindControl(std::string_view(at, static_cast<size_t>(end - at)));
        if (control != nullptr && control->initial == "1") return place;
        at = *end == ' ' ? end + 1 : end;
    }
    return 0;
}

MorvalenPainter *morvalen_painter_new(void) {
    try {
        return new MorvalenPainter;
    } catch (...) {
        return nullptr;
    }
}

void morvalen_painter_free(MorvalenPainter *painter) { delete painter; }

int morvalen_painter_paint(MorvalenPainter *painter, const MorvalenPaintRequest *request, uint8_t *rgba, int32_t width,
                           int32_t height, size_t stride, char *message, size_t message_size) {
    using namespace morvalen::effect;
    if (painter == nullptr || request == nullptr || rgba == nullptr) {
        Copy("nothing to paint", message, message_size);
        return 0;
    }
    try {
        Settings settings;
        std::string error;
        if (!BuildSettings(*request, &settings, &error)) {
            Copy(error, message, message_size);
            return 0;
        }
        PaintOptions options;
        options.seed = request->seed;
        options.contours = true;  // as morvalen-host --contours: the painter makes the map when a run reads it
        if (request->progress != nullptr) {
            // GIMP redraws its progress bar on every report: one a percent is plenty.
            options.progress = [request, last = -1.0](Stage stage, double fraction) mutable {
                const double whole = WholeFraction(stage, fraction);
                if (std::abs(whole - last) < 0.01 && fraction < 1) return;
                last = whole;
                request->progress(request->progress_data, whole, StageName(stage));
            };
        }
        const PictureView picture{rgba, width, height, static_cast<std::ptrdiff_t>(stride), 4};
        const std::lock_guard lock(painter->busy);
        const PaintResult result = painter->painter.Paint(picture, settings, options);
        if (result.status == PaintStatus::Painted) return 1;
        Copy(result.message.empty() ? std::string_view("the effect did not paint") : std::string_view(result.message),
             message, message_size);
        return 0;
    } catch (const std::exception &failure) {
        Copy(std::string("the effect failed: ") + failure.what(), message, message_size);
    } catch (...) {
        Copy("the effect failed", message, message_size);
    }
    return 0;
}

}  // extern "C"
