// The Stop button and the look chooser in the tool window.
#include "SessionControls.h"

#include "morvalen/EffectControls.h"
#include "morvalen/HostProtocol.h"

#include <QLabel>

namespace gimphost {

// Both widgets are placed by the module's btnRun inside its parent bar. Without that button, or
// without a window, stop_ and look_ stay null, and every other method then does nothing.
SessionControls::SessionControls(QWidget *toolWindow) {
    auto *run = toolWindow ? toolWindow->findChild<QPushButton *>(QStringLiteral("btnRun")) : nullptr;
    // labTime is optional; without it the chooser falls back to fixed coordinates below.
    auto *time = toolWindow ? toolWindow->findChild<QLabel *>(QStringLiteral("labTime")) : nullptr;
    if (run == nullptr || run->parentWidget() == nullptr) return;
    QWidget *bar = run->parentWidget();

    stop_ = new QPushButton(tr("Stop"), bar);
    stop_->setObjectName(QLatin1String(kStopName));
    // Taking Run's geometry and font lets Stop cover Run exactly whenever it is shown.
    stop_->setGeometry(run->geometry());
    stop_->setFont(run->font());
    stop_->setToolTip(
        tr("End the growth at the end of the current sweep (Esc); what has grown is kept as one undo "
           "step named \"(stopped)\". Closing the window instead leaves the picture as it was."));
    // The module drops every other input while it runs; this button must still take clicks.
    stop_->setProperty(kRunStopControlProperty, true);
    // Clicking Stop does not take keyboard focus from the window's other controls.
    stop_->setFocusPolicy(Qt::NoFocus);
    // Stop stays hidden until ShowRunning(true).
    stop_->hide();
    connect(stop_, &QPushButton::clicked, this, &SessionControls::stopClicked);

    look_ = new QComboBox(bar);
    look_->setObjectName(QLatin1String(kLookName));
    // Index 0 is a prompt rather than a look; lookActivated ignores it.
    look_->addItem(tr("Look..."));
    look_->setItemData(0, tr("Set every control to a bundled look"), Qt::ToolTipRole);
    for (const morvalen::effect::Look &look : morvalen::effect::Looks()) {
        look_->addItem(QString::fromUtf8(look.name.data(), static_cast<qsizetype>(look.name.size())));
        look_->setItemData(look_->count() - 1,
                           QString::fromUtf8(look.summary.data(), static_cast<qsizetype>(look.summary.size())),
                           Qt::ToolTipRole);
    }
    look_->setToolTip(tr("A bundled look: sets every control as the look has it"));
    // Beside the elapsed time ("0:00:00" takes some 50 pixels), up to the Run button.
    const int left = time ? time->x() + 70 : 80;
    const int top = time ? time->geometry().center().y() - 12 : 31;
    look_->setGeometry(left, top, run->x() - 8 - left, 24);
    connect(look_, &QComboBox::activated, this, &SessionControls::lookActivated);
    look_->show();  // the module shows its window as it opens it
}

// Text and enabled state are reset only when Stop goes from hidden to shown. That way
// "Stopping..." survives the session's repeated ShowRunning(true) calls until the run ends. The
// chooser is disabled for as long as Stop shows.
void SessionControls::ShowRunning(bool running) {
    if (!stop_) return;
    if (running && !stop_->isVisible()) {
        stop_->setText(tr("Stop"));
        stop_->setEnabled(true);
        stop_->raise();
    }
    stop_->setVisible(running);
    if (look_) look_->setEnabled(!running);
}

void SessionControls::ShowStopping() {
    if (!stop_) return;
    stop_->setText(tr("Stopping..."));
    stop_->setEnabled(false);
}

void SessionControls::lookActivated(int index) {
    // Indexes of 0 and below are ignored: the prompt at 0 and no selection at -1. Any other index
    // emits the look's name as the item shows it.
    if (index <= 0) return;
    emit lookChosen(look_->itemText(index));
}

}  // namespace gimphost
