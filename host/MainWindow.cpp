// The editor's main window.
#include "MainWindow.h"

#include "PictureView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

namespace host {

MainWindow::MainWindow(std::unique_ptr<EffectModule> module, double maxMegapixels, const WriteOptions &writeOptions)
    : module_(std::move(module)), maxMegapixels_(maxMegapixels), writeOptions_(writeOptions) {
    view_ = new PictureView(this);
    setCentralWidget(view_);
    status_ = new QLabel(this);
    statusBar()->addPermanentWidget(status_);
    CreateActions();
    session_.SetListener({[this](int32_t request) { RequestServed(request); }, [this] { PictureChanged(); },
                          [this] { effectOpen_ = false; }});
    resize(900, 700);
    UpdateState();
}

MainWindow::~MainWindow() {
    // The tool window goes first: it may still point at the session's pictures.
    if (module_) module_->Shutdown();
    session_.SetListener({});
}

void MainWindow::CreateActions() {
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &MainWindow::ChooseAndOpen);
    saveAs_ = file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, &MainWindow::ChooseAndSave);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    undo_ = edit->addAction(tr("&Undo"), QKeySequence::Undo, this, [this] { session_.Undo(); });
    redo_ = edit->addAction(tr("&Redo"), QKeySequence::Redo, this, [this] { session_.Redo(); });

    QMenu *view = menuBar()->addMenu(tr("&View"));
    fit_ = view->addAction(tr("&Fit to Window"), QKeySequence(tr("Ctrl+0")), this, [this] { view_->SetFit(true); UpdateState(); });
    actualSize_ = view->addAction(tr("&Actual Size (100 %)"), QKeySequence(tr("Ctrl+1")), this, [this] { view_->SetFit(false); UpdateState(); });
    fit_->setCheckable(true);
    actualSize_->setCheckable(true);

    QMenu *effects = menuBar()->addMenu(tr("Effec&ts"));
    effect_ = effects->addAction(module_ ? module_->Name() + QStringLiteral("...") : tr("(no module)"), QKeySequence(tr("Ctrl+E")), this,
                                 &MainWindow::OpenEffect);
    effect_->setEnabled(module_ != nullptr);
    effects->addSeparator();
    contours_ = effects->addAction(tr("&Contours"), this, [this](bool on) { SetContours(on); });
    contours_->setCheckable(true);
    contours_->setToolTip(tr("Answer the module's contour request with an edge map of the picture"));
    effects->addAction(tr("Load &background tile..."), this, &MainWindow::ChooseTile);
    clearTile_ = effects->addAction(tr("C&lear background tile"), this, [this] { session_.SetTile({}); UpdateState(); });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *aboutModule = help->addAction(module_ ? tr("About %1...").arg(module_->Name()) : tr("About the module..."), this, &MainWindow::ShowModuleAbout);
    aboutModule->setEnabled(module_ != nullptr);
    help->addAction(tr("About morvalen-&host..."), this, &MainWindow::ShowAbout);
}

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
    filePath_ = path;
    session_.SetPicture(picture);
    savedPicture_ = session_.Picture().cacheKey();
    UpdateState();
    return true;
}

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
    for (const QString &suffix : ReadableSuffixes()) patterns << QStringLiteral("*.") + suffix;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open picture"), QFileInfo(filePath_).absolutePath(),
                                                      tr("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
    if (!path.isEmpty()) OpenPicture(path);
}

void MainWindow::ChooseAndSave() {
    QStringList filters;
    for (const QString &suffix : WritableSuffixes()) filters << tr("%1 (*.%2)").arg(suffix.toUpper(), suffix);
    QString selected = filters.value(0);
    QString path = QFileDialog::getSaveFileName(this, tr("Save picture as"), filePath_, filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + selected.section(QLatin1Char(' '), 0, 0).toLower();
    QString error;
    if (!WritePicture(session_.Picture(), path, writeOptions_, &error)) {
        Report(error);
        return;
    }
    filePath_ = path;
    savedPicture_ = session_.Picture().cacheKey();
    UpdateState();
}

void MainWindow::ChooseTile() {
    const QString path = QFileDialog::getOpenFileName(this, tr("Load background tile"), QFileInfo(filePath_).absolutePath());
    if (!path.isEmpty()) LoadTile(path);
}

void MainWindow::OpenEffect() {
    if (!module_) return;
    if (effectOpen_) {
        module_->Service(kSvcShowWindow);
        return;
    }
    effectOpen_ = true;
    module_->Execute(static_cast<intptr_t>(winId()), &HostSession::Callback, session_.Context(), ++instanceTag_);
}

void MainWindow::ShowModuleAbout() {
    if (!module_) return;
    QMessageBox box(this);
    box.setWindowTitle(tr("About %1").arg(module_->Name()));
    box.setTextFormat(Qt::RichText);
    box.setText(module_->Description() +
                tr("<p><small>Module file %1<br>Protocol version %2</small></p>").arg(module_->Path().toHtmlEscaped()).arg(module_->Version()));
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) label->setOpenExternalLinks(true);
    box.exec();
}

void MainWindow::ShowAbout() {
    QMessageBox::about(this, tr("About morvalen-host"),
                       tr("<b>morvalen-host</b> %1<br>A small image editor that loads effect modules (host protocol version %2) "
                          "and runs them interactively or headless (<tt>--batch</tt>; see <tt>--help</tt>).")
                           .arg(QCoreApplication::applicationVersion()).arg(kPlugInVersion));
}

void MainWindow::PictureChanged() {
    view_->SetPicture(session_.Picture());
    UpdateState();
}

void MainWindow::RequestServed(int32_t request) {
    if (request == RequestSeedingDone) {
        // The module paints in place without dispatching events: show the seeded picture now.
        view_->SetPicture(session_.RunOutput());
        view_->viewport()->repaint();
    } else if (request == RequestOutputImage && session_.Picture().isNull()) {
        statusBar()->showMessage(tr("Open a picture first: the effect has nothing to work on."), 5000);
    }
}

void MainWindow::UpdateState() {
    const QImage &picture = session_.Picture();
    const bool hasPicture = !picture.isNull();
    saveAs_->setEnabled(hasPicture);
    undo_->setEnabled(session_.CanUndo());
    redo_->setEnabled(session_.CanRedo());
    fit_->setChecked(view_->Fit());
    actualSize_->setChecked(!view_->Fit());
    clearTile_->setEnabled(session_.HasTile());
    setWindowModified(hasPicture && picture.cacheKey() != savedPicture_);
    setWindowTitle(QStringLiteral("%1[*] - morvalen-host").arg(filePath_.isEmpty() ? tr("(no picture)") : QFileInfo(filePath_).fileName()));
    QStringList parts;
    if (hasPicture) parts << tr("%1 x %2").arg(picture.width()).arg(picture.height()) << tr("%1 %").arg(qRound(view_->Scale() * 100));
    if (session_.Contours()) parts << tr("contours on");
    if (session_.HasTile()) parts << tr("background tile");
    status_->setText(parts.join(QStringLiteral("  |  ")));
}

void MainWindow::Report(const QString &message) {
    std::fprintf(stderr, "morvalen-host: %s\n", qPrintable(message));
    QMessageBox::warning(this, tr("morvalen-host"), message);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    UpdateState();  // the zoom of a fitted picture follows the window
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (isWindowModified() &&
        QMessageBox::question(this, tr("morvalen-host"), tr("The picture has changes that are not saved. Quit anyway?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    if (module_) module_->Shutdown();
    effectOpen_ = false;
    event->accept();
}

}  // namespace host
