// Progress through libgimp.
#include "GimpProgress.h"

#include <libgimp/gimp.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gimphost {

std::string_view StageText(morvalen::effect::Stage stage) {
    switch (stage) {
        case morvalen::effect::Stage::Seeding: return "Seeding...";
        case morvalen::effect::Stage::Infecting: return "Infecting...";
        case morvalen::effect::Stage::PostProcessing: return "Post processing...";
    }
    return "";
}

GimpProgress::GimpProgress(std::string title) : title_(std::move(title)) {}

GimpProgress::~GimpProgress() { End(); }

void GimpProgress::Show(std::string_view stage, double fraction) {
    if (!started_ || stage != stage_) {
        // GIMP 2.10's status bar keeps showing the first text of a progress whatever is set later,
        // so every stage starts a progress of its own.
        End();
        stage_ = stage;
        gimp_progress_init((title_ + ": " + stage_).c_str());
        started_ = true;
        percent_ = -2;
    }
    // The growth ends when nothing grows, not at a fraction known ahead: the bar shows it moving.
    if (fraction < 0 || stage == StageText(morvalen::effect::Stage::Infecting)) {
        gimp_progress_pulse();
        return;
    }
    const int percent = static_cast<int>(std::floor(std::min(fraction, 1.0) * 100.0));
    if (percent == percent_) return;
    percent_ = percent;
    gimp_progress_update(percent / 100.0);
}

void GimpProgress::Show(morvalen::effect::Stage stage, double fraction) { Show(StageText(stage), fraction); }

void GimpProgress::End() {
    if (!started_) return;
    gimp_progress_end();
    started_ = false;
}

}  // namespace gimphost
