// Splitting a settings text into its items.
#include "SettingsText.h"

#include <algorithm>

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
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < text.size())
                item += text[++i];
            else
                item += c;
        } else if (c.isSpace()) {
            if (!finish()) return false;
        } else {
            inItem = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                item += c;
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

QString JoinSettings(const QStringList &items) {
    QStringList parts;
    for (const QString &item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString value = item.mid(equals + 1);
        const bool plain = std::none_of(value.begin(), value.end(), [](QChar c) {
            return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\\');
        });
        if (plain && !item.left(equals).contains(QLatin1Char('"'))) {
            parts << item;
            continue;
        }
        QString quoted = value;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        parts << item.left(equals + 1) + QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace host
