// The application's one message hook: an event filter on the application object that sees every
// event before its receiver does. There is a single slot: setting a hook replaces (and uninstalls)
// the one before, as the range slider expects when it takes the hook on focus and gives the
// previous one back when the focus goes.
#ifndef MORVALEN_CONTROLS_APPMESSAGEHOOK_H
#define MORVALEN_CONTROLS_APPMESSAGEHOOK_H

class QObject;

// The installed hook, or null (also once the hook object has been destroyed).
QObject *ApplicationMessageHook();
// Installs `hook` (null: none) as the application's message hook, removing the previous one.
// Without an application object only the slot is updated.
void SetApplicationMessageHook(QObject *hook);

#endif
