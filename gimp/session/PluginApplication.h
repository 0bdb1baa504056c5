// The plug-in's Qt application. While a run lasts, the effect module's window drops every user
// input event through an application event filter of its own, installed as the run starts, which
// sees events before any filter a host installed earlier. The session must still hear of Escape
// and of a close request during a run, so the application lets one watcher see every event
// before any filter does; the watcher only looks, and the event goes on as it would have.
#ifndef MORVALEN_GIMP_PLUGIN_APPLICATION_H
#define MORVALEN_GIMP_PLUGIN_APPLICATION_H

#include <QApplication>

#include <functional>

namespace gimphost {

class PluginApplication : public QApplication {
public:
    using Watcher = std::function<void(QObject *receiver, QEvent *event)>;

    PluginApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    // The watcher, or none; the caller removes it before it goes.
    void SetWatcher(Watcher watcher) { watcher_ = std::move(watcher); }

    bool notify(QObject *receiver, QEvent *event) override {
        if (watcher_) watcher_(receiver, event);
        return QApplication::notify(receiver, event);
    }

private:
    Watcher watcher_;
};

}  // namespace gimphost

#endif
