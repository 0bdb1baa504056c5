// The run display in the status bar.
#include "RunStatus.h"

#include "morvalen/HostProtocol.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>

#include <initializer_list>

namespace host {

namespace {

constexpr int kTickMs = 100;
constexpr int kEndMessageMs = 15000;

// The stage is read from the tool window's label, found by object name. The text is empty without
// a window or a label.
QString StageLabelText(QWidget *toolWindow) {
    auto *stage = toolWindow ? toolWindow->findChild<QLabel *>(QStringLiteral("labStage")) : nullptr;
    return stage ? stage->text() : QString();
}

}  // namespace

RunStatus::RunStatus(QStatusBar *bar, std::function<void()> showOutput, QObject *parent)
    : QObject(parent), bar_(bar), showOutput_(std::move(showOutput)) {
    stage_ = new QLabel(bar);
    stage_->setObjectName(QStringLiteral("runStage"));
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("runProgress"));
    progress_->setMaximumWidth(160);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(tr("Stop"), bar);
    stop_->setObjectName(QStringLiteral("stopButton"));
    stop_->setToolTip(tr("End the effect's growth at the end of the current sweep (Esc); the result is kept"));
    // The module drops every other input while it runs; this button must still take clicks.
    stop_->setProperty(kRunStopControlProperty, true);
    // Clicking the button leaves the keyboard focus where it was.
    stop_->setFocusPolicy(Qt::NoFocus);
    connect(stop_, &QPushButton::clicked, this, &RunStatus::stopClicked);
    for (QWidget *widget : std::initializer_list<QWidget *>{stage_, progress_, stop_}) {
        bar->addWidget(widget);
        // The widgets are added hidden, and only Started shows them.
        widget->hide();
    }
    // Ticks come while the module lets events through during a run, and once after it.
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &RunStatus::Tick);
}

void RunStatus::Started(QWidget *toolWindow) {
    toolWindow_ = toolWindow;
    clock_.start();
    // All per-run state is reset here. The range 0 to 0 shows a busy bar until a percentage is
    // known.
    shown_.invalidate();
    showCost_ = 0;
    note_.clear();
    stopping_ = false;
    finished_ = false;
    bar_->clearMessage();  // a message would hide the display
    ShowStage(tr("Seeding..."));
    progress_->setRange(0, 0);
    for (QWidget *widget : std::initializer_list<QWidget *>{stage_, progress_, stop_}) widget->show();
    timer_.start();
}

void RunStatus::SeedingDone() {
    // "Stopping..." is not overwritten by the next stage.
    if (!stopping_) ShowStage(tr("Infecting..."));
}

void RunStatus::Note(const QString &why) {
    note_ = why;
    // The current stage is shown again with the note appended.
    ShowStage(stageText_);
}

void RunStatus::Finished() {
    finished_ = true;
    Ended();
}

void RunStatus::Stopping() {
    if (!Active()) return;
    stopping_ = true;
    ShowStage(tr("Stopping..."));
}

void RunStatus::ShowStage(const QString &stage) {
    stageText_ = stage;
    QString text = QStringLiteral("%1  %2").arg(stage, Elapsed());
    if (!note_.isEmpty()) text += QStringLiteral("  (%1)").arg(note_);
    stage_->setText(text);
}

QString RunStatus::Elapsed() const {
    // The time shows as m:ss under an hour and H:mm:ss from 3600 s on. For example, 75 s gives
    // 1:15 and 3725 s gives 1:02:05.
    const qint64 seconds = clock_.isValid() ? clock_.elapsed() / 1000 : 0;
    return QTime(0, 0)
        .addSecs(static_cast<int>(seconds))
        .toString(seconds >= 3600 ? QStringLiteral("H:mm:ss") : QStringLiteral("m:ss"));
}

void RunStatus::Tick() {
    // The run counts as over when the tool window is gone or its runActive property is false.
    if (!toolWindow_ || !toolWindow_->property("runActive").toBool()) {
        Ended();
        return;
    }
    if (!stopping_) {
        const QString stage = StageLabelText(toolWindow_);
        ShowStage(stage.isEmpty() ? stageText_ : stage);
    } else {
        ShowStage(stageText_);
    }
    // The output is refreshed only after ten times its last display cost. For example, a 50 ms
    // display waits more than 500 ms.
    if (!shown_.isValid() || shown_.elapsed() > 10 * showCost_) {
        QElapsedTimer cost;
        cost.start();
        showOutput_();
        showCost_ = cost.elapsed();
        shown_.start();
    }
    // The growth's length is not known ahead, so its bar only shows that work goes on; the
    // stages that can tell (post-processing, row by row) fill it.
    const int percent = toolWindow_->property("runProgress").toInt();
    const bool growing = StageLabelText(toolWindow_) != QLatin1String("Post processing...");
    // A filled bar is shown only for a non-negative percentage during "Post processing...".
    if (percent < 0 || growing) {
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, 100);
        progress_->setValue(percent);
    }
}

void RunStatus::Ended() {
    // Both Tick and Finished call this method, and the stopped timer makes it act once per run.
    if (!timer_.isActive()) return;
    timer_.stop();
    for (QWidget *widget : std::initializer_list<QWidget *>{stage_, progress_, stop_}) widget->hide();
    QString message;
    // Without Finished the run failed, and the stage label's text, if any, is given as the reason.
    if (!finished_) {
        const QString why = StageLabelText(toolWindow_);
        message = why.isEmpty() ? tr("The effect did not run") : tr("The effect did not run: %1").arg(why);
    } else if (toolWindow_ && toolWindow_->property("runStopped").toBool()) {
        message =
            tr("Stopped after %1: the growth ended early; the painting so far is kept (Edit > Undo takes it back)")
                .arg(Elapsed());
    } else {
        message = tr("Done in %1").arg(Elapsed());
    }
    if (!note_.isEmpty()) message += QStringLiteral(". ") + note_;
    bar_->showMessage(message, kEndMessageMs);
}

}  // namespace host
