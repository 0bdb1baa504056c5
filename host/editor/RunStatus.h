// The editor's display of a run in the status bar: the stage and the time it has taken, a bar
// that moves (busy while the growth lasts, since its length is not known ahead: a growth that runs
// out of room ends long before "Max iterations:"; the rows during post-processing) and Stop. The
// painting is shown as it grows. When the run ends the status bar says how: done, and in what
// time; stopped early; or why the effect did not run (the tool window's stage label). It also
// says when the run seeds otherwise than the tool window shows because the host has no contours.
//
// The tool window's properties runActive, runProgress and runStopped and its stage label labStage
// tell how far the run is (HostProtocol.h); the display looks at them about ten times a second,
// whenever the module lets events through.
#ifndef MORVALEN_HOST_RUN_STATUS_H
#define MORVALEN_HOST_RUN_STATUS_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace host {

class RunStatus : public QObject {
    Q_OBJECT

public:
    // In `bar`; `showOutput` shows the run's output as it stands, and the display calls it as
    // often as that costs at most a tenth of the run's time.
    RunStatus(QStatusBar *bar, std::function<void()> showOutput, QObject *parent);

    // The run of `toolWindow` has started (the module asked for its pictures).
    void Started(QWidget *toolWindow);
    // Seeding is done and infection starts.
    void SeedingDone();
    // The run seeds otherwise than the tool window says, for `why`: said during the run and after.
    void Note(const QString &why);
    // The output holds the result.
    void Finished();
    // Stop was asked for; the run ends at the end of its sweep.
    void Stopping();

    bool Active() const { return timer_.isActive(); }
    QPushButton *StopButton() const { return stop_; }

signals:
    // The user clicked Stop.
    void stopClicked();

private:
    void Tick();
    void Ended();
    void ShowStage(const QString &stage);
    QString Elapsed() const;

    QStatusBar *bar_;
    std::function<void()> showOutput_;
    QPointer<QWidget> toolWindow_;
    QLabel *stage_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *stop_ = nullptr;
    QTimer timer_;
    QElapsedTimer clock_;  // since the run started
    QElapsedTimer shown_;  // since the picture area last showed the output
    qint64 showCost_ = 0;  // milliseconds that took
    QString stageText_;    // the stage shown, without the time
    QString note_;         // what the run does otherwise than the window says
    bool stopping_ = false;
    bool finished_ = false;  // the output came back (request 25)
};

}  // namespace host

#endif
