// Exporting the growth from the editor: the dialog, the recording under a progress dialog and the
// writing.
#include "GrowthExport.h"

#include "PanelAutomation.h"
#include "SafeWriter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace host {

namespace {

constexpr int kMaxFrameCount = 1000;

QString WithWebpSuffix(QString path) {
    if (QFileInfo(path).suffix().compare(QLatin1String("webp"), Qt::CaseInsensitive) != 0)
        path += QLatin1String(".webp");
    return path;
}

// The tool window's seed for the length of the export: a random one when it has none.
class SeedForExport {
public:
    explicit SeedForExport(QWidget *toolWindow)
        : window_(toolWindow), before_(toolWindow->property("randomSeed").toLongLong()) {
        seed_ = before_ >= 0 ? before_ : RandomGrowthSeed();
        if (seed_ != before_) window_->setProperty("randomSeed", QVariant::fromValue(seed_));
    }
    ~SeedForExport() {
        if (window_ && seed_ != before_) window_->setProperty("randomSeed", QVariant::fromValue(before_));
    }
    SeedForExport(const SeedForExport &) = delete;
    SeedForExport &operator=(const SeedForExport &) = delete;

    qint64 Seed() const { return seed_; }

private:
    QPointer<QWidget> window_;
    qint64 before_;
    qint64 seed_;
};

// The export's way to stop: Cancel in the progress dialog, closing it, or Escape. Between runs
// the dialog takes Escape as its Cancel; during a run the module takes Escape for itself and ends
// the run early, which the export hears of from the run's end (runStopped) and stops there too:
// a stopped run's frame is not the growth's.
class StopWatch {
public:
    explicit StopWatch(QWidget *toolWindow) : toolWindow_(toolWindow) {}

    bool Stopped() const { return stop_.load(); }
    const std::atomic<bool> &Flag() const { return stop_; }

    // Ends the export: the run under way at the end of its sweep, through the module's Escape.
    void Stop() {
        if (stop_.exchange(true)) return;
        if (toolWindow_ && toolWindow_->property("runActive").toBool()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(toolWindow_, &press);
        }
    }
    // After each run: a run that a stop ended stops the export.
    void RunEnded() {
        if (toolWindow_ && toolWindow_->property("runStopped").toBool()) stop_.store(true);
    }

private:
    QPointer<QWidget> toolWindow_;
    std::atomic<bool> stop_ = false;
};

}  // namespace

std::optional<GrowthExportRequest> AskGrowthExport(QWidget *parent, const GrowthExportRequest &proposed,
                                                   const QList<GrowthStart> &starts) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Export growth animation"));
    auto *form = new QFormLayout(&dialog);

    // The effect is animated on the picture before it, never on its result.
    QList<QRadioButton *> startButtons;
    if (starts.size() == 1) {
        auto *only = new QLabel(QObject::tr("The effect on %1").arg(starts.first().description), &dialog);
        only->setObjectName(QStringLiteral("growthStart"));
        form->addRow(QObject::tr("Animates:"), only);
    } else {
        auto *choices = new QVBoxLayout;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            auto *button = new QRadioButton(QObject::tr("The effect on %1").arg(starts[i].description), &dialog);
            button->setObjectName(QStringLiteral("growthStart%1").arg(i));
            button->setChecked(i == std::clamp<qsizetype>(proposed.start, 0, starts.size() - 1));
            choices->addWidget(button);
            startButtons << button;
        }
        form->addRow(QObject::tr("Animates:"), choices);
    }

    auto *path = new QLineEdit(proposed.path, &dialog);
    path->setObjectName(QStringLiteral("growthFile"));
    path->setMinimumWidth(320);
    auto *browse = new QPushButton(QObject::tr("Browse..."), &dialog);
    QString confirmed;  // a file the file dialog has already asked about replacing
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, path, &confirmed] {
        const QString chosen = QFileDialog::getSaveFileName(&dialog, QObject::tr("Export growth animation"),
                                                            path->text(), QObject::tr("Animated WebP (*.webp)"));
        if (chosen.isEmpty()) return;
        path->setText(WithWebpSuffix(chosen));
        confirmed = chosen == path->text() ? chosen : QString();
    });
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(path);
    fileRow->addWidget(browse);
    // A row of several widgets takes its label's shortcut only through a buddy.
    auto *fileLabel = new QLabel(QObject::tr("&File:"), &dialog);
    fileLabel->setBuddy(path);
    form->addRow(fileLabel, fileRow);

    auto *frames = new QSpinBox(&dialog);
    frames->setObjectName(QStringLiteral("growthFrames"));
    frames->setRange(2, kMaxFrameCount);
    frames->setValue(proposed.frameCount);
    frames->setToolTip(
        QObject::tr("The most frames: a short growth, or sweeps that change nothing visible, give fewer"));
    form->addRow(QObject::tr("F&rames:"), frames);

    auto *quality = new QSpinBox(&dialog);
    quality->setObjectName(QStringLiteral("growthQuality"));
    quality->setRange(0, 100);
    quality->setValue(proposed.quality);
    quality->setToolTip(QObject::tr("100 is lossless"));
    form->addRow(QObject::tr("&Quality:"), quality);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // A file typed in, or kept from the last export, is replaced only when the user says so.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, path, &confirmed] {
        const QString target = WithWebpSuffix(path->text().trimmed());
        if (target != confirmed && QFileInfo::exists(target) &&
            QMessageBox::question(&dialog, QObject::tr("Export growth animation"),
                                  QObject::tr("%1 already exists. Replace it?").arg(QFileInfo(target).fileName()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto updateOk = [buttons, path] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!path->text().trimmed().isEmpty());
    };
    QObject::connect(path, &QLineEdit::textChanged, &dialog, updateOk);
    updateOk();
    form->addRow(buttons);

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    int start = 0;
    for (qsizetype i = 0; i < startButtons.size(); ++i)
        if (startButtons[i]->isChecked()) start = static_cast<int>(i);
    return GrowthExportRequest{WithWebpSuffix(path->text().trimmed()), frames->value(), quality->value(), start};
}

