// morvalen-gimp: a GIMP 2.10 plug-in program that registers one procedure, plug-in-morvalen.
// Called without a window (scripts, batch mode, Filters > Repeat) it paints the drawable with the
// effect library in this process: no Qt, no display, GIMP's progress. Called interactively it
// shows the effect module's tool window over the image (ToolWindowCall.h).
#include "FilterRun.h"
#include "Paintability.h"
#include "ProcedureHelp.h"
#include "ProcedureSettings.h"
#include "StoredValues.h"
#include "ToolWindowCall.h"

#include <libgimp/gimp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

using gimphost::LastValues;

constexpr const char *kProcedure = "plug-in-morvalen";
// The mnemonic is one no other entry of Filters > Artistic takes.
constexpr const char *kMenuLabel = "Image _Morvalen v2.0...";
constexpr const char *kCallForm = "plug-in-morvalen takes run-mode, image, drawable, settings and seed";

void Query() {
    static const std::string settingsHelp = gimphost::SettingsParameterHelp();
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
         const_cast<gchar *>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar *>("drawable"), const_cast<gchar *>("Input drawable")},
        {GIMP_PDB_STRING, const_cast<gchar *>("settings"), const_cast<gchar *>(settingsHelp.c_str())},
        {GIMP_PDB_INT32, const_cast<gchar *>("seed"),
         const_cast<gchar *>(
             "Random seed; the same picture, settings and seed give the same result; -1 from the clock")},
    };
    const std::string blurb = gimphost::ProcedureBlurb(), help = gimphost::ProcedureHelp();
    gimp_install_procedure(kProcedure, blurb.c_str(), help.c_str(), "Image Morvalen developers",
                           "Image Morvalen developers", "2026", kMenuLabel, "RGB*, GRAY*", GIMP_PLUGIN,
                           G_N_ELEMENTS(arguments), 0, const_cast<GimpParamDef *>(arguments), nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Artistic");
}

// What the procedure returns: a status, and a message when it failed.
class Reply {
public:
    Reply(gint *count, GimpParam **values) {
        values_[0].type = GIMP_PDB_STATUS;
        values_[0].data.d_status = GIMP_PDB_SUCCESS;
        *count = 1;
        *values = values_;
        count_ = count;
    }
    void Fail(GimpPDBStatusType status, const std::string &message) {
        message_ = message;
        values_[0].data.d_status = status;
        values_[1].type = GIMP_PDB_STRING;
        values_[1].data.d_string = message_.data();
        *count_ = 2;
    }

private:
    // GIMP reads them after the run function returns.
    static inline GimpParam values_[2];
    static inline std::string message_;
    gint *count_;
};

bool TimingsAsked() {
    const char *asked = std::getenv("MORVALEN_GIMP_TIMINGS");
    return asked != nullptr && *asked != '\0';
}

double Milliseconds(std::chrono::nanoseconds time) { return static_cast<double>(time.count()) / 1e6; }

// Non-interactive calls and Filters > Repeat: the settings are read and the drawable checked
// before anything is computed.
void RunWithoutWindow(GimpRunMode mode, gint32 drawable, const LastValues &values, Reply &reply) {
    const auto start = std::chrono::steady_clock::now();
    morvalen::effect::Settings settings;
    std::string error;
    if (!gimphost::ReadProcedureSettings(values.settings, &settings, &error)) {
        reply.Fail(GIMP_PDB_CALLING_ERROR, error);
        return;
    }
    if (const gimphost::Paintability check = gimphost::CheckPaintable(drawable);
        check.kind != gimphost::Unpaintable::None) {
        reply.Fail(GIMP_PDB_CALLING_ERROR, check.reason);
        return;
    }
    gegl_init(nullptr, nullptr);
    gimp_plugin_enable_precision();
    const auto startUp = std::chrono::steady_clock::now() - start;
    gimphost::FilterTimes times;
    if (!gimphost::PaintDrawable(drawable, settings, values.seed, &error, &times)) {
        reply.Fail(GIMP_PDB_EXECUTION_ERROR, error);
        return;
    }
    if (!gimphost::StoreLastValues(values))
        g_message("Image Morvalen could not keep the settings for Filters > Repeat");
    if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
    if (TimingsAsked())
        std::fprintf(
            stderr, "morvalen-gimp timings: start-up %.1f ms, read %.1f ms, paint %.1f ms, write back %.1f ms\n",
            Milliseconds(startUp), Milliseconds(times.read), Milliseconds(times.paint), Milliseconds(times.write));
}

void RunWithWindow(gint32 image, const std::string &given, Reply &reply) {
    // The window opens on the settings a script passed, else on the last call's.
    std::string start = given;
    if (start.find_first_not_of(" \t\r\n") == std::string::npos)
        start = gimphost::LoadLastValues().value_or(LastValues()).settings;
    std::string kept, error;
    if (!gimphost::RunToolWindow(image, start, &kept, &error)) {
        reply.Fail(GIMP_PDB_EXECUTION_ERROR, error);
        return;
    }
    gimphost::StoreLastValues({-1, kept});
}

void Run(const gchar *name, gint count, const GimpParam *param, gint *returnCount, GimpParam **returnValues) {
    Reply reply(returnCount, returnValues);
    if (std::string_view(name) != kProcedure || count < 3) {
        reply.Fail(GIMP_PDB_CALLING_ERROR, kCallForm);
        return;
    }
    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    const gint32 image = param[1].data.d_image;
    const gint32 drawable = param[2].data.d_drawable;
    const std::string settings = count >= 4 && param[3].data.d_string != nullptr ? param[3].data.d_string : "";
    try {
        switch (mode) {
            case GIMP_RUN_INTERACTIVE: RunWithWindow(image, settings, reply); return;
            case GIMP_RUN_WITH_LAST_VALS:
                // A record this version did not write is not read; the defaults run, and replace it.
                RunWithoutWindow(mode, drawable, gimphost::LoadLastValues().value_or(LastValues()), reply);
                return;
            case GIMP_RUN_NONINTERACTIVE: {
                if (count < 5) return reply.Fail(GIMP_PDB_CALLING_ERROR, kCallForm);
                const gint32 seed = param[4].data.d_int32;
                if (seed < -1)
                    return reply.Fail(GIMP_PDB_CALLING_ERROR, "seed " + std::to_string(seed) + " is below -1");
                RunWithoutWindow(mode, drawable, {seed, settings}, reply);
                return;
            }
        }
        reply.Fail(GIMP_PDB_CALLING_ERROR, "unknown run mode " + std::to_string(static_cast<int>(mode)));
    } catch (const std::bad_alloc &) {
        reply.Fail(GIMP_PDB_EXECUTION_ERROR, "Image Morvalen ran out of memory; the picture is as it was");
    } catch (const std::exception &problem) {
        reply.Fail(GIMP_PDB_EXECUTION_ERROR, std::string("Image Morvalen stopped: ") + problem.what());
    }
}

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

}  // namespace

MAIN()
