// The --set language of the effect library, for the host's strings.
#include "SettingsText.h"

#include "morvalen/EffectControls.h"

#include <string>
#include <vector>

namespace host {

// Hands the text to the effect library's splitter as UTF-8 and converts each item back, so
// non-ASCII names and values survive the round trip.
bool SplitSettings(const QString &text, QStringList *items, QString *error) {
    // Cleared first, so `items` stays empty when the split fails.
    items->clear();
    std::vector<std::string> split;
    std::string why;
    if (!morvalen::effect::SplitSettings(text.toStdString(), &split, &why)) {
        *error = QString::fromStdString(why);
        return false;
    }
    for (const std::string &item : split) *items << QString::fromStdString(item);
    return true;
}

QString JoinSettings(const QStringList &items) {
    std::vector<std::string> list;
    for (const QString &item : items) list.push_back(item.toStdString());
    // Quoting is done by the library's joiner, whose output SplitSettings reads back.
    return QString::fromStdString(morvalen::effect::JoinSettings(list));
}

}  // namespace host
