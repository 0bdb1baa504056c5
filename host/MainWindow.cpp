// The editor's main window.
#include "MainWindow.h"

#include "EditorKeys.h"
#include "EffectSettings.h"
#include "GuideWindow.h"
#include "LastSettings.h"
#include "LooksMenu.h"
#include "PanelAutomation.h"
#include "PictureView.h"
#include "Preset.h"
#include "RunStatus.h"
#include "SafeWriter.h"
#include "SaveNames.h"
#include "SharedFiles.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace host {

namespace {

// The platform's keys for a standard action with ours added; a key listed twice for one action
// would make its shortcut ambiguous, and Qt then triggers nothing.
QList<QKeySequence> UniqueKeys(const QList<QKeySequence> &keys) {
    // Keeps the first occurrence of each sequence in order and drops empty ones, such as a
    // standard key the platform leaves unbound. Where ZoomIn is already Ctrl++, that key stays
    // once and Ctrl+= is added.
    QList<QKeySequence> unique;
    for (const QKeySequence &key : keys)
        if (!key.isEmpty() && !unique.contains(key)) unique << key;
    return unique;
}

// One word for a POSIX shell: as it is when it holds nothing the shell would read, else in single
// quotes (a quote inside becoming '\'').
QString ShellQuoted(const QString &word) {
    // "a b" becomes 'a b' and "it's" becomes 'it'\''s'; an empty word fails the "+" in the pattern
    // and becomes ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

// The order of construction matters. CreateActions connects to view_, EditorKeys takes the undo
// and redo shortcuts that CreateActions made, and UpdateState touches every action, so it comes
// last.
MainWindow::MainWindow(std::unique_ptr<EffectModule> module, double maxMegapixels, const WriteOptions &writeOptions)
    : module_(std::move(module)), maxMegapixels_(maxMegapixels), writeOptions_(writeOptions) {
    view_ = new PictureView(this);
    setCentralWidget(view_);
    status_ = new QLabel(this);
    statusBar()->addPermanentWidget(status_);
    CreateRunStatus();
    CreateActions();
    // The first lambda reads toolWindow_ each time it is called, so it follows the tool window
    // after it is closed and opened again.
    keys_ = std::make_unique<EditorKeys>(
        this, [this]() -> QWidget * { return toolWindow_; }, [this](bool show) { view_->SetShowOriginal(show); },
        undo_->shortcuts() + redo_->shortcuts());
    // Three callbacks: a request the module made, a change to the session's picture, and the tool
    // window closing.
    session_.SetListener({[this](int32_t request) { RequestServed(request); }, [this] { PictureChanged(); },
                          [this] {
                              // The window is still there: it tells of its close before it goes.
                              RememberToolWindow();
                              // Writes the remembered settings to disk at once, so a crash later
                              // does not lose them; clearing effectOpen_ then disables Run in
                              // UpdateState.
                              KeepState();
                              effectOpen_ = false;
                              UpdateState();
                          }});
    programPath_ = QCoreApplication::applicationFilePath();
    setAcceptDrops(true);
    settingsPath_ = EditorSettingsPath();
    QString problem;
    // A problem reading the settings is shown once. ReportSettingsProblem stays silent after the
    // first problem.
    kept_ = ReadEditorSettings(settingsPath_, &problem);
    if (!problem.isEmpty()) ReportSettingsProblem(problem);
    FitOnScreen();
    UpdateState();
}

MainWindow::~MainWindow() {
    // The tool window goes first: it may still point at the session's pictures.
    if (module_) module_->Shutdown();
    // An empty listener keeps the session from calling back into this object while its members are
    // destroyed.
    session_.SetListener({});
}

void MainWindow::CreateActions() {
    CreateFileMenu();
    CreateEditMenu();
    CreateViewMenu();
    CreateEffectsMenu();
    CreateHelpMenu();
}

void MainWindow::CreateFileMenu() {
    QMenu *file = menuBar()->addMenu(tr("&File"));
    // The key context is widened to the whole application below, together with Save and Save As.
    QAction *open = file->addAction(tr("&Open..."), QKeySequence::Open, this, &MainWindow::ChooseAndOpen);
    recent_ = file->addMenu(tr("Open &Recent"));
    connect(recent_, &QMenu::aboutToShow, this, &MainWindow::FillRecentMenu);
    save_ = file->addAction(tr("&Save"), QKeySequence::Save, this, &MainWindow::Save);
    // QKeySequence::SaveAs has no keys on some desktops (plain X11): name them.
    saveAs_ = file->addAction(tr("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                              &MainWindow::ChooseAndSave);
    // The tool window has the focus after every Run and after the editor's dialogs.
    for (QAction *action : {open, save_, saveAs_}) action->setShortcutContext(Qt::ApplicationShortcut);
    file->addSeparator();
    // These two are enabled once, here, from whether a module is loaded; UpdateState never changes
    // them.
    file->addAction(tr("&Load preset..."), this, &MainWindow::ChooseAndLoadPreset)->setEnabled(module_ != nullptr);
    file->addAction(tr("Sa&ve preset..."), this, &MainWindow::ChooseAndSavePreset)->setEnabled(module_ != nullptr);
    file->addSeparator();
    // The tooltip is chosen once. Whether the action is enabled is decided in UpdateState, which
    // also checks for a picture and for an export already under way.
    exportGrowth_ = file->addAction(tr("E&xport growth animation..."), this, &MainWindow::ChooseAndExportGrowth);
    exportGrowth_->setToolTip(CanWriteAnimation()
                                  ? tr("The painting as it grows under these settings and seed, as an animated WebP")
                                  : tr("This morvalen-host was built without libwebp"));
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
}

void MainWindow::CreateEditMenu() {
    // Undo and Redo work from the tool window too: it has the focus after every Run.
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    // Enabled or disabled by UpdateState from session_.CanUndo.
    undo_ = edit->addAction(tr("&Undo"), this, [this] { session_.Undo(); });
    undo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    undo_->setShortcutContext(Qt::ApplicationShortcut);
    redo_ = edit->addAction(tr("&Redo"), this, [this] { session_.Redo(); });
    // Both common redo keys are bound.
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo_->setShortcutContext(Qt::ApplicationShortcut);
    edit->addSeparator();
    QAction *copyCommand = edit->addAction(tr("Copy as &command line"), this, &MainWindow::CopyCommandLine);
    copyCommand->setToolTip(
        tr("Put the morvalen-host --batch command that paints with these settings on the clipboard"));
    copyCommand->setEnabled(module_ != nullptr);
}

void MainWindow::CreateViewMenu() {
    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *zoomIn = view->addAction(tr("Zoom &In"), this, [this] { view_->ZoomIn(); });
    zoomIn->setShortcuts(UniqueKeys({QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                     QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
    QAction *zoomOut = view->addAction(tr("Zoom &Out"), this, [this] { view_->ZoomOut(); });
    zoomOut->setShortcuts(UniqueKeys({QKeySequence(QKeySequence::ZoomOut), QKeySequence(Qt::CTRL | Qt::Key_Minus)}));
    // Both actions get their checked state from the view in UpdateState, and the scaleChanged
    // connection below keeps them in step with every zoom.
    actualSize_ =
        view->addAction(tr("&Actual Size (100 %)"), QKeySequence(tr("Ctrl+1")), this, [this] { view_->SetScale(1.0); });
    fit_ = view->addAction(tr("&Fit to Window"), QKeySequence(tr("Ctrl+0")), this, [this] { view_->SetFit(true); });
    fit_->setCheckable(true);
    actualSize_->setCheckable(true);
    connect(view_, &PictureView::scaleChanged, this, &MainWindow::UpdateState);
    view->addSeparator();
    // Qt passes the new checked state to the lambda, so the action and the split view always
    // agree.
    compare_ = view->addAction(tr("&Compare with Original"), this, [this](bool on) { view_->SetSplit(on); });
    compare_->setCheckable(true);
    compare_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    compare_->setToolTip(tr("The picture as it was opened left of a divider you drag; hold \\ to see it whole"));
    // The tool window has the focus after every Run.
    for (QAction *action : view->actions()) action->setShortcutContext(Qt::ApplicationShortcut);
}

void MainWindow::CreateEffectsMenu() {
    QMenu *effects = menuBar()->addMenu(tr("Effec&ts"));
    // Without a module the entry reads "(no module)" and stays disabled.
    effect_ = effects->addAction(module_ ? module_->Name() + QStringLiteral("...") : tr("(no module)"),
                                 QKeySequence(tr("Ctrl+E")), this, &MainWindow::OpenEffect);
    effect_->setEnabled(module_ != nullptr);
    effectLast_ = effects->addAction(module_ ? tr("%1 (last settings)").arg(module_->Name()) : tr("(last settings)"),
                                     this, &MainWindow::OpenEffectWithLastSettings);
    effectLast_->setToolTip(tr("Open the effect with the settings of its last run"));
    // The menu gets the current picture and contour state from UpdateState.
    looks_ = new LooksMenu(effects);
    looks_->setEnabled(module_ != nullptr);
    looks_->setToolTip(tr("The tool window at its defaults with a bundled look"));
    connect(looks_, &LooksMenu::lookChosen, this, &MainWindow::ApplyLook);
    effects->addMenu(looks_);
    run_ = effects->addAction(tr("&Run"), this, &MainWindow::RunEffect);
    run_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    run_->setShortcutContext(Qt::ApplicationShortcut);
    run_->setToolTip(tr("Click Run in the tool window"));
    effects->addSeparator();
    contours_ = effects->addAction(tr("&Contours"), this, [this](bool on) { SetContours(on); });
    contours_->setCheckable(true);
    contours_->setToolTip(tr("Answer the module's contour request with an edge map of the picture"));
    effects->addAction(tr("Load &background tile..."), this, &MainWindow::ChooseTile);
    clearTile_ = effects->addAction(tr("C&lear background tile"), this, [this] {
        session_.SetTile({});
        UpdateState();
    });
}

void MainWindow::CreateHelpMenu() {
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *aboutModule = help->addAction(module_ ? tr("About %1...").arg(module_->Name()) : tr("About the module..."),
                                           this, &MainWindow::ShowModuleAbout);
    aboutModule->setEnabled(module_ != nullptr);
    QAction *guide =
        help->addAction(tr("morvalen-host &Guide"), QKeySequence::HelpContents, this, &MainWindow::ShowGuide);
    guide->setShortcutContext(Qt::ApplicationShortcut);
    help->addSeparator();
    help->addAction(tr("About morvalen-&host..."), this, &MainWindow::ShowAbout);
}

void MainWindow::CreateRunStatus() {
    // The callback shows the session's run output when it has one; a null output leaves the view
    // as it is.
    runStatus_ = new RunStatus(
        statusBar(),
        [this] {
            const QImage output = session_.RunOutput();
            if (!output.isNull()) view_->SetPicture(output);
        },
        this);
    // Stopping sends Escape to the tool window; see StopRun.
    connect(runStatus_, &RunStatus::stopClicked, this, &MainWindow::StopRun);
}

QWidget *MainWindow::DialogParent() {
    // Dialogs open over the tool window while it is visible, because it usually has the focus;
    // otherwise they open over the editor.
    if (toolWindow_ && toolWindow_->isVisible()) return toolWindow_;
    return this;
}

bool MainWindow::SettleUnsavedResult(const QString &question) {
    // Returns true when the caller may go on: nothing unsaved, a successful Save, or Discard.
    // Cancel, Escape, or a Save that fails or is cancelled returns false.
    if (!isWindowModified()) return true;
    QMessageBox box(QMessageBox::Warning, tr("morvalen-host"), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, DialogParent());
    box.setInformativeText(tr("The result is lost if you do not save it."));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save: return Save();
        case QMessageBox::Discard: return true;
        default: return false;
    }
}

// The checks run from cheapest to costliest for the user. The size limit in ReadPicture and the
// working-image fit come before the question about unsaved work, so a file that cannot be used
// never asks that question.
bool MainWindow::OpenPicture(const QString &path) {
    QString error;
    const QImage picture = ReadPicture(path, maxMegapixels_, &error);
    if (picture.isNull()) {
        Report(error);
        return false;
    }
    if (!HostWorkImage::Fits(picture.width(), picture.height(), HostWorkImage::Kind::Color)) {
        Report(tr("%1: the picture is too large for a working image").arg(path));
        return false;
    }
    if (!SettleUnsavedResult(
            tr("Save the changes to %1 before opening %2?").arg(DocumentName(), QFileInfo(path).fileName())))
        return false;
    // The new file is both the save target and the original, so the first Save asks before
    // overwriting it, and that permission starts over for each opened file.
    filePath_ = path;
    originalPath_ = path;
    originalOverwriteAllowed_ = false;
    session_.SetPicture(picture);
    // UpdateState compares the picture's cacheKey with this value to decide whether the window
    // shows as modified.
    savedPicture_ = session_.Picture().cacheKey();
    // Kept for Compare with Original and as one of the starting points of a growth export.
    opened_ = session_.Picture();
    view_->SetOriginal(opened_);
    RememberFile(path);
    UpdateState();
    return true;
}

void MainWindow::RememberFile(const QString &path) {
    // The absolute path goes into the list, so the same file opened by different relative paths
    // gives one entry.
    kept_.recentFiles = WithRecentFile(kept_.recentFiles, QFileInfo(path).absoluteFilePath());
    KeepState();
}

void MainWindow::FillRecentMenu() {
    // The menu is rebuilt each time it is about to show, so it always matches kept_.recentFiles.
    recent_->clear();
    int number = 0;
    for (const QString &path : kept_.recentFiles) {
        // The first nine get a number to type.
        const QString name = QFileInfo(path).fileName();
        // Entries 1 to 9 get "&1" to "&9" as a mnemonic; ++number < 10 is false from the tenth
        // entry on, which shows only the file name.
        QAction *entry = recent_->addAction(++number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(name) : name, this,
                                            [this, path] {
                                                if (OpenPicture(path)) return;
                                                // A file that still exists but failed to open, for
                                                // example because it was too large, stays in the
                                                // list.
                                                if (QFileInfo::exists(path)) return;
                                                // A file that is gone leaves the list.
                                                kept_.recentFiles.removeAll(path);
                                                KeepState();
                                            });
        entry->setToolTip(path);
        entry->setData(path);
    }
    // A disabled "(none)" entry keeps an empty list visible instead of an empty menu.
    if (kept_.recentFiles.isEmpty()) recent_->addAction(tr("(none)"))->setEnabled(false);
    recent_->addSeparator();
    QAction *clear = recent_->addAction(tr("&Clear Recent"), this, [this] {
        kept_.recentFiles.clear();
        KeepState();
    });
    clear->setEnabled(!kept_.recentFiles.isEmpty());
    recent_->setToolTipsVisible(true);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    // The drag is accepted as soon as one URL is a local file; otherwise it is left unaccepted and
    // the drop is refused.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void MainWindow::dropEvent(QDropEvent *event) {
    // Only the first local file among the dropped URLs is opened.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            // Not inside the drop: the question about unsaved work and error boxes need the
            // drag to be over.
            QTimer::singleShot(0, this, [this, path = url.toLocalFile()] { OpenPicture(path); });
            return;
        }
}

void MainWindow::ShowGuide() {
    // The message names where the guide lives in the sources when it cannot be shown here.
    if (!host::ShowGuide(this, GuideFile()))
        Report(tr("The guide is not installed here; it is docs/host-guide.md in the sources of morvalen-host."));
}

bool MainWindow::LoadTile(const QString &path) {
    QString error;
    // A tile goes through the same megapixel limit as a picture but not through the working-image
    // fit check.
    const QImage tile = ReadPicture(path, maxMegapixels_, &error);
    if (tile.isNull()) {
        Report(error);
        return false;
    }
    session_.SetTile(tile);
    UpdateState();
    return true;
}

void MainWindow::SetContours(bool on) {
    session_.SetContours(on);
    contours_->setChecked(on);
    UpdateState();
}

void MainWindow::ChooseAndOpen() {
    QStringList patterns;
    for (const QString &suffix : ReadableSuffixes()) patterns << QStringLiteral("*.") + suffix;
    // The dialog starts in the folder of the current file.
    const QString path =
        QFileDialog::getOpenFileName(DialogParent(), tr("Open picture"), QFileInfo(filePath_).absolutePath(),
                                     tr("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
    if (!path.isEmpty()) OpenPicture(path);
}

QString MainWindow::DocumentName() const {
    // Used in the unsaved-work questions.
    return filePath_.isEmpty() ? tr("the picture") : QFileInfo(filePath_).fileName();
}

bool MainWindow::Save() {
    // Without a picture there is nothing to save, and false tells SettleUnsavedResult not to go
    // on.
    if (session_.Picture().isNull()) return false;
    // A picture with no file name yet, or one whose suffix has no write format, goes to Save As.
    if (filePath_.isEmpty() || WriteFormatFor(filePath_).isEmpty()) return ChooseAndSave();
    // Overwriting the opened file is asked about once per opened file. "Yes" sets the flag so
    // later saves go straight through, and OpenPicture clears it again.
    if (filePath_ == originalPath_ && !originalOverwriteAllowed_) {
        if (QMessageBox::question(
                DialogParent(), tr("morvalen-host"),
                tr("Replace the original picture %1 with the result?").arg(QFileInfo(filePath_).fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
        originalOverwriteAllowed_ = true;
    }
    return SaveTo(filePath_);
}

bool MainWindow::ChooseAndSave() {
    if (session_.Picture().isNull()) return false;
    QStringList filters;
    // The filters have the form "PNG (*.png)", one for each writable suffix.
    for (const QString &suffix : WritableSuffixes()) filters << tr("%1 (*.%2)").arg(suffix.toUpper(), suffix);
    const QString proposed = ProposedSaveName(originalPath_);
    QString selected = filters.value(0);
    // The filter whose pattern matches the proposed name's suffix is preselected, and the last
    // match wins; with no match the first filter stays.
    for (const QString &filter : filters)
        if (filter.endsWith(QStringLiteral("(*.%1)").arg(QFileInfo(proposed).suffix().toLower()))) selected = filter;
    QString path = QFileDialog::getSaveFileName(DialogParent(), tr("Save picture as"), proposed,
                                                filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty()) return false;
    // A name typed without a suffix takes the first word of the chosen filter, lower-cased, so
    // "PNG (*.png)" appends ".png".
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + selected.section(QLatin1Char(' '), 0, 0).toLower();
    return SaveTo(path);
}

bool MainWindow::SaveTo(const QString &path) {
    // The quality is asked for only where the format takes one. It starts at the remembered value
    // or the command line's, and cancelling the question writes nothing.
    if (TakesQuality(path)) {
        bool ok = false;
        const int quality =
            QInputDialog::getInt(DialogParent(), tr("Save picture"),
                                 tr("Quality of %1 (0 to 100; 100 is the best):").arg(QFileInfo(path).fileName()),
                                 kept_.quality.value_or(writeOptions_.quality), 0, 100, 1, &ok);
        if (!ok) return false;
        writeOptions_.quality = quality;
        kept_.quality = quality;
    }
    QString error;
    if (!WritePicture(session_.Picture(), path, writeOptions_, &error)) {
        Report(error);
        return false;
    }
    // Saving under the original's name through Save As counts as permission too, so Save will not
    // ask again.
    if (path == originalPath_) originalOverwriteAllowed_ = true;
    filePath_ = path;
    // After a save the window no longer shows as modified, until the picture changes again.
    savedPicture_ = session_.Picture().cacheKey();
    RememberFile(path);
    UpdateState();
    return true;
}

void MainWindow::ChooseTile() {
    const QString path =
        QFileDialog::getOpenFileName(DialogParent(), tr("Load background tile"), QFileInfo(filePath_).absolutePath());
    if (!path.isEmpty()) LoadTile(path);
}

bool MainWindow::EnsureToolWindow() {
    // False without a module, or when opening the effect found no tool window.
    if (!module_) return false;
    // Opens the effect when it is closed, or when it was marked open but no window was found.
    if (!effectOpen_ || !toolWindow_) OpenEffect();
    return toolWindow_ != nullptr;
}

QString MainWindow::PresetFolder() const {
    // A remembered folder that has since gone falls back to the bundled looks.
    if (!kept_.presetFolder.isEmpty() && QFileInfo(kept_.presetFolder).isDir()) return kept_.presetFolder;
    return BundledPresetsFolder();
}

void MainWindow::ChooseAndLoadPreset() {
    const QString path =
        QFileDialog::getOpenFileName(DialogParent(), tr("Load preset"), PresetFolder(),
                                     tr("Presets (*%1);;All files (*)").arg(QLatin1String(kPresetSuffix)));
    if (!path.isEmpty()) LoadPreset(path);
}

void MainWindow::ChooseAndSavePreset() {
    // A preset of one's own goes with the others one saved, not among the bundled looks.
    const QString folder = kept_.presetFolder.isEmpty() ? QDir::homePath() : PresetFolder();
    QString path = QFileDialog::getSaveFileName(DialogParent(), tr("Save preset"), folder,
                                                tr("Presets (*%1)").arg(QLatin1String(kPresetSuffix)));
    if (path.isEmpty()) return;
    // The suffix is added only when the name has none at all.
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1String(kPresetSuffix);
    SavePreset(path);
}

bool MainWindow::LoadPreset(const QString &path) {
    Preset preset;
    QString error;
    // The file is read before the tool window is opened, so a preset that does not read leaves the
    // effect closed.
    if (!ReadPresetFile(path, &preset, &error)) {
        Report(error);
        return false;
    }
    if (!EnsureToolWindow()) return false;
    // The settings before the preset are the basis for taking back a partial apply.
    const QList<PanelSetting> before = ReadSettings(toolWindow_);
    PanelAutomation panel(toolWindow_);
    if (!ApplyPreset(panel, preset, &error)) {
        // The lines before the refused one have taken effect: take them back.
        Preset undo;
        QString ignored;
        // With `before` as the settings and the current ones as the baseline, PresetText writes
        // the old values of the controls that changed, and applying them puts those values back.
        // Failures while taking them back are ignored.
        if (ParsePreset(PresetText(before, ReadSettings(toolWindow_)), path, &undo, &ignored))
            ApplyPreset(panel, undo, &ignored);
        Report(error);
        return false;
    }
    statusBar()->showMessage(tr("Loaded preset %1").arg(QFileInfo(path).fileName()), 5000);
    // Remembered only after success, for the next Load or Save preset dialog.
    kept_.presetFolder = QFileInfo(path).absolutePath();
    KeepState();
    return true;
}

bool MainWindow::ApplyLook(const QString &name) {
    morvalen::effect::Settings look;
    std::string why;
    // The look is built into a fresh Settings first, so an unknown name is reported before the
    // tool window is touched.
    if (!morvalen::effect::ApplyLook(look, name.toStdString(), &why)) {
        Report(QString::fromStdString(why));
        return false;
    }
    if (!EnsureToolWindow()) return false;
    module_->Service(kSvcShowWindow);
    // Looks are defined from the tool window's defaults, not on top of the user's settings.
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
    // The preset is measured against the defaults of the first tool window, which OpenEffect reads
    // once.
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
    if (!EnsureToolWindow()) return QString();
    // The program by its name where PATH finds this very program, else by its full path.
    const QFileInfo program(programPath_);
    const QString onPath = QStandardPaths::findExecutable(program.fileName());
    // The canonical paths are compared, so a different program of the same name earlier on PATH
    // leads to the full path being written.
    const bool found = !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == program.canonicalFilePath();
    QStringList words{found ? program.fileName() : program.absoluteFilePath(), QStringLiteral("--batch")};
    // One --set word and one assignment word per setting that differs from the defaults.
    for (const QString &assignment : PresetAssignments(PresetText(ReadSettings(toolWindow_), defaults_)))
        words << QStringLiteral("--set") << assignment;
    // A missing property reads as 0 through toLongLong, and the isValid test keeps that from
    // becoming "--seed 0". A negative seed writes no --seed.
    if (const qint64 seed = toolWindow_->property("randomSeed").toLongLong();
        seed >= 0 && toolWindow_->property("randomSeed").isValid())
        words << QStringLiteral("--seed") << QString::number(seed);
    // Without an opened file, IN.png and OUT.png stand for names the user fills in.
    const QString input = originalPath_.isEmpty() ? QStringLiteral("IN.png") : originalPath_;
    words << input << QStringLiteral("-o")
          << (originalPath_.isEmpty() ? QStringLiteral("OUT.png") : ProposedSaveName(originalPath_));
    // Every word is quoted as needed, including the program path and the file names, so the line
    // pastes into a POSIX shell as it is.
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
    if (session_.Picture().isNull()) return;
    GrowthExportRequest proposed = growthExport_;
    // The first export proposes a path and a quality; later ones start from the request kept in
    // growthExport_.
    if (proposed.path.isEmpty()) {
        const QFileInfo original(originalPath_.isEmpty() ? QStringLiteral("growth.png") : originalPath_);
        // "photo.jpg" gives "photo-growth.webp" in the same folder; with no original, "growth.png"
        // gives "growth-growth.webp" in the current folder.
        proposed.path = original.dir().filePath(original.completeBaseName() + QStringLiteral("-growth.webp"));
        proposed.quality = writeOptions_.quality;
    }
    if (const std::optional<GrowthExportRequest> request = AskGrowthExport(DialogParent(), proposed, GrowthStarts()))
        ExportGrowth(*request);
}

QList<GrowthStart> MainWindow::GrowthStarts() const {
    // The opened picture is always offered.
    const GrowthStart opened{tr("the picture as opened (%1)").arg(QFileInfo(originalPath_).fileName()), opened_};
    const QImage before = session_.PictureBeforeLastRun();
    // The picture before the last run is offered first, but only when it differs from the opened
    // one by cache key, so the list holds one or two entries.
    if (before.isNull() || before.cacheKey() == opened_.cacheKey()) return {opened};
    return {{tr("the picture before the last run"), before}, opened};
}

bool MainWindow::ExportGrowth(const GrowthExportRequest &request) {
    // The export runs the module from inside this call, and the flag keeps a second export from
    // starting within it.
    if (exporting_ || session_.Picture().isNull() || !EnsureToolWindow()) return false;
    const QList<GrowthStart> starts = GrowthStarts();
    // The index refers to the list the dialog was shown, rebuilt here; an index out of range falls
    // back to the first entry.
    const QImage start = starts.value(request.start, starts.first()).picture;
    growthExport_ = request;
    // While this is true, closeEvent refuses to close the window, because the module must outlive
    // the export's runs.
    exporting_ = true;
    const GrowthExportResult result = host::ExportGrowth(toolWindow_, session_, start, request, DialogParent());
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
    // Reached only for an outcome outside the three handled above.
    return false;
}

void MainWindow::OpenEffect() {
    if (!module_) return;
    // A second Open only brings the existing window to the front.
    if (effectOpen_) {
        module_->Service(kSvcShowWindow);
        return;
    }
    effectOpen_ = true;
    // The top-level widgets taken before Execute let FindToolWindow tell the new window from the
    // old ones.
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    // Each opening passes a new tag, one higher than the last.
    module_->Execute(static_cast<intptr_t>(winId()), &HostSession::Callback, session_.Context(), ++instanceTag_);
    toolWindow_ = PanelAutomation::FindToolWindow(before);
    // The defaults are read only from the first window opened, before any kept settings are
    // applied, so they stay those of a fresh window.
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
    // Without a screen, for example before the window is placed, nothing is moved.
    const QScreen *screen = this->screen();
    if (!screen) return;
    // The window manager's frame is not known before a window is shown: allow for one.
    const QSize tool = toolWindow_->frameGeometry().size().expandedTo(toolWindow_->size().grownBy(kExpectedFrame));
    const QRect editor = frameGeometry();
    const ToolWindowPlace place = host::PlaceToolWindow(screen->availableGeometry(), editor, tool);
    // When the placement needs the editor moved or narrowed, the editor follows: move places the
    // frame's top left.
    if (place.editor != editor) {
        move(place.editor.topLeft());
        // resize sets the client size, so the client shrinks by exactly what the frame must lose.
        resize(size() - (editor.size() - place.editor.size()));
    }
    toolWindow_->move(place.tool.topLeft());
}

void MainWindow::FitOnScreen() {
    const QScreen *screen = this->screen();
    if (!screen) return;
    // Room for the tool window beside the editor is reserved only when a module is loaded.
    const QRect frame = FirstEditorFrame(screen->availableGeometry(), kEditorSize.grownBy(kExpectedFrame),
                                         module_ ? kExpectedToolWindow.grownBy(kExpectedFrame) : QSize());
    // The frame is taken off because resize sets the size without the frame, while move places the
    // frame's corner.
    resize(frame.size().shrunkBy(kExpectedFrame));
    move(frame.topLeft());
}

bool MainWindow::OpenEffectWithLastSettings() {
    if (!module_ || !kept_.lastRun) return false;
    // Copied before the tool window opens, because opening runs module code whose callbacks can
    // reassign kept_.lastRun.
    const QStringList settings = *kept_.lastRun;
    if (!EnsureToolWindow()) return false;
    module_->Service(kSvcShowWindow);
    // The window is reset before applying, so controls the last run left at their defaults end up
    // at their defaults here too.
    ResetToDefaults(toolWindow_, defaults_);
    QStringList refused;
    if (ApplySettingsItems(toolWindow_, settings, &refused)) return true;
    statusBar()->showMessage(
        tr("Some settings of the last run could not be applied: %1").arg(refused.join(QStringLiteral("; "))), 10000);
    return false;
}

void MainWindow::RememberToolWindow() {
    // Nothing is stored until the defaults are known, since the items are taken against them.
    if (toolWindow_ && !defaults_.isEmpty()) kept_.toolWindow = SettingsItems(toolWindow_, defaults_);
}

void MainWindow::KeepState() {
    QString error;
    // The whole of kept_ is written on each call.
    if (!WriteEditorSettings(settingsPath_, kept_, &error)) ReportSettingsProblem(error);
}

void MainWindow::ReportSettingsProblem(const QString &problem) {
    // Only the first settings problem is shown; later ones are dropped.
    if (settingsReported_) return;
    settingsReported_ = true;
    std::fprintf(stderr, "morvalen-host: warning: %s\n", qPrintable(problem));
    statusBar()->showMessage(problem, 20000);
}

void MainWindow::RunEffect() {
    if (!toolWindow_ || !effectOpen_) return;
    QString error;
    if (!PanelAutomation(toolWindow_).ClickRun(&error)) statusBar()->showMessage(error, 5000);
}

void MainWindow::StopRun() {
    if (!toolWindow_) return;
    // The Escape key is delivered to the tool window synchronously, as a keypress it handles
    // itself.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(toolWindow_, &press);
    // The run status is told only that a stop was asked for; the run's end arrives later as
    // RequestRunDone.
    runStatus_->Stopping();
}

QString MainWindow::ContourFallback() const {
    // With contours on, or with no tool window, there is nothing to warn about.
    if (!toolWindow_ || session_.Contours()) return QString();
    const auto checked = [this](const char *name) {
        auto *button = toolWindow_->findChild<QAbstractButton *>(QLatin1String(name));
        return button != nullptr && button->isChecked();
    };
    // The two controls are looked up by name; one that is missing counts as unchecked.
    const bool seeding = checked("rbtSeedContour"), fix = checked("chkContourFix");
    if (seeding && fix)
        return tr("Effects > Contours is off: contour seeding becomes random seeding, and no contour fix");
    if (seeding) return tr("Effects > Contours is off: contour seeding becomes random seeding");
    if (fix) return tr("Effects > Contours is off: no contour fix");
    return QString();
}

void MainWindow::ShowModuleAbout() {
    if (!module_) return;
    QMessageBox box(DialogParent());
    box.setWindowTitle(tr("About %1").arg(module_->Name()));
    box.setTextFormat(Qt::RichText);
    // The module's description goes in as rich text as it is; only the path is escaped, since it
    // may hold "<" or "&".
    box.setText(module_->Description() + tr("<p><small>Module file %1<br>Protocol version %2</small></p>")
                                             .arg(module_->Path().toHtmlEscaped())
                                             .arg(module_->Version()));
    // qt_msgbox_label is QMessageBox's own text label, and this lets links in the description open
    // in a browser.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) label->setOpenExternalLinks(true);
    box.exec();
}

void MainWindow::ShowAbout() {
    QMessageBox::about(
        DialogParent(), tr("About morvalen-host"),
        tr("<b>morvalen-host</b> %1<br>A small image editor that loads effect modules (host protocol version %2) "
           "and runs them interactively or headless (<tt>--batch</tt>; see <tt>--help</tt>).")
            .arg(QCoreApplication::applicationVersion())
            .arg(kPlugInVersion));
}

void MainWindow::PictureChanged() {
    view_->SetPicture(session_.Picture());
    UpdateState();
}

void MainWindow::RequestServed(int32_t request) {
    switch (request) {
        case RequestOutputImage:
            // A run asks for the output image first: without a picture it is not reported as
            // started.
            if (session_.Picture().isNull())
                statusBar()->showMessage(tr("Open a picture first: the effect has nothing to work on."), 5000);
            else
                runStatus_->Started(toolWindow_);
            // The settings are taken as the run starts, so "last settings" are those of the last
            // run asked for, even if it is stopped.
            if (toolWindow_ && !defaults_.isEmpty()) kept_.lastRun = SettingsItems(toolWindow_, defaults_);
            break;
        case RequestContourImage:
            // Answered before the window falls back from what it shows.
            if (const QString fallback = ContourFallback(); !fallback.isEmpty()) runStatus_->Note(fallback);
            break;
        case RequestSeedingDone:
            // The module paints in place: show the seeded picture now.
            view_->SetPicture(session_.RunOutput());
            // repaint paints now instead of waiting for the event loop.
            view_->viewport()->repaint();
            runStatus_->SeedingDone();
            break;
        // Ends what RequestOutputImage started in the run status.
        case RequestRunDone: runStatus_->Finished(); break;
        default: break;
    }
}

void MainWindow::UpdateState() {
    // Recomputes every enabled and checked state and the title from the session and the view; it
    // is called after each change instead of each handler updating its own actions.
    const QImage &picture = session_.Picture();
    const bool hasPicture = !picture.isNull();
    save_->setEnabled(hasPicture);
    saveAs_->setEnabled(hasPicture);
    undo_->setEnabled(session_.CanUndo());
    run_->setEnabled(effectOpen_ && hasPicture);
    effectLast_->setEnabled(module_ != nullptr && kept_.lastRun.has_value());
    exportGrowth_->setEnabled(module_ != nullptr && hasPicture && CanWriteAnimation() && !exporting_);
    redo_->setEnabled(session_.CanRedo());
    fit_->setChecked(view_->Fit());
    // Checked only for an exact scale of 1.0 outside fit mode; Fit to Window at 100 % checks only
    // Fit.
    actualSize_->setChecked(!view_->Fit() && view_->Scale() == 1.0);
    clearTile_->setEnabled(session_.HasTile());
    looks_->SetPicture(picture, session_.Contours());
    // The window counts as modified while the picture's cacheKey differs from the one kept at the
    // last open or save.
    setWindowModified(hasPicture && picture.cacheKey() != savedPicture_);
    // Qt replaces "[*]" with its modified mark while the window is modified.
    setWindowTitle(QStringLiteral("%1[*] - morvalen-host")
                       .arg(filePath_.isEmpty() ? tr("(no picture)") : QFileInfo(filePath_).fileName()));
    QStringList parts;
    // For example "640 x 480  |  50 %  |  contours on  |  background tile".
    if (hasPicture)
        parts << tr("%1 x %2").arg(picture.width()).arg(picture.height())
              << tr("%1 %").arg(qRound(view_->Scale() * 100));
    if (session_.Contours()) parts << tr("contours on");
    if (session_.HasTile()) parts << tr("background tile");
    status_->setText(parts.join(QStringLiteral("  |  ")));
}

void MainWindow::Report(const QString &message) {
    // Every message also goes to standard error.
    std::fprintf(stderr, "morvalen-host: %s\n", qPrintable(message));
    QMessageBox::warning(DialogParent(), tr("morvalen-host"), message);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    UpdateState();  // the zoom of a fitted picture follows the window
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // The export's runs go on inside this call's caller: the module must outlive them.
    if (exporting_) {
        event->ignore();
        return;
    }
    if (!SettleUnsavedResult(tr("Save the changes to %1 before closing?").arg(DocumentName()))) {
        event->ignore();
        return;
    }
    // A tool window that has already closed had its settings stored by the close callback.
    if (effectOpen_) RememberToolWindow();
    KeepState();
    // The module shuts down here, after the settings are kept and before the window is accepted as
    // closed.
    if (module_) module_->Shutdown();
    effectOpen_ = false;
    event->accept();
}

}  // namespace host
