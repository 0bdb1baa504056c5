// The editor's main window: its menus, pictures and files, what it keeps between sessions and its
// keys. Its side of the module's tool window is in MainWindowEffect.cpp.
#include "MainWindow.h"

#include "EditorKeys.h"
#include "GuideWindow.h"
#include "LooksMenu.h"
#include "PictureView.h"
#include "RunStatus.h"
#include "SaveNames.h"
#include "SharedFiles.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace host {

namespace {

// The platform's keys for a standard action with ours added; a key listed twice for one action
// would make its shortcut ambiguous, and Qt then triggers nothing.
QList<QKeySequence> UniqueKeys(const QList<QKeySequence> &keys) {
    // Keeps the first copy of each key, in order, and drops empty sequences, which a standard key
    // with no binding on this platform gives. For example, {Ctrl++, Ctrl++, Ctrl+=} becomes
    // {Ctrl++, Ctrl+=}.
    QList<QKeySequence> unique;
    for (const QKeySequence &key : keys)
        if (!key.isEmpty() && !unique.contains(key)) unique << key;
    return unique;
}

}  // namespace

// The order matters: view_ exists before the run status and the menus, whose callbacks and
// connections use it, and undo_ and redo_ exist before EditorKeys takes their shortcuts.
MainWindow::MainWindow(std::unique_ptr<EffectModule> module, double maxMegapixels, const WriteOptions &writeOptions)
    : module_(std::move(module)), maxMegapixels_(maxMegapixels), writeOptions_(writeOptions) {
    view_ = new PictureView(this);
    setCentralWidget(view_);
    status_ = new QLabel(this);
    statusBar()->addPermanentWidget(status_);
    CreateRunStatus();
    CreateActions();
    // The tool window is passed as a lambda because toolWindow_ stays null until the effect is
    // opened, and it becomes null again when the window closes.
    keys_ = std::make_unique<EditorKeys>(
        this, [this]() -> QWidget * { return toolWindow_; }, [this](bool show) { view_->SetShowOriginal(show); },
        undo_->shortcuts() + redo_->shortcuts());
    // The session reports back through three callbacks: a request the module made was served, the
    // picture changed, and the tool window is closing.
    session_.SetListener({[this](int32_t request) { RequestServed(request); }, [this] { PictureChanged(); },
                          [this] {
                              // The window is still there: it tells of its close before it goes.
                              RememberToolWindow();
                              KeepState();
                              effectOpen_ = false;
                              UpdateState();
                          }});
    programPath_ = QCoreApplication::applicationFilePath();
    setAcceptDrops(true);
    settingsPath_ = EditorSettingsPath();
    QString problem;
    // A problem reading the settings is reported but does not stop the editor, which goes on with
    // whatever ReadEditorSettings returned in kept_.
    kept_ = ReadEditorSettings(settingsPath_, &problem);
    if (!problem.isEmpty()) ReportSettingsProblem(problem);
    // This runs after the settings are read, because the first size depends on module_. With no
    // module, no room is kept for a tool window.
    FitOnScreen();
    // UpdateState needs every action built above. Here it turns off Save, Save As, Run and the
    // rest until a picture is open.
    UpdateState();
}

// Members are destroyed in reverse order, so session_ goes last. Emptying its listener stops its
// callbacks from reaching widgets and members that are already gone.
MainWindow::~MainWindow() {
    // The tool window goes first: it may still point at the session's pictures.
    if (module_) module_->Shutdown();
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
    // The preset entries are not stored. They are only enabled when a module is loaded, and they
    // stay that way for the life of the window.
    file->addAction(tr("&Load preset..."), this, &MainWindow::ChooseAndLoadPreset)->setEnabled(module_ != nullptr);
    file->addAction(tr("Sa&ve preset..."), this, &MainWindow::ChooseAndSavePreset)->setEnabled(module_ != nullptr);
    file->addSeparator();
    exportGrowth_ = file->addAction(tr("E&xport growth animation..."), this, &MainWindow::ChooseAndExportGrowth);
    // The tooltip is chosen once, here. Whether the entry is enabled is decided each time in
    // UpdateState, which also turns it off while an export runs.
    exportGrowth_->setToolTip(CanWriteAnimation()
                                  ? tr("The painting as it grows under these settings and seed, as an animated WebP")
                                  : tr("This morvalen-host was built without libwebp"));
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
}

