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
    // Edges as coordinates past the last pixel, so that a gap of 8 is 8 pixels.
    const int hostEnd = host.x() + host.width(), screenEnd = screen.x() + screen.width();
    QPoint place;
    if (hostEnd + kGap + tool.width() <= screenEnd)
        place = {hostEnd + kGap, host.y()};
    else if (host.x() - kGap - tool.width() >= screen.x())
        place = {host.x() - kGap - tool.width(), host.y()};
    else
        place = {host.x() + kGap, host.y() + kInsideTop};
    place.setX(std::clamp(place.x(), screen.x(), std::max(screen.x(), screenEnd - tool.width())));
    place.setY(std::clamp(place.y(), screen.y(), std::max(screen.y(), screen.y() + screen.height() - tool.height())));
    return place;
}

void StayAboveHostOnly(QWidget *toolWindow) {
    if (toolWindow == nullptr) return;
    TakeBackStayOnTop(toolWindow);
    toolWindow->installEventFilter(new AboveHostOnly(toolWindow));
}

}  // namespace gimphost
