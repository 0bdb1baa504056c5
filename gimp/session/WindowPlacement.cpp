// Placing the tool window.
#include "WindowPlacement.h"

#include <QEvent>
#include <QWindow>

#include <algorithm>

namespace gimphost {

namespace {

constexpr int kGap = 8;
// Inside GIMP's window: below its menu bar and the top of the toolbox.
constexpr int kInsideTop = 80;

// On the native window only: changing the widget's flags would hide it, and showing it again
// makes the module start its window afresh.
void TakeBackStayOnTop(QWidget *window) {
    if (QWindow *native = window->windowHandle(); native && native->flags().testFlag(Qt::WindowStaysOnTopHint))
        native->setFlags(native->flags() & ~Qt::WindowStaysOnTopHint);
}

// Before the window maps: the show event comes first.
class AboveHostOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) TakeBackStayOnTop(static_cast<QWidget *>(watched));
        return false;
    }
};

}  // namespace

QPoint PlaceBeside(const QRect &host, const QRect &screen, const QSize &tool) {
    QPoint place;
    if (host.right() + kGap + tool.width() <= screen.right())
        place = {host.right() + kGap, host.top()};
    else if (host.left() - kGap - tool.width() >= screen.left())
        place = {host.left() - kGap - tool.width(), host.top()};
    else
        place = {host.left() + kGap, host.top() + kInsideTop};
    place.setX(std::clamp(place.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - tool.width())));
    place.setY(std::clamp(place.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - tool.height())));
    return place;
}

void StayAboveHostOnly(QWidget *toolWindow) {
    if (toolWindow == nullptr) return;
    TakeBackStayOnTop(toolWindow);
    toolWindow->installEventFilter(new AboveHostOnly(toolWindow));
}

}  // namespace gimphost