void MainWindow::CreateEditMenu() {
    // Undo and Redo work from the tool window too: it has the focus after every Run.
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    undo_ = edit->addAction(tr("&Undo"), this, [this] { session_.Undo(); });
    undo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    undo_->setShortcutContext(Qt::ApplicationShortcut);
    redo_ = edit->addAction(tr("&Redo"), this, [this] { session_.Redo(); });
    // Redo has two keys, Ctrl+Shift+Z and Ctrl+Y. Both also go to EditorKeys together with Undo's
    // key.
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
    // On a platform where the standard zoom-in key is already Ctrl++, the duplicate is dropped, so
    // the shortcut still fires.
    zoomIn->setShortcuts(UniqueKeys({QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                     QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
    QAction *zoomOut = view->addAction(tr("Zoom &Out"), this, [this] { view_->ZoomOut(); });
    zoomOut->setShortcuts(UniqueKeys({QKeySequence(QKeySequence::ZoomOut), QKeySequence(Qt::CTRL | Qt::Key_Minus)}));
    // The key goes through tr, so a translation can change it.
    actualSize_ =
        view->addAction(tr("&Actual Size (100 %)"), QKeySequence(tr("Ctrl+1")), this, [this] { view_->SetScale(1.0); });
    fit_ = view->addAction(tr("&Fit to Window"), QKeySequence(tr("Ctrl+0")), this, [this] { view_->SetFit(true); });
    // UpdateState sets the check marks of Fit and Actual Size from the view. The scaleChanged
    // connection below means a zoom from any source updates them too.
    fit_->setCheckable(true);
    actualSize_->setCheckable(true);
    connect(view_, &PictureView::scaleChanged, this, &MainWindow::UpdateState);
    view->addSeparator();
    compare_ = view->addAction(tr("&Compare with Original"), this, [this](bool on) { view_->SetSplit(on); });
    compare_->setCheckable(true);
    compare_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    compare_->setToolTip(tr("The picture as it was opened left of a divider you drag; hold \\ to see it whole"));
    // The tool window has the focus after every Run.
    for (QAction *action : view->actions()) action->setShortcutContext(Qt::ApplicationShortcut);
}

void MainWindow::CreateEffectsMenu() {
    QMenu *effects = menuBar()->addMenu(tr("Effec&ts"));
    // Without a module the entry reads "(no module)" and is disabled.
    effect_ = effects->addAction(module_ ? module_->Name() + QStringLiteral("...") : tr("(no module)"),
                                 QKeySequence(tr("Ctrl+E")), this, &MainWindow::OpenEffect);
    effect_->setEnabled(module_ != nullptr);
    effectLast_ = effects->addAction(module_ ? tr("%1 (last settings)").arg(module_->Name()) : tr("(last settings)"),
                                     this, &MainWindow::OpenEffectWithLastSettings);
    effectLast_->setToolTip(tr("Open the effect with the settings of its last run"));
    // Its thumbnails follow the picture through SetPicture, which UpdateState calls.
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
    // The change goes through SetContours so the session, the check mark and the status text stay
    // in step.
    contours_ = effects->addAction(tr("&Contours"), this, [this](bool on) { SetContours(on); });
    contours_->setCheckable(true);
    contours_->setToolTip(tr("Answer the module's contour request with an edge map of the picture"));
    effects->addAction(tr("Load &background tile..."), this, &MainWindow::ChooseTile);
    // A null image clears the tile; after that the session reports no tile and this entry is
    // disabled.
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
    // The callback shows the run's current output in the view. When the session has none (a null
    // image), the view is left as it is.
    runStatus_ = new RunStatus(
        statusBar(),
        [this] {
            const QImage output = session_.RunOutput();
            if (!output.isNull()) view_->SetPicture(output);
        },
        this);
    connect(runStatus_, &RunStatus::stopClicked, this, &MainWindow::StopRun);
}

QWidget *MainWindow::DialogParent() {
    if (toolWindow_ && toolWindow_->isVisible()) return toolWindow_;
    return this;
}

bool MainWindow::SettleUnsavedResult(const QString &question) {
    // isWindowModified is set by UpdateState, which compares the picture's cache key with the one
    // recorded at the last open or save.
    if (!isWindowModified()) return true;
    QMessageBox box(QMessageBox::Warning, tr("morvalen-host"), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, DialogParent());
    box.setInformativeText(tr("The result is lost if you do not save it."));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        // Save can still be cancelled or fail. Then this returns false and the caller gives up its
        // open or close.
        case QMessageBox::Save: return Save();
        case QMessageBox::Discard: return true;
        default: return false;
    }
}

// The picture is read and size-checked before the question about unsaved work. A file that cannot
// be used never prompts the user or replaces the picture.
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
    // The file becomes both the save target and the original, and the permission to overwrite is
    // reset, so the first Save asks again.
    filePath_ = path;
    originalPath_ = path;
    originalOverwriteAllowed_ = false;
    session_.SetPicture(picture);
    // The key is taken from the session's picture, since that is what UpdateState compares against
    // to mark the window modified.
    savedPicture_ = session_.Picture().cacheKey();
    opened_ = session_.Picture();
    view_->SetOriginal(opened_);
    RememberFile(path);
    UpdateState();
    return true;
}

void MainWindow::RememberFile(const QString &path) {
    // The path is stored absolute, so the entry opens the same file whatever the current folder
    // is.
    kept_.recentFiles = WithRecentFile(kept_.recentFiles, QFileInfo(path).absoluteFilePath());
    KeepState();
}

void MainWindow::FillRecentMenu() {
    // The menu is rebuilt each time it is about to show, so it reflects kept_ as it stands.
    recent_->clear();
    int number = 0;
    for (const QString &path : kept_.recentFiles) {
        // The first nine get a number to type.
        const QString name = QFileInfo(path).fileName();
        // number counts from 1. Entries 1 to 9 read like "&3 name.png", and from the tenth on only
        // the file name is shown.
        QAction *entry = recent_->addAction(++number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(name) : name, this,
                                            [this, path] {
                                                if (OpenPicture(path)) return;
                                                // A file that still exists but failed to open, or
                                                // whose opening the user cancelled, keeps its entry.
                                                if (QFileInfo::exists(path)) return;
                                                // A file that is gone leaves the list.
                                                kept_.recentFiles.removeAll(path);
                                                KeepState();
                                            });
        entry->setToolTip(path);
        entry->setData(path);
    }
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
    // The drag is accepted when any URL is a local file, whatever its type; reading the picture
    // decides later whether it opens.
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
    if (!host::ShowGuide(this, GuideFile()))
        Report(tr("The guide is not installed here; it is docs/host-guide.md in the sources of morvalen-host."));
}

// Unlike OpenPicture, this checks only that the file is readable within the megapixel limit, and
// it does not ask about unsaved work.
bool MainWindow::LoadTile(const QString &path) {
    QString error;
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
    // For suffixes png and jpg, the filter becomes "Pictures (*.png *.jpg);;All files (*)".
    for (const QString &suffix : ReadableSuffixes()) patterns << QStringLiteral("*.") + suffix;
    const QString path =
        QFileDialog::getOpenFileName(DialogParent(), tr("Open picture"), QFileInfo(filePath_).absolutePath(),
                                     tr("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
    if (!path.isEmpty()) OpenPicture(path);
}

QString MainWindow::DocumentName() const {
    return filePath_.isEmpty() ? tr("the picture") : QFileInfo(filePath_).fileName();
}

bool MainWindow::Save() {
    if (session_.Picture().isNull()) return false;
    // With no file yet, or a suffix this program cannot write, Save turns into Save As.
    if (filePath_.isEmpty() || WriteFormatFor(filePath_).isEmpty()) return ChooseAndSave();
    // The original is replaced only after one Yes. From then on until another picture is opened,
    // Save writes without asking.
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
    // Each filter reads like "PNG (*.png)".
    for (const QString &suffix : WritableSuffixes()) filters << tr("%1 (*.%2)").arg(suffix.toUpper(), suffix);
    const QString proposed = ProposedSaveName(originalPath_);
    QString selected = filters.value(0);
    // The filter matching the proposed name's suffix is preselected; when none matches, the first
    // filter stays selected.
    for (const QString &filter : filters)
        if (filter.endsWith(QStringLiteral("(*.%1)").arg(QFileInfo(proposed).suffix().toLower()))) selected = filter;
    QString path = QFileDialog::getSaveFileName(DialogParent(), tr("Save picture as"), proposed,
                                                filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty()) return false;
    // A name typed without a suffix takes the first word of the chosen filter, lowercased. "PNG
    // (*.png)" adds ".png".
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + selected.section(QLatin1Char(' '), 0, 0).toLower();
    return SaveTo(path);
}

bool MainWindow::SaveTo(const QString &path) {
    // The prompt starts from the quality last kept, or else from the write options. The answer is
    // stored in both, so it becomes the start of the next prompt.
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
    // Writing over the original through Save As counts as consent, so a later Save does not ask.
    if (path == originalPath_) originalOverwriteAllowed_ = true;
    filePath_ = path;
    // Recording the saved picture's key clears the modified mark in the title at the next
    // UpdateState.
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

void MainWindow::FitOnScreen() {
    // The frame sizes add the expected window decoration, and the client size removes it again.
    // Room for the tool window is only sought when a module is loaded.
    const QScreen *screen = this->screen();
    if (!screen) return;
    const QRect frame = FirstEditorFrame(screen->availableGeometry(), kEditorSize.grownBy(kExpectedFrame),
                                         module_ ? kExpectedToolWindow.grownBy(kExpectedFrame) : QSize());
    resize(frame.size().shrunkBy(kExpectedFrame));
    move(frame.topLeft());
}

void MainWindow::KeepState() {
    QString error;
    // The whole of kept_ is written each time, and a failure is passed on to
    // ReportSettingsProblem.
    if (!WriteEditorSettings(settingsPath_, kept_, &error)) ReportSettingsProblem(error);
}

void MainWindow::ReportSettingsProblem(const QString &problem) {
    // Only the first problem of a session is told. It stays in the status bar for 20000 ms, which
    // is 20 seconds.
    if (settingsReported_) return;
    settingsReported_ = true;
    std::fprintf(stderr, "morvalen-host: warning: %s\n", qPrintable(problem));
    statusBar()->showMessage(problem, 20000);
}

void MainWindow::ShowModuleAbout() {
    if (!module_) return;
    QMessageBox box(DialogParent());
    box.setWindowTitle(tr("About %1").arg(module_->Name()));
    box.setTextFormat(Qt::RichText);
    // The module's description is shown as rich text. The path is HTML-escaped, so characters like
    // < in it show literally.
    box.setText(module_->Description() + tr("<p><small>Module file %1<br>Protocol version %2</small></p>")
                                             .arg(module_->Path().toHtmlEscaped())
                                             .arg(module_->Version()));
    // Qt's message box label is found by its object name so the description's links open in a
    // browser. If no such child exists, links stay inert.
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
    // Called through the session's listener whenever its picture changes, for example on undo,
    // redo or a served request.
    view_->SetPicture(session_.Picture());
    UpdateState();
}

// Every action's enabled and checked state, the title and the status text are recomputed from the
// session and the view. Callers invoke it after any change rather than update single actions.
void MainWindow::UpdateState() {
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
    // Actual Size is checked only when not fitting and at exactly 1.0. A fitted picture that
    // happens to show at 100 % checks only Fit.
    actualSize_->setChecked(!view_->Fit() && view_->Scale() == 1.0);
    clearTile_->setEnabled(session_.HasTile());
    looks_->SetPicture(picture, session_.Contours());
    setWindowModified(hasPicture && picture.cacheKey() != savedPicture_);
    // Qt replaces "[*]" with an asterisk while the window is marked modified.
    setWindowTitle(QStringLiteral("%1[*] - morvalen-host")
                       .arg(filePath_.isEmpty() ? tr("(no picture)") : QFileInfo(filePath_).fileName()));
    // The status text reads, for example, "800 x 600  |  50 %  |  contours on  |  background
    // tile".
    QStringList parts;
    if (hasPicture)
        parts << tr("%1 x %2").arg(picture.width()).arg(picture.height())
              << tr("%1 %").arg(qRound(view_->Scale() * 100));
    if (session_.Contours()) parts << tr("contours on");
    if (session_.HasTile()) parts << tr("background tile");
    status_->setText(parts.join(QStringLiteral("  |  ")));
}

void MainWindow::Report(const QString &message) {
    // Each error goes both to standard error and to a warning box over the tool window when it is
    // shown.
    std::fprintf(stderr, "morvalen-host: %s\n", qPrintable(message));
    QMessageBox::warning(DialogParent(), tr("morvalen-host"), message);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    // This base-class call comes first, so the view's new size is in place before UpdateState
    // reads its scale.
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
    // The tool window's settings are remembered before KeepState writes them and before Shutdown
    // takes the window away.
    if (effectOpen_) RememberToolWindow();
    KeepState();
    if (module_) module_->Shutdown();
    effectOpen_ = false;
    event->accept();
}

}  // namespace host
