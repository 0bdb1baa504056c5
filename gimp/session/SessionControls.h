// What the session adds to the effect module's tool window, in its bar below the pages: a Stop
// button that covers Run while a run lasts (the module lets mouse input through to it, see
// kRunStopControlProperty), and a chooser of the bundled looks beside the elapsed time. The
// widgets are the window's children and go with it.
#ifndef MORVALEN_GIMP_SESSION_CONTROLS_H
#define MORVALEN_GIMP_SESSION_CONTROLS_H

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

namespace gimphost {

class SessionControls : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kStopName = "btnStop";
    static constexpr const char *kLookName = "comboLook";

    // Adds the controls to `toolWindow` (whose children they become); none when it has no Run
    // button to place them by.
    explicit SessionControls(QWidget *toolWindow);

    // Stop shows over Run while a run lasts; "Stopping..." once it was clicked.
    void ShowRunning(bool running);
    void ShowStopping();

    QPushButton *StopButton() const { return stop_; }
    QComboBox *LookChooser() const { return look_; }

Q_SIGNALS:
    void stopClicked();
    void lookChosen(const QString &name);

private:
    void lookActivated(int index);

    QPointer<QPushButton> stop_;
    QPointer<QComboBox> look_;
};

}  // namespace gimphost

#endif
