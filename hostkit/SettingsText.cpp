// Splitting a settings text into its items.
#include "SettingsText.h"

namespace host {

bool SplitSettings(const QString &text, QStringList *items, QString *error) {
    items->clear();
    QStringList found;
    QString item;
    bool inItem = false, quoted = false;
    const auto finish = [&]() {
        if (!inItem) return true;
        inItem = false;
        if (!item.contains(QLatin1Char('=')) || item.startsWith(QLatin1Char('='))) {
            *error = QStringLiteral("setting '%1' is not NAME=VALUE").arg(item);
            return false;
        }
        found << item;
        item.clear();
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < text.size()) item += text[++i];
            else item += c;
        } else if (c.isSpace()) {
            if (!finish()) return false;
        } else {
            inItem = true;
            if (c == QLatin1Char('"')) quoted = true;
            else item += c;
        }
    }
    if (quoted) {
        *error = QStringLiteral("setting '%1' has a quote that is not closed").arg(item);
        return false;
    }
    if (!finish()) return false;
    *items = std::move(found);
    return true;
}

}  // namespace host
