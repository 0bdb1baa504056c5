#include "AppMessageHook.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// Widgets live on the user-interface thread only, so one slot without a lock serves them all.
QPointer<QObject> &HookSlot() {
    static QPointer<QObject> slot;
    return slot;
}
}  // namespace

QObject *ApplicationMessageHook() { return HookSlot().data(); }

void SetApplicationMessageHook(QObject *hook) {
    QPointer<QObject> &slot = HookSlot();
    if (slot == hook) return;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && slot) app->removeEventFilter(slot);
    slot = hook;
    if (app && hook) app->installEventFilter(hook);
}
