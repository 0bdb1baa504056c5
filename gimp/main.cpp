// morvalen-gimp: a GIMP 2.10 plug-in program that hosts the effect module. It registers one
// procedure; called without a window (scripts, batch, Filters > Repeat) it sets the tool window's
// controls from a settings text, runs once on the drawable and writes the result back; called
// interactively it shows the tool window over GIMP, and every "Run" paints the active drawable.
#include "GimpEffect.h"
#include "ToolSession.h"

#include <libgimp/gimp.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char *kProcedure = "plug-in-morvalen";

// What Filters > Repeat and Re-show start from: the last call's settings and seed.
struct LastValues {
    gint32 seed = -1;
    gchar settings[16384] = {};
};

double Milliseconds(std::chrono::nanoseconds time) { return static_cast<double>(time.count()) / 1e6; }

void Query() {
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
         const_cast<gchar *>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar *>("drawable"), const_cast<gchar *>("Input drawable")},
        {GIMP_PDB_STRING, const_cast<gchar *>("settings"),
         const_cast<gchar *>("Control settings NAME=VALUE (or NAME.PROPERTY=VALUE), separated by spaces or new lines; "
                             "double quotes around a value with spaces; empty for the tool window's defaults")},
        {GIMP_PDB_INT32, const_cast<gchar *>("seed"),
         const_cast<gchar *>(
             "Random seed; the same picture, settings and seed give the same result; -1 from the clock")},
    };
    gimp_install_procedure(
        kProcedure, "Paints the picture with a cellular automaton that grows strokes from seeds",
        "Runs the Image Morvalen effect module on the drawable, or on the selection's part of it. "
        "Interactively it shows the module's tool window; every Run paints the drawable as one undo step.",
        "Image Morvalen developers", "Image Morvalen developers", "2026", "Image Morvalen v2.0...", "RGB*, GRAY*",
        GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0, const_cast<GimpParamDef *>(arguments), nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Artistic");
}

// The Qt application of this process, for the one call it serves: offscreen unless a window is
// to be shown or the caller chose a platform. Qt never sees GIMP's own arguments.
std::unique_ptr<QApplication> MakeApplication(bool windowed) {
    static int argc = 1;
    static char name[] = "morvalen-gimp";
    static char *argv[] = {name, nullptr};
    if (!windowed && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

// One run without a window; false and `error` when the picture is left as it was.
bool RunOnce(gint32 drawable, const QString &settings, qint64 seed, std::chrono::nanoseconds startUp, QString *error) {
    const bool timings = !qEnvironmentVariableIsEmpty("MORVALEN_GIMP_TIMINGS");
    QElapsedTimer clock;
    clock.start();
    gimphost::GimpEffect effect;
    if (!effect.Open(error) || !effect.Configure(settings, seed, error)) return false;
    const auto load = std::chrono::nanoseconds(clock.nsecsElapsed());
    effect.Attach(drawable);
    gimphost::RunTimes times;
    if (!effect.Run(error, &times)) return false;
    if (timings) {
        const QRect rect = effect.Region() != nullptr ? effect.Region()->Rect() : QRect();
        std::fprintf(
            stderr,
            "morvalen-gimp timings (%d x %d): GEGL and Qt start-up %.1f ms, module and window %.1f ms, read %.1f ms, run %.1f ms "
            "(requests %.1f ms), write back %.1f ms\n",
            rect.width(), rect.height(), Milliseconds(startUp), Milliseconds(load), Milliseconds(times.read),
            Milliseconds(times.effect), Milliseconds(times.serving), Milliseconds(times.write));
    }
    return true;
}

void Run(const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals, GimpParam **return_vals) {
    static GimpParam values[2];
    static QByteArray message;
    *nreturn_vals = 1;
    *return_vals = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;
    const auto fail = [&](GimpPDBStatusType status, const QString &text) {
        message = text.toUtf8();
        values[0].data.d_status = status;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = message.data();
        *nreturn_vals = 2;
    };

    if (std::strcmp(name, kProcedure) != 0 || nparams < 3) {
        fail(
            GIMP_PDB_CALLING_ERROR,
            QStringLiteral("%1 takes run-mode, image, drawable, settings and seed").arg(QString::fromUtf8(kProcedure)));
        return;
    }
    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    const gint32 drawable = param[2].data.d_drawable;
    if (!gimp_item_is_drawable(drawable) || !(gimp_drawable_is_rgb(drawable) || gimp_drawable_is_gray(drawable))) {
        fail(GIMP_PDB_CALLING_ERROR, QStringLiteral("the effect paints RGB and grey drawables only"));
        return;
    }
    QElapsedTimer startUp;
    startUp.start();
    gegl_init(nullptr, nullptr);

    LastValues last;
    gimp_get_data(kProcedure, &last);
    last.settings[sizeof last.settings - 1] = '\0';
    QString error;
    // Filters > Repeat and Re-show start from what the last call ran with.
    const auto keep = [&](const QString &settings, qint64 seed) {
        const QByteArray text = settings.toUtf8();
        if (text.size() >= static_cast<qsizetype>(sizeof last.settings)) return;
        last.seed = static_cast<gint32>(seed);
        std::memset(last.settings, 0, sizeof last.settings);
        std::memcpy(last.settings, text.constData(), static_cast<std::size_t>(text.size()));
        gimp_set_data(kProcedure, &last, sizeof last);
    };
    if (mode == GIMP_RUN_INTERACTIVE) {
        // The window starts from the settings a script passed, else from the last call's.
        const QString given =
            nparams >= 4 && param[3].data.d_string != nullptr ? QString::fromUtf8(param[3].data.d_string) : QString();
        const auto application = MakeApplication(true);
        QString kept;
        if (!gimphost::RunToolWindow(drawable, given.trimmed().isEmpty() ? QString::fromUtf8(last.settings) : given,
                                     &kept, &error)) {
            fail(GIMP_PDB_EXECUTION_ERROR, error);
            return;
        }
        keep(kept, -1);
        return;
    }

    QString settings = QString::fromUtf8(last.settings);
    qint64 seed = last.seed;
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        if (nparams < 5) {
            fail(GIMP_PDB_CALLING_ERROR, QStringLiteral("%1 takes run-mode, image, drawable, settings and seed")
                                             .arg(QString::fromUtf8(kProcedure)));
            return;
        }
        settings = QString::fromUtf8(param[3].data.d_string != nullptr ? param[3].data.d_string : "");
        seed = param[4].data.d_int32;
        if (seed < -1) {
            fail(GIMP_PDB_CALLING_ERROR, QStringLiteral("seed %1 is below -1").arg(seed));
            return;
        }
    }
    const auto application = MakeApplication(false);
    if (!RunOnce(drawable, settings, seed, std::chrono::nanoseconds(startUp.nsecsElapsed()), &error)) {
        fail(GIMP_PDB_EXECUTION_ERROR, error);
        return;
    }
    keep(settings, seed);
    if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
}

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

}  // namespace

MAIN()
