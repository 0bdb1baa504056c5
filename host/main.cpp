// morvalen-host: a small image editor that loads an effect module and serves its requests,
// interactively or headless.
#include "BatchJob.h"
#include "CommandLine.h"
#include "EffectModule.h"
#include "FileNames.h"
#include "MainWindow.h"
#include "SafeWriter.h"
#include "WorkerPool.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

// Headless runs keep standard error for the job: the offscreen platform's notes about what it
// cannot do and libpng's notes about colour profiles say nothing a user can act on. Damaged
// files are reported by the reader itself.
void HeadlessMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
    for (const char *noise : {"This plugin does not support", "XDG_RUNTIME_DIR not set", "libpng warning"})
        if (message.contains(QLatin1String(noise))) return;
    const char *kind = type == QtDebugMsg || type == QtInfoMsg ? "note" : "warning";
    std::fprintf(stderr, "morvalen-host: %s: %s\n", kind, qPrintable(message));
}

}  // namespace

int main(int argc, char *argv[]) {
    host::InstallTemporaryCleanup();
    QStringList arguments, workerJobs;
    QString refusal;
    switch (host::TakeWorkerRole(argc, argv, &arguments, &workerJobs, &refusal)) {
        case host::WorkerRole::kNone:
            for (int i = 1; i < argc; ++i) arguments << host::NameFromNative(QByteArray(argv[i]));
            break;
        case host::WorkerRole::kWorker: break;
        case host::WorkerRole::kRefused:
            std::fprintf(stderr, "morvalen-host: error: %s\n", qPrintable(refusal));
            return host::kExitUsage;
    }
    const host::ParsedCommandLine parsed = host::ParseCommandLine(arguments, workerJobs);
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "morvalen-host: error: %s\nTry 'morvalen-host --help'.\n", qPrintable(parsed.error));
        return host::kExitUsage;
    }
    const host::HostOptions &options = parsed.options;
    if (options.help) {
        std::fputs(qPrintable(host::UsageText()), stdout);
        return host::kExitOk;
    }
    if (options.version) {
        std::printf("morvalen-host %s (host protocol version %d)\n", MORVALEN_VERSION,
                    static_cast<int>(kPlugInVersion));
        return host::kExitOk;
    }

    const bool headless = options.batch || options.listControls || options.listLooks || !options.savePreset.isEmpty();
    if (headless) {
        // Headless work needs no display and never depends on one: the tool window lives on the
        // offscreen platform whatever QT_QPA_PLATFORM names (a platform that cannot start would
        // abort the program inside Qt), and Qt's notes never end the job (QT_FATAL_WARNINGS
        // would make the offscreen platform's first remark fatal). Failures are reported with
        // exit codes instead. Qt sees no arguments of ours, so no file name reads as a Qt option.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qunsetenv("QT_FATAL_WARNINGS");
        qunsetenv("QT_FATAL_CRITICALS");
        qInstallMessageHandler(HeadlessMessages);
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        QApplication::setApplicationName(QStringLiteral("morvalen-host"));
        QApplication::setApplicationVersion(QString::fromLatin1(MORVALEN_VERSION));
        return host::RunBatch(options);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "morvalen-host: error: no display to show the editor on; use --batch for headless work\n");
        return host::kExitUsage;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvalen-host"));
    QApplication::setApplicationVersion(QString::fromLatin1(MORVALEN_VERSION));

    QString error;
    const QString path = host::LocateModule(options.module, &error);
    std::unique_ptr<host::EffectModule> module = path.isEmpty() ? nullptr : host::EffectModule::Load(path, &error);
    if (!module) {
        std::fprintf(stderr, "morvalen-host: error: %s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QStringLiteral("morvalen-host"), error);
        return host::kExitModule;
    }
    const bool versionMatches = module->VersionMatches();
    const QString versionWarning =
        QStringLiteral("%1 reports protocol version %2; this host speaks version %3, so the module may misbehave.")
            .arg(module->Path())
            .arg(module->Version())
            .arg(kPlugInVersion);

    host::MainWindow window(std::move(module), options.maxMegapixels, options.write);
    window.SetContours(options.contours);
    if (!options.tile.isEmpty()) window.LoadTile(options.tile);
    window.show();
    if (!options.inputs.isEmpty()) window.OpenPicture(options.inputs.first());
    // Once the editor is on screen, so that the tool window can place itself over it.
    if (options.openEffect) QTimer::singleShot(200, &window, [&window] { window.OpenEffect(); });
    if (!versionMatches) {
        std::fprintf(stderr, "morvalen-host: warning: %s\n", qPrintable(versionWarning));
        QMessageBox::warning(&window, QStringLiteral("morvalen-host"), versionWarning);
    }
    return app.exec();
}