GrowthExportResult ExportGrowth(QWidget *toolWindow, HostSession &session, const QImage &start,
                                const GrowthExportRequest &request, QWidget *dialogParent) {
    GrowthExportResult result;
    if (start.isNull()) {
        result.error = QObject::tr("there is no picture to paint");
        return result;
    }
    // A file that cannot be written is found before the runs, not after them. The export dialog
    // asked before replacing a file.
    if (TargetSet targets(true); !targets.AddFile(request.path, QObject::tr("the animation"), true, &result.error))
        return result;
    const SeedForExport seed(toolWindow);
    result.seed = seed.Seed();

    QProgressDialog progress(QObject::tr("Finding the length of the growth..."), QString(), 0, 0, dialogParent);
    progress.setWindowTitle(QObject::tr("Export growth animation"));
    // Wide enough for its title, which a window manager writes in bold between its buttons.
    progress.setMinimumWidth(
        std::max(360, progress.fontMetrics().horizontalAdvance(progress.windowTitle()) * 3 / 2 + 120));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto *cancel = new QPushButton(QObject::tr("Cancel"), &progress);
    cancel->setObjectName(QStringLiteral("growthCancel"));
    // The module drops every other input while it runs; this button must still take clicks.
    cancel->setProperty(kRunStopControlProperty, true);
    progress.setCancelButton(cancel);
    StopWatch stop(toolWindow);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&stop] { stop.Stop(); });
    QObject::connect(&progress, &QDialog::rejected, &progress, [&stop] { stop.Stop(); });
    progress.show();

    GrowthObserver observer;
    observer.progress = [&](int done, int total) {
        if (total > 0 && progress.maximum() != total) {
            progress.setLabelText(QObject::tr("Painting the frames..."));
            progress.setRange(0, total);
        }
        progress.setValue(total > 0 ? done : 0);
        QCoreApplication::processEvents();
        return !stop.Stopped();
    };
    observer.requestServed = [&](int32_t request) {
        if (request == RequestRunDone) stop.RunEnded();
    };
    PanelAutomation panel(toolWindow);
    // Each frame is encoded on a thread as soon as it is painted; the file is written at the end.
    AnimationWriter animation(request.path, request.quality, &stop.Flag());
    FramePipe pipe({&animation}, [] { QCoreApplication::processEvents(); });
    const GrowthSummary summary =
        RecordGrowth(panel, session, start, QImage(), request.frameCount, pipe, &result.error, observer);
    if (stop.Stopped()) {
        result.outcome = GrowthExportResult::Outcome::kCancelled;
        return result;
    }
    if (summary.frames == 0) return result;

    progress.setLabelText(QObject::tr("Writing %1...").arg(QFileInfo(request.path).fileName()));
    progress.setRange(0, 0);
    QString error;
    if (pipe.Finish(&error)) {
        // A stop that came as the file was committed is too late: the file is whole.
        result.outcome = GrowthExportResult::Outcome::kWritten;
        result.frames = summary.frames;
    } else if (stop.Stopped()) {
        result.outcome = GrowthExportResult::Outcome::kCancelled;
    } else {
        result.error = error;
    }
    return result;
}

}  // namespace host
