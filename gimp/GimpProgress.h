// Progress in GIMP's status bar: the stage in words and how far it is. GIMP shows a cancel button
// beside it; cancelling ends the plug-in's process at once (it sends a quit message and kills the
// process 10 ms later), which is why nothing is written into the picture before a run ends.
#ifndef MORVALEN_GIMP_GIMP_PROGRESS_H
#define MORVALEN_GIMP_GIMP_PROGRESS_H

#include "morvalen/Effect.h"

#include <string>
#include <string_view>

namespace gimphost {

class GimpProgress {
public:
    // `title` goes before every stage ("Image Morvalen: Infecting...").
    explicit GimpProgress(std::string title);
    ~GimpProgress();
    GimpProgress(const GimpProgress &) = delete;
    GimpProgress &operator=(const GimpProgress &) = delete;

    // A stage in the tool window's words and its fraction, 0 to 1; below 0 when it cannot tell.
    // GIMP hears of a new stage at once and of the fraction when its percent changes; during the
    // growth, whose end nobody knows ahead, the bar pulses at every report.
    void Show(std::string_view stage, double fraction);
    void Show(morvalen::effect::Stage stage, double fraction);

    // Ends the progress (the destructor does it too).
    void End();

private:
    std::string title_;
    std::string stage_;
    int percent_ = -2;
    bool started_ = false;
};

// The tool window's words for a stage ("Seeding...", "Infecting...", "Post processing...").
std::string_view StageText(morvalen::effect::Stage stage);

}  // namespace gimphost

#endif
