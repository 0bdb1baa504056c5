// Starting Qt for the tool window, on GIMP's display and in GIMP's colours.
#include "ToolWindowCall.h"

#include "DarkTheme.h"
#include "GimpHandles.h"
#include "GimpImageLink.h"
#include "PluginApplication.h"
#include "ProcedureSettings.h"
#include "ToolSession.h"

#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace gimphost {

namespace {

// Platforms that show no window to anyone.
bool ShowsNothing(const QString &platform) {
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The Qt application on the display GIMP runs on. Qt aborts the process when its platform cannot
// start, so the platform is given a fallback that always starts, and landing on it means there is
// no display: null and `error` then.
std::unique_ptr<PluginApplication> StartApplication(std::string *error) {
    static int argc = 1;
    static char name[] = "morvalen-gimp";
    static char *argv[] = {name, nullptr};
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    // GIMP 2.10 runs on X11 (also under Wayland): its windows are X windows, which the tool window
    // stays with.
    qputenv("QT_QPA_PLATFORM", (asked.isEmpty() ? QByteArray("xcb") : asked) + ";offscreen");
    auto application = std::make_unique<PluginApplication>(argc, argv);
    if (ShowsNothing(QGuiApplication::platformName())) {
        *error = "Image Morvalen's window needs a display" +
                 std::string(asked.isEmpty() || asked.startsWith("xcb")
                                 ? " (could not open DISPLAY=\"" + qgetenv("DISPLAY").toStdString() + "\")"
                                 : " (QT_QPA_PLATFORM=" + asked.toStdString() + ")") +
                 "; from scripts and in batch mode call plug-in-morvalen with RUN-NONINTERACTIVE";
        return nullptr;
    }
    return application;
}

// GIMP's theme: the tool window is dark when GIMP is. The theme is a folder of GIMP's own themes
// or of the user's, by the name gimprc gives.
void FollowTheme() {
    const QString theme = QString::fromStdString(TakeString(gimp_gimprc_query("theme")));
    if (theme.isEmpty() || theme.contains(QLatin1Char('/'))) return;
    for (const char *themes : {gimp_directory(), gimp_data_directory()}) {
        QFile gtkrc(QStringLiteral("%1/themes/%2/gtkrc").arg(QString::fromUtf8(themes), theme));
        // A theme's resource file is some 100 KB; a larger one is no theme of GIMP's.
        constexpr qint64 kLargestTheme = qint64{4} << 20;
        if (!QFileInfo(gtkrc).isFile() || gtkrc.size() > kLargestTheme || !gtkrc.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = gtkrc.readAll();
        if (ThemeIsDark(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(DarkPalette());
        }
        return;
    }
}

QString LocateModule(std::string *error) {
    const QStringList places = host::EffectModule::DefaultLocations();
    for (const QString &place : places)
        if (QFileInfo::exists(place)) return place;
    *error = "no module found; looked for " + places.join(QStringLiteral(" and ")).toStdString();
    return {};
}

}  // namespace

bool RunToolWindow(gint32 image, const std::string &settings, std::string *kept, std::string *error) {
    const std::unique_ptr<PluginApplication> application = StartApplication(error);
    if (!application) return false;
    // Next to this program first, which Qt knows once its application is there.
    const QString module = LocateModule(error);
    if (module.isEmpty()) return false;
    gegl_init(nullptr, nullptr);
    gimp_plugin_enable_precision();
    FollowTheme();

    std::vector<std::string> skipped;
    const morvalen::effect::Settings start = ReadProcedureSettingsLeniently(settings, &skipped);
    if (!skipped.empty()) {
        std::string message = "Image Morvalen opened without these settings:";
        for (const std::string &why : skipped) message += "\n" + why;
        g_message("%s", message.c_str());
    }

    GimpImageLink link(image, gimp_default_display());
    {
        ToolSession session(link);
        QString why;
        if (!session.Open(module, start, &why)) {
            *error = why.toStdString();
            return false;
        }
        session.Run();
        *kept = session.KeptSettings();
    }
    link.EndProgress();
    return true;
}

}  // namespace gimphost
