// The editor's main window, its side of the module's tool window: opening and placing it, the
// settings it reopens with, looks and presets, runs and their display, the command line that
// paints the same, and the export of the growth.
#include "MainWindow.h"

#include "EffectSettings.h"
#include "LastSettings.h"
#include "PanelAutomation.h"
#include "PictureView.h"
#include "Preset.h"
#include "RunStatus.h"
#include "SafeWriter.h"
#include "SaveNames.h"
#include "SharedFiles.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <optional>
#include <string>

namespace host {

namespace {

// One word for a POSIX shell: as it is when it holds nothing the shell would read, else in single
// quotes (a quote inside becoming '\'').
QString ShellQuoted(const QString &word) {
    // The pattern lists the characters a POSIX shell reads literally, and the word must hold one
    // or more of them. An empty word fails the pattern and comes out as '', which the shell keeps
    // as an empty argument.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    // Nothing escapes inside single quotes, so each quote closes the quoted run, adds an escaped
    // quote and opens a new run. For example, it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

// This returns false without a module. Otherwise it opens the effect when it is not open or its
// window was not found. OpenEffect can still leave toolWindow_ null, so callers must go by the
// result.
bool MainWindow::EnsureToolWindow() {
    if (!module_) return false;
    if (!effectOpen_ || !toolWindow_) OpenEffect();
    return toolWindow_ != nullptr;
}

QString MainWindow::PresetFolder() const {
    // The kept folder is used only while it still exists as a directory, so a removed or moved
    // folder quietly falls back to the bundled presets.
    if (!kept_.presetFolder.isEmpty() && QFileInfo(kept_.presetFolder).isDir()) return kept_.presetFolder;
    return BundledPresetsFolder();
}

void MainWindow::ChooseAndLoadPreset() {
    const QString path =
        QFileDialog::getOpenFileName(DialogParent(), tr("Load preset"), PresetFolder(),
                                     tr("Presets (*%1);;All files (*)").arg(QLatin1String(kPresetSuffix)));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) LoadPreset(path);
}

void MainWindow::ChooseAndSavePreset() {
    // A preset of one's own goes with the others one saved, not among the bundled looks.
    const QString folder = kept_.presetFolder.isEmpty() ? QDir::homePath() : PresetFolder();
    QString path = QFileDialog::getSaveFileName(DialogParent(), tr("Save preset"), folder,
                                                tr("Presets (*%1)").arg(QLatin1String(kPresetSuffix)));
    if (path.isEmpty()) return;
    // The suffix is added only to a name without one, so "mine.txt" keeps .txt.
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1String(kPresetSuffix);
    SavePreset(path);
}

bool MainWindow::LoadPreset(const QString &path) {
    // The file is read and parsed before the tool window is touched, so a bad file leaves the
    // window as it was.
    Preset preset;
    QString error;
    if (!ReadPresetFile(path, &preset, &error)) {
        Report(error);
        return false;
    }
    if (!EnsureToolWindow()) return false;
    // This snapshot is taken before any line is applied and is used to rebuild the old settings if
    // ApplyPreset refuses a line partway.
    const QList<PanelSetting> before = ReadSettings(toolWindow_);
    PanelAutomation panel(toolWindow_);
    if (!ApplyPreset(panel, preset, &error)) {
        // The lines before the refused one have taken effect: take them back.
        Preset undo;
        QString ignored;
        // The snapshot is written against the settings the window holds now, where SavePreset uses
        // the defaults. Errors while undoing are ignored, so the error reported is the one from
        // the preset.
        if (ParsePreset(PresetText(before, ReadSettings(toolWindow_)), path, &undo, &ignored))
            ApplyPreset(panel, undo, &ignored);
        Report(error);
        return false;
    }
    statusBar()->showMessage(tr("Loaded preset %1").arg(QFileInfo(path).fileName()), 5000);
    // The remembered folder changes only after a load succeeds, and KeepState stores it.
    kept_.presetFolder = QFileInfo(path).absolutePath();
    KeepState();
    return true;
}

bool MainWindow::ApplyLook(const QString &name) {
    // The look is built on fresh Settings first, so an unknown name is reported before any tool
    // window is opened.
    morvalen::effect::Settings look;
    std::string why;
    if (!morvalen::effect::ApplyLook(look, name.toStdString(), &why)) {
        Report(QString::fromStdString(why));
        return false;
    }
    if (!EnsureToolWindow()) return false;
    module_->Service(kSvcShowWindow);
    // The window goes back to the defaults read when it first opened, so the look is laid over
    // those defaults and not over the current settings.
    ResetToDefaults(toolWindow_, defaults_);
    PanelAutomation panel(toolWindow_);
    QString error;
    if (!HandToWindow(panel, look, &error)) {
        Report(tr("The look %1 does not fit this tool window: %2").arg(name, error));
        return false;
    }
    statusBar()->showMessage(tr("Look %1, from the tool window's defaults").arg(name), 5000);
    return true;
}

bool MainWindow::SavePreset(const QString &path) {
    if (!EnsureToolWindow()) return false;
    QString error;
    // The window's settings are written as text against defaults_. If the write fails, the folder
    // is not remembered.
    if (!WriteWholeFile(path, PresetText(ReadSettings(toolWindow_), defaults_).toUtf8(), &error)) {
        Report(error);
        return false;
    }
    statusBar()->showMessage(tr("Saved preset %1").arg(QFileInfo(path).fileName()), 5000);
    kept_.presetFolder = QFileInfo(path).absolutePath();
    KeepState();
    return true;
}

QString MainWindow::BatchCommandLine() {
    // An empty result means there is no tool window, and CopyCommandLine relies on this.
    if (!EnsureToolWindow()) return QString();
    // The program by its name where PATH finds this very program, else by its full path.
    const QFileInfo program(programPath_);
    const QString onPath = QStandardPaths::findExecutable(program.fileName());
    // The canonical paths must match, so another program with the same name earlier on PATH is not
    // used. For example, when PATH finds /usr/bin/x but this program is /opt/x/bin/x, the full
    // path is written.
    const bool found = !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == program.canonicalFilePath();
    QStringList words{found ? program.fileName() : program.absoluteFilePath(), QStringLiteral("--batch")};
    // There is one --set per assignment in the preset text, so the command carries the same
    // settings a saved preset would.
    for (const QString &assignment : PresetAssignments(PresetText(ReadSettings(toolWindow_), defaults_)))
        words << QStringLiteral("--set") << assignment;
    // An absent property converts to 0, so isValid is what tells a real seed 0 from no seed.
    // Negative seeds are left out.
    if (const qint64 seed = toolWindow_->property("randomSeed").toLongLong();
        seed >= 0 && toolWindow_->property("randomSeed").isValid())
        words << QStringLiteral("--seed") << QString::number(seed);
    // With no opened path, the fixed names IN.png and OUT.png are written.
    const QString input = originalPath_.isEmpty() ? QStringLiteral("IN.png") : originalPath_;
    words << input << QStringLiteral("-o")
          << (originalPath_.isEmpty() ? QStringLiteral("OUT.png") : ProposedSaveName(originalPath_));
    // Every word is quoted, including the program path and the file names.
    for (QString &word : words) word = ShellQuoted(word);
    return words.join(QLatin1Char(' '));
}

void MainWindow::CopyCommandLine() {
    const QString command = BatchCommandLine();
    if (command.isEmpty()) return;
    QGuiApplication::clipboard()->setText(command);
    statusBar()->showMessage(tr("Copied: %1").arg(command), 10000);
}

void MainWindow::ChooseAndExportGrowth() {
    // Nothing happens without a picture.
    if (session_.Picture().isNull()) return;
    GrowthExportRequest proposed = growthExport_;
    // With no opened path, the base name is "growth", which gives growth-growth.webp.
    const QFileInfo original(originalPath_.isEmpty() ? QStringLiteral("growth.png") : originalPath_);
    const QString name = original.completeBaseName() + QStringLiteral("-growth.webp");
    // The first proposal goes next to the picture and takes its quality from writeOptions_. For
    // example, /p/cat.jpg gives /p/cat-growth.webp. For the same picture again, the last path and
    // quality are proposed unchanged.
    if (proposed.path.isEmpty()) {
        proposed.path = original.dir().filePath(name);
        proposed.quality = writeOptions_.quality;
    } else if (growthExportOf_ != originalPath_) {
        // Another picture: its own name, in the folder of the last export.
        proposed.path = QFileInfo(proposed.path).dir().filePath(name);
    }
    if (const std::optional<GrowthExportRequest> request = AskGrowthExport(DialogParent(), proposed, GrowthStarts()))
        ExportGrowth(*request);
}

QList<GrowthStart> MainWindow::GrowthStarts() const {
    // The opened picture is always in the list, and always last.
    const GrowthStart opened{tr("the picture as opened (%1)").arg(QFileInfo(originalPath_).fileName()), opened_};
    const QImage before = session_.PictureBeforeLastRun();
    // The picture before the last run comes first only if it exists and is not the same image data
    // as the opened one, judged by cacheKey. So index 0 can mean either picture, and ExportGrowth
    // resolves request.start against this same list.
    if (before.isNull() || before.cacheKey() == opened_.cacheKey()) return {opened};
    return {{tr("the picture before the last run"), before}, opened};
}

bool MainWindow::ExportGrowth(const GrowthExportRequest &request) {
    // exporting_ refuses a second export while one is under way.
    if (exporting_ || session_.Picture().isNull() || !EnsureToolWindow()) return false;
    const QList<GrowthStart> starts = GrowthStarts();
    // A start index out of range falls back to the first entry instead of failing.
    const QImage start = starts.value(request.start, starts.first()).picture;
    // The request and its picture are recorded before exporting, so the next dialog proposes them
    // even after a failed or cancelled export.
    growthExport_ = request;
    growthExportOf_ = originalPath_;
    exporting_ = true;
    const GrowthExportResult result = host::ExportGrowth(toolWindow_, session_, start, request, DialogParent());
    // The flag is cleared and the state updated before the outcome is shown, and this happens for
    // every outcome.
    exporting_ = false;
    UpdateState();
    switch (result.outcome) {
        case GrowthExportResult::Outcome::kWritten:
            statusBar()->showMessage(tr("Wrote %1 frames of the growth (seed %2) to %3")
                                         .arg(result.frames)
                                         .arg(result.seed)
                                         .arg(request.path),
                                     10000);
            return true;
        case GrowthExportResult::Outcome::kCancelled:
            statusBar()->showMessage(tr("Export of the growth cancelled"), 5000);
            return false;
        case GrowthExportResult::Outcome::kFailed:
            Report(tr("Cannot export the growth: %1").arg(result.error));
            return false;
    }
    // This line is reached only with an outcome outside the three listed.
    return false;
}

void MainWindow::OpenEffect() {
    if (!module_) return;
    // For a window that is already open, the module is only asked to show it again.
    if (effectOpen_) {
        module_->Service(kSvcShowWindow);
        return;
    }
    // The flag is set before Execute, so a call made while Execute runs takes the show branch
    // instead of executing again.
    effectOpen_ = true;
    // The top-level widgets are listed before Execute so that FindToolWindow has the window list
    // from before the call to compare against.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    module_->Execute(static_cast<intptr_t>(winId()), &HostSession::Callback, session_.Context(), ++instanceTag_);
    toolWindow_ = PanelAutomation::FindToolWindow(before);
    // The defaults are read only once, and before the kept settings are applied, so they hold the
    // window's own starting values.
    if (toolWindow_ && defaults_.isEmpty()) defaults_ = ReadSettings(toolWindow_);
    // A new window starts from its defaults: give it the settings it closed with.
    if (QStringList refused; toolWindow_ && !ApplySettingsItems(toolWindow_, kept_.toolWindow, &refused))
        statusBar()->showMessage(tr("Some settings of the tool window as it closed could not be applied: %1")
                                     .arg(refused.join(QStringLiteral("; "))),
                                 10000);
    PlaceToolWindow();
    // A window manager places a new window by its own rules when it maps it: place it once more
    // after that.
    QTimer::singleShot(150, this, &MainWindow::PlaceToolWindow);
    UpdateState();
}

void MainWindow::PlaceToolWindow() {
    if (!toolWindow_) return;
    const QScreen *screen = this->screen();
    if (!screen) return;
    // The window manager's frame is not known before a window is shown: allow for one.
    const QSize tool = toolWindow_->frameGeometry().size().expandedTo(toolWindow_->size().grownBy(kExpectedFrame));
    const QRect editor = frameGeometry();
    const ToolWindowPlace place = host::PlaceToolWindow(screen->availableGeometry(), editor, tool);
    if (place.editor != editor) {
        move(place.editor.topLeft());
        // resize works on the client size, so the frame's shrinkage is taken off it. For example,
        // a frame cut from 1200 to 1000 wide turns a 1180 client width into 980.
        resize(size() - (editor.size() - place.editor.size()));
    }
    toolWindow_->move(place.tool.topLeft());
}

bool MainWindow::OpenEffectWithLastSettings() {
    if (!module_ || !kept_.lastRun) return false;
    // The list is copied before the window may be opened.
    const QStringList settings = *kept_.lastRun;
    if (!EnsureToolWindow()) return false;
    module_->Service(kSvcShowWindow);
    // Resetting first means any setting the list does not name is left at its default. The
    // function returns true only if every item applied.
    ResetToDefaults(toolWindow_, defaults_);
    QStringList refused;
    if (ApplySettingsItems(toolWindow_, settings, &refused)) return true;
    statusBar()->showMessage(
        tr("Some settings of the last run could not be applied: %1").arg(refused.join(QStringLiteral("; "))), 10000);
    return false;
}

void MainWindow::RememberToolWindow() {
    // The items are taken against the defaults, so nothing is stored until the defaults are known.
    if (toolWindow_ && !defaults_.isEmpty()) kept_.toolWindow = SettingsItems(toolWindow_, defaults_);
}

void MainWindow::RunEffect() {
    if (!toolWindow_ || !effectOpen_) return;
    QString error;
    // A click that fails is only reported in the status bar.
    if (!PanelAutomation(toolWindow_).ClickRun(&error)) statusBar()->showMessage(error, 5000);
}

void MainWindow::StopRun() {
    if (!toolWindow_) return;
    // Esc goes straight to the tool window, like the Stop button's shortcut. runStatus_ decides
    // whether a run is active to show it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolWindow_, &press);
    runStatus_->Stopping();
}

QString MainWindow::ContourFallback() const {
    // This is empty without a tool window, or when contours are available.
    if (!toolWindow_ || session_.Contours()) return QString();
    const auto checked = [this](const char *name) {
        // The two controls are looked up by object name, so these names must match the tool
        // window's controls.
        auto *button = toolWindow_->findChild<QAbstractButton *>(QLatin1String(name));
        return button != nullptr && button->isChecked();
    };
    const bool seeding = checked("rbtSeedContour"), fix = checked("chkContourFix");
    if (seeding && fix)
        return tr("Effects > Contours is off: contour seeding becomes random seeding, and no contour fix");
    if (seeding) return tr("Effects > Contours is off: contour seeding becomes random seeding");
    if (fix) return tr("Effects > Contours is off: no contour fix");
    return QString();
}

void MainWindow::RequestServed(int32_t request) {
    switch (request) {
        case RequestOutputImage:
            if (session_.Picture().isNull())
                statusBar()->showMessage(tr("Open a picture first: the effect has nothing to work on."), 5000);
            else
                runStatus_->Started(toolWindow_);
            // The run's settings are kept as the last run even when there is no picture to run on.
            if (toolWindow_ && !defaults_.isEmpty()) kept_.lastRun = SettingsItems(toolWindow_, defaults_);
            break;
        case RequestContourImage:
            // Answered before the window falls back from what it shows.
            if (const QString fallback = ContourFallback(); !fallback.isEmpty()) runStatus_->Note(fallback);
            break;
        case RequestSeedingDone:
            // The module paints in place: show the seeded picture now.
            view_->SetPicture(session_.RunOutput());
            // repaint() paints before it returns, where update() would wait for the event loop.
            view_->viewport()->repaint();
            runStatus_->SeedingDone();
            break;
        case RequestRunDone: runStatus_->Finished(); break;
        default: break;
    }
}

}  // namespace host
