// Several control settings in one text, as a plug-in parameter or a saved preset holds them:
// NAME=VALUE (or NAME.PROPERTY=VALUE) items separated by spaces, tabs or new lines. A value with
// spaces in it goes in double quotes, around the value or the whole item (NAME="a b" or
// "NAME=a b"); a backslash inside quotes keeps the next character as it is.
#ifndef MORVALEN_HOST_SETTINGS_TEXT_H
#define MORVALEN_HOST_SETTINGS_TEXT_H

#include <QString>
#include <QStringList>

namespace host {

// The items in order, quotes removed, each ready for PanelAutomation::Set. False and `error`
// naming the item for an item without '=' or a quote left open; `items` is then left empty.
bool SplitSettings(const QString &text, QStringList *items, QString *error);

// The items as one text SplitSettings() gives back: separated by spaces, values with spaces,
// quotes or backslashes quoted.
QString JoinSettings(const QStringList &items);

}  // namespace host

#endif
